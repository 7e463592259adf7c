#pragma once

#include <QString>

#include <stdexcept>

#include "tools/demo_service/demo_tenant.h"

namespace quovex::demo {

// A tenant file that cannot be read or does not hold a tenant.
class TenantFileError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Where the media of the tenant file are: artifact locations may begin with
// "${MEDIA_URL}" (served over HTTP) or "${MEDIA_DIR}" (a local path).
struct MediaRoots {
    QString url;
    QString directory;
};

// Reads the sample tenant (the generator's JSON form, see generate_tenant.py).
// Nesting is limited and every member is type-checked; every qref is
// validated. Throws TenantFileError naming what is wrong.
DemoTenant loadTenantFile(const QString& path, const MediaRoots& media);
DemoTenant parseTenant(std::string_view text, const MediaRoots& media);

}  // namespace quovex::demo
