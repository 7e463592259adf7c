#pragma once

#include <QByteArray>

namespace quovex::test {

// Far deeper than the parse helper allows, and deep enough to overflow the
// stack of the library's recursive copy and dump.
inline constexpr int HOSTILE_JSON_DEPTH = 100000;

// `depth` arrays, one inside the other ("[[[...]]]").
QByteArray nestedArrays(int depth = HOSTILE_JSON_DEPTH);

// `object` (a JSON object's text) with `member` set to nestedArrays(depth)
// as its first member.
QByteArray withNestedMember(const QByteArray& object, const QByteArray& member,
                            int depth = HOSTILE_JSON_DEPTH);

}  // namespace quovex::test
