#pragma once

#include <QTemporaryDir>

#include <memory>
#include <vector>

#include "platform/async/fake_clock.h"
#include "platform/state/state.h"

namespace quovex::test {

// A state container for views and start-up: the preference file and the home
// directory (playlists) in a fresh temporary directory, an in-memory secure
// store and a fake clock. HOME points at the directory while the fixture lives.
class ViewFixture {
  public:
    explicit ViewFixture(std::vector<platform::state::Override> overrides = {});
    ~ViewFixture();
    ViewFixture(const ViewFixture&) = delete;
    ViewFixture& operator=(const ViewFixture&) = delete;

    platform::state::ProviderContainer& container() { return *container_; }
    // The overrides the container was made with, for a container made elsewhere.
    std::vector<platform::state::Override> baseOverrides();
    QString path(const QString& name) const { return dir_.filePath(name); }

    platform::FakeClock clock;

  private:
    QTemporaryDir dir_;
    QByteArray previousHome_;
    std::unique_ptr<platform::state::ProviderContainer> container_;
};

}  // namespace quovex::test
