#pragma once

#include <QStringView>

namespace quovex::app {

// Jenkins' one-at-a-time hash over the UTF-16 code units, cut to its low 30
// bits, with 0 replaced by 1.
quint32 textHash(QStringView text);

}  // namespace quovex::app
