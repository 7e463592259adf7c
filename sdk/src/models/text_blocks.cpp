#include "sdk/src/models/text_blocks.h"

#include <QStringDecoder>

#include "sdk/src/models/base.h"

namespace quovex::sdk::detail {

QString TextBlocks::text(std::string_view utf8) {
    const auto bytes = static_cast<qsizetype>(utf8.size());
    if (bytes == 0 || bytes > kLongestInBlock) {
        return wireText(utf8);
    }
    // As fromUtf8 (a leading byte order mark and bad sequences included);
    // nothing carries over from the last text.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // One more unit for the null after the text: QString::utf16() of a
    // shared string returns its data as it is, expecting one there.
    const qsizetype room = decoder.requiredSpace(bytes) + 1;
    if (block_.isNull() || block_.size() - used_ < room) {
        block_ = QString(kBlockSize, Qt::Uninitialized);
        used_ = 0;
    }
    QString::DataPointer& block = block_.data_ptr();
    char16_t* const begin = block.data() + used_;
    QChar* const end =
        decoder.appendToBuffer(reinterpret_cast<QChar*>(begin), QByteArrayView(utf8.data(), bytes));
    const qsizetype size = end - reinterpret_cast<QChar*>(begin);
    begin[size] = u'\0';
    used_ += size + 1;
    // A second owner of the block: writing to the text copies it first, so
    // the block's other texts are never touched.
    block.d_ptr()->ref();
    return QString(QString::DataPointer(block.d_ptr(), begin, size));
}

}  // namespace quovex::sdk::detail
