/*
 * Mixes each UTF-16 code unit into a 32-bit value with shifts and additions, then applies a final
 * mixing step before masking.
 */
#include "app/core/utils/text_hash.h"

namespace quovex::app {

quint32 textHash(QStringView text) {
    quint32 h = 0;
    for (const QChar c : text) {
        h += c.unicode();
        h += h << 10;
        h ^= h >> 6;
    }
    h += h << 3;
    h ^= h >> 11;
    h += h << 15;
    h &= 0x3FFFFFFFu;
    return h == 0 ? 1 : h;
}

}  // namespace quovex::app
