/*
 * Builds deeply nested JSON text by plain byte concatenation, without parsing, so memory is the
 * only limit on depth.
 */
#include "tests/support/deep_json.h"

namespace quovex::test {

QByteArray nestedArrays(int depth) {
    return QByteArray(depth, '[') + QByteArray(depth, ']');
}

QByteArray withNestedMember(const QByteArray& object, const QByteArray& member, int depth) {
    const qsizetype open = object.indexOf('{');
    const QByteArray rest = object.mid(open + 1).trimmed();
    // An empty object "{}" gets no comma, so the result is {"m":[[...]]} with nothing after the
    // arrays.
    const QByteArray separator = rest.startsWith('}') ? QByteArray() : QByteArray(",");
    return object.left(open + 1) + '"' + member + "\":" + nestedArrays(depth) + separator + rest;
}

}  // namespace quovex::test
