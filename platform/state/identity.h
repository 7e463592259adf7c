#pragma once

#include <QByteArray>
#include <QString>

#include <concepts>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>

namespace quovex::platform::state {

// Whether a new state is "the same object" as the old one, the test that state
// holders and notifiers use before notifying. Scalars, enums, strings and empty
// optionals are compared by value, shared pointers by address, implicitly
// shared values (QList, QHash, records with isSharedWith) by their storage;
// any other value counts as a newly built object, so assigning it always
// notifies, even when it equals the old one. An empty container shares no
// storage with anything: two empty lists are two objects.
//
// Specialise Identity<T> for a type that needs another rule.
template <class T>
struct Identity {
    static bool identical(const T&, const T&) { return false; }
};

namespace detail {
template <class T>
concept ValueIdentity = std::is_arithmetic_v<T> || std::is_enum_v<T> || std::is_pointer_v<T> ||
    std::is_same_v<T, QString> || std::is_same_v<T, std::string> || std::is_same_v<T, QByteArray> ||
    std::is_same_v<T, std::monostate> || std::is_same_v<T, std::nullptr_t>;

template <class T>
concept SharedIdentity = !ValueIdentity<T> && requires(const T& a, const T& b) {
    { a.isSharedWith(b) } -> std::convertible_to<bool>;
};
}  // namespace detail

template <detail::ValueIdentity T>
struct Identity<T> {
    static bool identical(const T& a, const T& b) {
        if constexpr (std::is_same_v<T, std::monostate> || std::is_same_v<T, std::nullptr_t>) {
            return true;
        } else {
            return a == b;
        }
    }
};

template <detail::SharedIdentity T>
struct Identity<T> {
    static bool identical(const T& a, const T& b) {
        if constexpr (requires { a.isEmpty(); }) {
            if (a.isEmpty() || b.isEmpty()) {
                return false;
            }
        }
        return a.isSharedWith(b);
    }
};

template <class T>
struct Identity<std::optional<T>> {
    static bool identical(const std::optional<T>& a, const std::optional<T>& b) {
        if (!a || !b) {
            return !a && !b;
        }
        return Identity<T>::identical(*a, *b);
    }
};

template <class T>
struct Identity<std::shared_ptr<T>> {
    static bool identical(const std::shared_ptr<T>& a, const std::shared_ptr<T>& b) {
        return a == b;
    }
};

template <class T>
bool identical(const T& a, const T& b) {
    return Identity<T>::identical(a, b);
}

// The test of computed providers and selectors: `!=` where the type has it;
// a type without equality differs unless it is the very same object (see
// Identity), so a field that still holds the same list does not notify.
template <class T>
bool differs(const T& a, const T& b) {
    if constexpr (std::equality_comparable<T>) {
        return !(a == b);
    } else {
        return !identical(a, b);
    }
}

}  // namespace quovex::platform::state
