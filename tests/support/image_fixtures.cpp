/*
 * Builds image bytes for tests: a minimal baseline JPEG written by hand whose every 8 x 8 block
 * codes to two bits, a PNG whose header promises pixels its data never holds, and a real solid PNG
 * made through QImage. Small big-endian writers feed both hand-built formats, and the PNG path
 * wraps each chunk with its length and a CRC-32 computed here.
 */
#include "tests/support/image_fixtures.h"

#include <QBuffer>
#include <QImage>
#include <QtEndian>

#include <array>

namespace quovex::test {
namespace {

void appendBigEndian16(QByteArray& out, int value) {
    out.append(char((value >> 8) & 0xFF));
    out.append(char(value & 0xFF));
}

void appendBigEndian32(QByteArray& out, quint32 value) {
    appendBigEndian16(out, int(value >> 16));
    appendBigEndian16(out, int(value & 0xFFFF));
}

// A Huffman table with one code of length 1 for `symbol`.
void appendSingleCodeTable(QByteArray& out, char tableClassAndId, char symbol) {
    // The segment length 20 counts itself (2), the class and id byte (1), sixteen per-length code
    // counts (16) and the one symbol; the count for length 1 is 1 and the other fifteen are zero.
    out.append("\xFF\xC4", 2);
    appendBigEndian16(out, 2 + 1 + 16 + 1);
    out.append(tableClassAndId);
    out.append(char(1));
    out.append(QByteArray(15, '\0'));
    out.append(symbol);
}

quint32 crc32(const QByteArray& bytes) {
    // Table-driven CRC-32 as PNG chunks use, with the table built once on first call; the running
    // value starts as all ones and is inverted at the end.
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> t{};
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            for (int k = 0; k < 8; ++k) {
                c = (c & 1) ? 0xEDB88320U ^ (c >> 1) : c >> 1;
            }
            t[n] = c;
        }
        return t;
    }();
    quint32 c = 0xFFFFFFFFU;
    for (const char byte : bytes) {
        c = table[(c ^ quint8(byte)) & 0xFF] ^ (c >> 8);
    }
    return c ^ 0xFFFFFFFFU;
}

void appendChunk(QByteArray& out, const char* type, const QByteArray& data) {
    // The length field counts only the data, while the CRC covers the four type bytes plus the
    // data, so `typed` serves both the write and the checksum.
    appendBigEndian32(out, quint32(data.size()));
    const QByteArray typed = QByteArray(type, 4) + data;
    out.append(typed);
    appendBigEndian32(out, crc32(typed));
}

}  // namespace

QByteArray uniformGreyJpeg(QSize size) {
    QByteArray out("\xFF\xD8", 2);
    // Quantisation table of ones.
    out.append("\xFF\xDB", 2);
    // 67 = 2 length bytes + 1 precision and table byte + 64 entries.
    appendBigEndian16(out, 67);
    out.append(char(0));
    out.append(QByteArray(64, char(1)));
    // Baseline frame, one component, no subsampling.
    out.append("\xFF\xC0", 2);
    // 11 = 2 length + 1 precision + 2 height + 2 width + 1 component count + 3 for the one
    // component.
    appendBigEndian16(out, 11);
    out.append(char(8));
    appendBigEndian16(out, size.height());
    appendBigEndian16(out, size.width());
    out.append(char(1));
    out.append(char(1));
    out.append(char(0x11));
    out.append(char(0));
    // DC: only "no change"; AC: only "end of block". Every block is the bits 00.
    appendSingleCodeTable(out, char(0x00), char(0x00));
    appendSingleCodeTable(out, char(0x10), char(0x00));
    out.append("\xFF\xDA", 2);
    // 8 = 2 length + 1 component count + 2 for the component + 3 bytes of spectral range and
    // approximation (0, 63, 0).
    appendBigEndian16(out, 8);
    out.append(char(1));
    out.append(char(1));
    out.append(char(0x00));
    out.append(char(0));
    out.append(char(63));
    out.append(char(0));
    // Blocks round up on each side: a 20 x 10 image has 3 x 2 = 6 blocks and 12 bits, so one zero
    // byte and 4 leftover bits, padded as 0xFF >> 4 = 0x0F.
    const qint64 blocks = qint64((size.width() + 7) / 8) * ((size.height() + 7) / 8);
    const qint64 bits = blocks * 2;
    out.append(QByteArray(qsizetype(bits / 8), '\0'));
    if (const int rest = int(bits % 8)) {
        // The last byte is padded with one bits.
        out.append(char(0xFF >> rest));
    }
    out.append("\xFF\xD9", 2);
    return out;
}

QByteArray pngClaimingSize(QSize size) {
    QByteArray out("\x89PNG\r\n\x1A\n", 8);
    QByteArray header;
    appendBigEndian32(header, quint32(size.width()));
    appendBigEndian32(header, quint32(size.height()));
    header.append(char(8));  // bit depth
    header.append(char(2));  // truecolour
    header.append(QByteArray(3, '\0'));
    appendChunk(out, "IHDR", header);
    // An empty zlib stream: nowhere near the pixels the header promises.
    appendChunk(out, "IDAT", QByteArray("\x78\x9C\x03\x00\x00\x00\x00\x01", 8));
    appendChunk(out, "IEND", QByteArray());
    return out;
}

QByteArray solidPng(QSize size, QColor colour) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

}  // namespace quovex::test
