#pragma once

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

#include "platform/state/listener_base.h"

namespace quovex::platform::state::detail {

// The listeners of one element, in registration order. Adding and removing
// cost O(1) (amortised): a removed listener leaves a hole that a later
// compaction closes, so one change heard by N views that each replace their
// subscription stays linear in N.
class ListenerList {
  public:
    void add(std::shared_ptr<ListenerBase> listener) {
        listener->slot = slots_.size();
        slots_.push_back(std::move(listener));
        ++live_;
    }

    void remove(ListenerBase* listener) {
        const std::size_t slot = listener->slot;
        if (slot >= slots_.size() || slots_[slot].get() != listener) {
            return;
        }
        --live_;
        if (walking_ > 0) {
            // It may be running: keep it until the walk ends.
            closedDuringWalk_.push_back(std::move(slots_[slot]));
        } else {
            slots_[slot].reset();
            compactIfSparse();
        }
    }

    // Visits the open listeners. Listeners closed meanwhile are skipped (and
    // kept alive until the walk ends); listeners added meanwhile are not visited.
    template <class F>
    void forEach(F&& visit) {
        if (live_ == 0) {
            return;
        }
        ++walking_;
        const std::size_t count = slots_.size();
        for (std::size_t i = 0; i < count; ++i) {
            ListenerBase* listener = slots_[i].get();
            if (listener && !listener->closed) {
                visit(*listener);
            }
        }
        if (--walking_ == 0) {
            closedDuringWalk_.clear();
            compactIfSparse();
        }
    }

    bool empty() const { return live_ == 0; }

    // Closes every listener without calling back into the list.
    void closeAll() {
        for (auto& listener : slots_) {
            if (listener) {
                listener->closed = true;
            }
        }
        slots_.clear();
        live_ = 0;
    }

  private:
    void compactIfSparse() {
        if (slots_.size() < 16 || live_ * 2 > slots_.size()) {
            return;
        }
        std::size_t next = 0;
        for (auto& listener : slots_) {
            if (listener) {
                listener->slot = next;
                slots_[next++] = std::move(listener);
            }
        }
        slots_.resize(next);
    }

    std::vector<std::shared_ptr<ListenerBase>> slots_;
    std::vector<std::shared_ptr<ListenerBase>> closedDuringWalk_;
    std::size_t live_ = 0;
    int walking_ = 0;
};

}  // namespace quovex::platform::state::detail
