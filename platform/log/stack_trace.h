#pragma once

#include <QString>

namespace quovex::platform {

// The calling thread's stack as text, one frame per line (innermost first).
QString currentStackTrace();

}  // namespace quovex::platform
