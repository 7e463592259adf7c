#pragma once

#include <QList>
#include <QtGlobal>

#include <initializer_list>
#include <iterator>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace quovex::app {

// An immutable list that grows at its end without copying what it holds: a
// list appended to shares its rows with the one it came from, so a listing
// published in chunks costs each chunk its own rows. Each value sees its own
// length; rows once written are never changed or moved, so a value may be
// read on any thread. Appending is for one thread (the one that publishes);
// a value that is not the longest of its rows copies them first.
template <typename T>
class GrowingList {
    static constexpr int kBlockBits = 8;
    static constexpr qsizetype kBlock = qsizetype(1) << kBlockBits;

    // Rows are built in place and stay where they are until the last value goes.
    struct Block {
        alignas(T) unsigned char bytes[sizeof(T) * kBlock];
        qsizetype built = 0;
        T* base() { return reinterpret_cast<T*>(bytes); }
        ~Block() {
            for (qsizetype i = 0; i < built; ++i) {
                std::launder(base() + i)->~T();
            }
        }
    };
    // Touched by the appending thread only; the values read their own Index.
    struct Store {
        std::vector<std::unique_ptr<Block>> blocks;
        qsizetype size = 0;
    };
    // A value's view of the blocks: copied when a block is added, so that a
    // reader never sees the table change under it.
    struct Index {
        std::shared_ptr<Store> store;
        std::vector<const T*> blocks;
    };

  public:
    using value_type = T;
    using size_type = qsizetype;

    class const_iterator {
      public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = T;
        using difference_type = qsizetype;
        using pointer = const T*;
        using reference = const T&;

        const_iterator() = default;
        const_iterator(const Index* index, qsizetype i) : index_(index), i_(i) {}
        reference operator*() const { return element(index_, i_); }
        pointer operator->() const { return &element(index_, i_); }
        reference operator[](difference_type n) const { return element(index_, i_ + n); }
        const_iterator& operator++() { return ++i_, *this; }
        const_iterator operator++(int) { return {index_, i_++}; }
        const_iterator& operator--() { return --i_, *this; }
        const_iterator operator--(int) { return {index_, i_--}; }
        const_iterator& operator+=(difference_type n) { return i_ += n, *this; }
        const_iterator& operator-=(difference_type n) { return i_ -= n, *this; }
        friend const_iterator operator+(const_iterator a, difference_type n) { return a += n; }
        friend const_iterator operator+(difference_type n, const_iterator a) { return a += n; }
        friend const_iterator operator-(const_iterator a, difference_type n) { return a -= n; }
        friend difference_type operator-(const const_iterator& a, const const_iterator& b) {
            return a.i_ - b.i_;
        }
        friend bool operator==(const const_iterator& a, const const_iterator& b) {
            return a.i_ == b.i_;
        }
        friend auto operator<=>(const const_iterator& a, const const_iterator& b) {
            return a.i_ <=> b.i_;
        }

      private:
        const Index* index_ = nullptr;
        qsizetype i_ = 0;
    };
    using iterator = const_iterator;

    GrowingList() = default;
    GrowingList(std::initializer_list<T> rows) { append(rows.begin(), rows.end()); }
    // Copies the rows (once, as a list built elsewhere arrives).
    GrowingList(const QList<T>& rows) { append(rows.cbegin(), rows.cend()); }  // NOLINT

    qsizetype size() const { return size_; }
    qsizetype count() const { return size_; }
    qsizetype length() const { return size_; }
    bool isEmpty() const { return size_ == 0; }
    bool empty() const { return size_ == 0; }

    const T& at(qsizetype i) const {
        Q_ASSERT(i >= 0 && i < size_);
        return element(index_.get(), i);
    }
    const T& operator[](qsizetype i) const { return at(i); }
    const T& first() const { return at(0); }
    const T& constFirst() const { return at(0); }
    const T& front() const { return at(0); }
    const T& last() const { return at(size_ - 1); }
    const T& constLast() const { return at(size_ - 1); }
    const T& back() const { return at(size_ - 1); }

    const_iterator begin() const { return {index_.get(), 0}; }
    const_iterator end() const { return {index_.get(), size_}; }
    const_iterator cbegin() const { return begin(); }
    const_iterator cend() const { return end(); }
    const_iterator constBegin() const { return begin(); }
    const_iterator constEnd() const { return end(); }

    // This list with `tail` after it; costs the tail's rows when this is the
    // longest value of its rows, the whole list otherwise.
    template <typename Rows>
    GrowingList appended(const Rows& tail) const {
        GrowingList next = isTip() ? *this : GrowingList(begin(), end());
        next.append(std::begin(tail), std::end(tail));
        return next;
    }

    // The same rows of the same length (the test of the state's watchers).
    bool isSharedWith(const GrowingList& other) const {
        return size_ == other.size_ && (size_ == 0 || storeOf() == other.storeOf());
    }
    // Whether this list starts with every row of `prefix`, as a list that
    // grew from it does; false for equal rows that are copies.
    bool extends(const GrowingList& prefix) const {
        return size_ >= prefix.size_ && (prefix.size_ == 0 || storeOf() == prefix.storeOf());
    }

    // Whether no other value holds any of these rows, so that letting go of
    // this one frees them.
    bool isDetached() const {
        return !index_ || (index_.use_count() == 1 && index_->store.use_count() == 1);
    }

    QList<T> toList() const { return QList<T>(begin(), end()); }
    void clear() { *this = GrowingList(); }

    friend bool operator==(const GrowingList& a, const GrowingList& b) requires
        requires(const T& x) {
        x == x;
    }
    {
        return a.isSharedWith(b) ||
               (a.size_ == b.size_ && std::equal(a.begin(), a.end(), b.begin()));
    }

  private:
    template <typename It>
    GrowingList(It first, It last) {
        append(first, last);
    }

    static const T& element(const Index* index, qsizetype i) {
        return *std::launder(index->blocks[std::size_t(i >> kBlockBits)] + (i & (kBlock - 1)));
    }
    const Store* storeOf() const { return index_ ? index_->store.get() : nullptr; }
    bool isTip() const { return !index_ || index_->store->size == size_; }

    // Only on a value that is the longest of its rows (or empty).
    template <typename It>
    void append(It first, It last) {
        for (; first != last; ++first) {
            if (!index_) {
                auto made = std::make_shared<Index>();
                made->store = std::make_shared<Store>();
                index_ = std::move(made);
            }
            Store& store = *index_->store;
            if (store.size == qsizetype(store.blocks.size()) * kBlock) {
                store.blocks.push_back(std::make_unique<Block>());
                auto grown = std::make_shared<Index>(*index_);
                grown->blocks.push_back(store.blocks.back()->base());
                index_ = std::move(grown);
            }
            Block& block = *store.blocks.back();
            new (block.base() + block.built) T(*first);
            ++block.built;
            ++store.size;
            ++size_;
        }
    }

    std::shared_ptr<const Index> index_;
    qsizetype size_ = 0;
};

}  // namespace quovex::app
