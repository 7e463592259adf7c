#include "app/views/list/media_list_model.h"

#include <QHash>
#include <QVarLengthArray>

#include <algorithm>
#include <utility>
#include <vector>

#include "app/providers/listing_release.h"

namespace quovex::app {

namespace {

const QString& keyText(const ListViewEntry& entry) {
    if (const auto* space = std::get_if<SpaceEntry>(&entry)) {
        return space->entry.path();
    }
    return std::get<ItemEntry>(entry).entry.qref();
}

struct Key {
    bool space;
    QString text;
    friend bool operator==(const Key&, const Key&) = default;
};

size_t qHash(const Key& key, size_t seed = 0) {
    return ::qHash(key.text, seed) ^ size_t(key.space);
}

Key keyOf(const ListViewEntry& entry) {
    return {entry.index() == 0, keyText(entry)};
}

// By the stamps taken when the entries were built: comparing 100,000 rows
// field by field held the UI thread for hundreds of milliseconds.
template <typename Entry>
bool sameFields(const Entry& a, const Entry& b) {
    return a.isSharedWith(b) || a.stamp() == b.stamp();
}

// The positions of `sequence` that form one longest increasing run (patience
// sorting); the rest are the rows that moved.
std::vector<bool> longestIncreasing(const std::vector<int>& sequence) {
    std::vector<int> tails;  // position of the smallest tail of each length
    std::vector<int> previous(sequence.size(), -1);
    for (int i = 0; i < int(sequence.size()); ++i) {
        const auto at = std::lower_bound(tails.begin(), tails.end(), sequence[i],
                                         [&](int pos, int value) { return sequence[pos] < value; });
        if (at != tails.begin()) {
            previous[i] = *(at - 1);
        }
        if (at == tails.end()) {
            tails.push_back(i);
        } else {
            *at = i;
        }
    }
    std::vector<bool> kept(sequence.size(), false);
    for (int i = tails.empty() ? -1 : tails.back(); i >= 0; i = previous[i]) {
        kept[i] = true;
    }
    return kept;
}

}  // namespace

bool sameKey(const ListViewEntry& a, const ListViewEntry& b) {
    return a.index() == b.index() && keyText(a) == keyText(b);
}

bool sameContent(const ListViewEntry& a, const ListViewEntry& b) {
    if (a.index() != b.index()) {
        return false;
    }
    if (const auto* space = std::get_if<SpaceEntry>(&a)) {
        return sameFields(space->entry, std::get<SpaceEntry>(b).entry);
    }
    return sameFields(std::get<ItemEntry>(a).entry, std::get<ItemEntry>(b).entry);
}

MediaListModel::MediaListModel(QObject* parent) : QAbstractListModel(parent) {}

int MediaListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant MediaListModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid) ||
        role != Qt::DisplayRole) {
        return {};
    }
    const ListViewEntry& entry = rows_.at(index.row());
    if (const auto* space = std::get_if<SpaceEntry>(&entry)) {
        return space->entry.name();
    }
    return std::get<ItemEntry>(entry).entry.itemName();
}

void MediaListModel::clear() {
    if (!rows_.isEmpty() || place_) {
        reset({}, std::nullopt);
    }
}

void MediaListModel::replace(const QList<ListViewEntry>& entries, const ListPlace& place) {
    reset(entries, place);
}

void MediaListModel::reset(const QList<ListViewEntry>& entries,
                           const std::optional<ListPlace>& place) {
    beginResetModel();
    QList<ListViewEntry> old = std::exchange(rows_, entries);
    place_ = place;
    endResetModel();
    releaseEntries(std::move(old));
}

int MediaListModel::rowWithKeyOf(const ListViewEntry& entry, int near) const {
    const int n = int(rows_.size());
    near = std::clamp(near, 0, std::max(0, n - 1));
    for (int d = 0; d < n; ++d) {
        if (near + d < n && sameKey(rows_.at(near + d), entry)) {
            return near + d;
        }
        if (d > 0 && near - d >= 0 && sameKey(rows_.at(near - d), entry)) {
            return near - d;
        }
        if (near + d >= n && near - d < 0) {
            break;
        }
    }
    return -1;
}

