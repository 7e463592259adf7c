#pragma once

#include <QString>

#include <exception>

namespace quovex::app {

// Why a call failed, in plain words for a failure view: the asset service's
// state for its errors (with the service's own message), a bound that passed,
// else the failure's own text. The whole text stays for the debug log.
QString plainFailureReason(const std::exception_ptr& failure);

}  // namespace quovex::app
