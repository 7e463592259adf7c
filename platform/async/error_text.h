#pragma once

#include <QString>

#include <exception>

namespace quovex::platform {

// The text of an error carried by an exception_ptr: what() of a std::exception,
// the text of a thrown QString, or a generic text for anything else.
QString errorText(const std::exception_ptr& error);

}  // namespace quovex::platform