void MediaListModel::update(const QList<ListViewEntry>& entries, const ListPlace& place) {
    if (place_ != place || rows_.isEmpty()) {
        reset(entries, place);
        return;
    }
    const int n0 = int(rows_.size());
    const int n1 = int(entries.size());
    // Rows that keep their keys at both ends are compared where they are; only
    // the middle between them is matched by key.
    int prefix = 0;
    while (prefix < n0 && prefix < n1 && sameKey(rows_.at(prefix), entries.at(prefix))) {
        ++prefix;
    }
    int suffix = 0;
    while (suffix < n0 - prefix && suffix < n1 - prefix &&
           sameKey(rows_.at(n0 - 1 - suffix), entries.at(n1 - 1 - suffix))) {
        ++suffix;
    }
    const int oldEnd = n0 - suffix;
    const int newEnd = n1 - suffix;
    if (moveOne(entries, prefix, oldEnd, newEnd)) {
        reportChanged(entries);
        return;
    }

    // Repeated keys pair up in their order: the first with the first.
    QHash<Key, QVarLengthArray<int, 1>> oldRowsByKey;
    oldRowsByKey.reserve(oldEnd - prefix);
    for (int i = prefix; i < oldEnd; ++i) {
        oldRowsByKey[keyOf(rows_.at(i))].append(i);
    }
    QHash<Key, int> taken;
    std::vector<int> newOfOld(size_t(oldEnd - prefix), -1);
    std::vector<bool> isNew(size_t(newEnd - prefix), true);
    int newCount = 0;
    for (int j = prefix; j < newEnd; ++j) {
        const Key key = keyOf(entries.at(j));
        const auto found = oldRowsByKey.constFind(key);
        int& next = taken[key];
        if (found != oldRowsByKey.constEnd() && next < found->size()) {
            newOfOld[size_t(found->at(next) - prefix)] = j;
            isNew[size_t(j - prefix)] = false;
            ++next;
        } else {
            ++newCount;
        }
    }
    if (newCount * 2 > n1) {
        reset(entries, place);
        return;
    }

    // Rows that went, as ranges, from the end so that earlier rows keep their places.
    std::vector<int> target;  // the new row of each kept middle row, in model order
    target.reserve(newOfOld.size());
    for (int i = oldEnd - 1; i >= prefix;) {
        if (newOfOld[size_t(i - prefix)] >= 0) {
            --i;
            continue;
        }
        int first = i;
        while (first - 1 >= prefix && newOfOld[size_t(first - 1 - prefix)] < 0) {
            --first;
        }
        beginRemoveRows({}, first, i);
        rows_.remove(first, i - first + 1);
        endRemoveRows();
        i = first - 1;
    }
    for (int t : newOfOld) {
        if (t >= 0) {
            target.push_back(t);
        }
    }

    // Rows out of order move, each after the nearest row before it in the new order.
    const std::vector<bool> inPlace = longestIncreasing(target);
    const int moves = int(std::count(inPlace.begin(), inPlace.end(), false));
    if (moves > MOST_MOVES) {
        reset(entries, place);
        return;
    }
    if (moves > 0) {
        std::vector<bool> placed = inPlace;
        std::vector<int> order;
        for (size_t k = 0; k < target.size(); ++k) {
            if (!inPlace[k]) {
                order.push_back(target[k]);
            }
        }
        std::sort(order.begin(), order.end());
        for (int t : order) {
            const int from = int(std::find(target.begin(), target.end(), t) - target.begin());
            int after = -1;
            for (int k = 0; k < int(target.size()); ++k) {
                if (placed[size_t(k)] && target[size_t(k)] < t &&
                    (after < 0 || target[size_t(k)] > target[size_t(after)])) {
                    after = k;
                }
            }
            const int to = after + 1;  // before the move, in the middle's positions
            if (to != from && to != from + 1) {
                beginMoveRows({}, prefix + from, prefix + from, {}, prefix + to);
                const int landing = to > from ? to - 1 : to;
                rows_.move(prefix + from, prefix + landing);
                const int movedTarget = target[size_t(from)];
                target.erase(target.begin() + from);
                placed.erase(placed.begin() + from);
                target.insert(target.begin() + landing, movedTarget);
                placed.insert(placed.begin() + landing, true);
                endMoveRows();
            } else {
                placed[size_t(from)] = true;
            }
        }
    }

    // New rows, as ranges where they land; everything before them is in place.
    for (int j = prefix; j < newEnd;) {
        if (!isNew[size_t(j - prefix)]) {
            ++j;
            continue;
        }
        int last = j;
        while (last + 1 < newEnd && isNew[size_t(last + 1 - prefix)]) {
            ++last;
        }
        beginInsertRows({}, j, last);
        rows_.insert(j, last - j + 1, entries.at(j));
        for (int k = j + 1; k <= last; ++k) {
            rows_[k] = entries.at(k);
        }
        endInsertRows();
        j = last + 1;
    }
    reportChanged(entries);
}

// The usual reorder, one row sorted to the other end of the rows between
// the kept ends, is found by comparing keys in place, without a hash.
bool MediaListModel::moveOne(const QList<ListViewEntry>& entries, int prefix, int oldEnd,
                             int newEnd) {
    const int m = oldEnd - prefix;
    if (m < 2 || newEnd - prefix != m) {
        return false;
    }
    const auto shifted = [&](int oldFirst, int newFirst) {
        for (int k = 0; k < m - 1; ++k) {
            if (!sameKey(rows_.at(oldFirst + k), entries.at(newFirst + k))) {
                return false;
            }
        }
        return true;
    };
    if (sameKey(rows_.at(oldEnd - 1), entries.at(prefix)) && shifted(prefix, prefix + 1)) {
        beginMoveRows({}, oldEnd - 1, oldEnd - 1, {}, prefix);
        rows_.move(oldEnd - 1, prefix);
        endMoveRows();
        return true;
    }
    if (sameKey(rows_.at(prefix), entries.at(newEnd - 1)) && shifted(prefix + 1, prefix)) {
        beginMoveRows({}, prefix, prefix, {}, oldEnd);
        rows_.move(prefix, oldEnd - 1);
        endMoveRows();
        return true;
    }
    return false;
}

// The rows now stand where the listing has them: they take the listing's
// records (its list, shared), and the runs of rows whose content differs
// report it.
void MediaListModel::reportChanged(const QList<ListViewEntry>& entries) {
    std::vector<std::pair<int, int>> runs;
    const int n = int(rows_.size());
    for (int i = 0; i < n; ++i) {
        if (sameContent(rows_.at(i), entries.at(i))) {
            continue;
        }
        if (!runs.empty() && runs.back().second == i - 1) {
            runs.back().second = i;
        } else {
            runs.emplace_back(i, i);
        }
    }
    releaseEntries(std::exchange(rows_, entries));
    for (const auto& [first, last] : runs) {
        emit dataChanged(index(first), index(last));
    }
}

}  // namespace quovex::app
