#pragma once

#include <QString>

#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

namespace quovex::sdk {

// One page of an item search: the elements in the service's order, plus the
// paging answer. nextCursor and totalCount are both absent when the service
// sent no paging answer; element access and the length act on `items`.
template <typename T>
struct PagedList {
    std::vector<T> items;
    std::optional<QString> nextCursor;
    std::optional<int> totalCount;

    std::size_t size() const { return items.size(); }
    bool empty() const { return items.empty(); }
    // Growing needs a default-constructible T.
    void resize(std::size_t length) { items.resize(length); }

    T& operator[](std::size_t index) { return items[index]; }
    const T& operator[](std::size_t index) const { return items[index]; }

    auto begin() { return items.begin(); }
    auto end() { return items.end(); }
    auto begin() const { return items.begin(); }
    auto end() const { return items.end(); }
};

}  // namespace quovex::sdk
