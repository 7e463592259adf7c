#pragma once

namespace quovex::sdk {

// A group of the client with no operations: nothing in the application needs one.
template <typename Client>
class BundleApi {};

}  // namespace quovex::sdk
