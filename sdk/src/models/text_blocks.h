#pragma once

#include <QString>

#include <string_view>

namespace quovex::sdk::detail {

// Texts of one answer that differ from record to record (qrefs, names,
// times), written one after another into shared blocks instead of one
// allocation each: a 40-character text on its own costs 128 bytes of heap,
// in a block 82. Each text is an ordinary QString that shares its block, so
// a block is freed with the last text that uses it; blocks are small, so a
// text kept long (a playlist entry) holds little besides itself.
class TextBlocks {
  public:
    // UTF-16 units of one block.
    static constexpr qsizetype kBlockSize = 4096;
    // Longer texts get an allocation of their own.
    static constexpr qsizetype kLongestInBlock = 256;

    // `utf8` as QString::fromUtf8 makes it.
    QString text(std::string_view utf8);

  private:
    // The block being filled; its size is the whole block.
    QString block_;
    qsizetype used_ = 0;
};

}  // namespace quovex::sdk::detail
