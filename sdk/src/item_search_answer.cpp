#include "sdk/src/item_search_answer.h"

#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/io/zero_copy_stream.h>
#include <google/protobuf/wire_format_lite.h>
#include <grpcpp/support/slice.h>

#include <cstdint>
#include <vector>

#include "sdk/src/freed_memory.h"

namespace quovex::sdk::detail {

namespace {

using google::protobuf::internal::WireFormatLite;
using google::protobuf::io::CodedInputStream;

constexpr std::uint32_t kItemsTag =
    WireFormatLite::MakeTag(1, WireFormatLite::WIRETYPE_LENGTH_DELIMITED);
constexpr std::uint32_t kPaginationTag =
    WireFormatLite::MakeTag(2, WireFormatLite::WIRETYPE_LENGTH_DELIMITED);

// From this size an answer counts as a large listing.
constexpr std::size_t kLargeAnswer = std::size_t(512) << 10;

// The slices of an answer as one stream. With `release`, a slice is let go as
// soon as the stream has moved past it (BackUp only reaches into the last
// one), so the objects read from an answer can take the place of its bytes.
class SliceStream final : public google::protobuf::io::ZeroCopyInputStream {
  public:
    SliceStream(std::vector<grpc::Slice>& slices, bool release)
        : slices_(slices), release_(release) {}
    SliceStream(const SliceStream&) = delete;
    SliceStream& operator=(const SliceStream&) = delete;

    bool Next(const void** data, int* size) override {
        if (backedUp_ > 0) {
            *data = end_ - backedUp_;
            *size = backedUp_;
        } else {
            for (;;) {
                if (next_ == slices_.size()) {
                    return false;
                }
                if (release_ && next_ > 0) {
                    release(slices_[next_ - 1]);
                }
                const grpc::Slice& slice = slices_[next_++];
                if (slice.size() > 0) {
                    *data = slice.begin();
                    *size = static_cast<int>(slice.size());
                    end_ = slice.end();
                    break;
                }
            }
        }
        backedUp_ = 0;
        byteCount_ += *size;
        return true;
    }

    void BackUp(int count) override {
        backedUp_ = count;
        byteCount_ -= count;
    }

    bool Skip(int count) override {
        const void* data = nullptr;
        int size = 0;
        while (count > 0) {
            if (!Next(&data, &size)) {
                return false;
            }
            if (size > count) {
                BackUp(size - count);
                return true;
            }
            count -= size;
        }
        return true;
    }

    std::int64_t ByteCount() const override { return byteCount_; }

  private:
    static void release(grpc::Slice& slice) { slice = grpc::Slice(); }

    std::vector<grpc::Slice>& slices_;
    const bool release_;
    std::size_t next_ = 0;
    const std::uint8_t* end_ = nullptr;
    int backedUp_ = 0;
    std::int64_t byteCount_ = 0;
};

// Protobuf's own end-of-message rule: a zero tag ends the message only at
// the end of the bytes.
bool endedCleanly(CodedInputStream& input) {
    return input.ConsumedEntireMessage();
}

// Skips a field of no interest; field number 0 is never valid.
bool skipField(CodedInputStream& input, std::uint32_t tag) {
    return WireFormatLite::GetTagFieldNumber(tag) != 0 && WireFormatLite::SkipField(&input, tag);
}

// The answer's top level alone: whether it is well formed and how many item
// records it holds.
std::optional<std::size_t> countRecords(CodedInputStream& input) {
    std::size_t count = 0;
    for (;;) {
        const std::uint32_t tag = input.ReadTag();
        if (tag == 0) {
            return endedCleanly(input) ? std::optional(count) : std::nullopt;
        }
        count += tag == kItemsTag ? 1 : 0;
        // Fails on an end-group tag, which no message of ours opened.
        if (!skipField(input, tag)) {
            return std::nullopt;
        }
    }
}

bool readRecords(CodedInputStream& input, const ItemRecordHandler& handler,
                 std::optional<quovex::PaginationResponse>& pagination) {
    quovex::ItemResponse record;
    for (;;) {
        const std::uint32_t tag = input.ReadTag();
        if (tag == 0) {
            return endedCleanly(input);
        }
        if (tag == kItemsTag) {
            // Cleared, not renewed: its strings keep their buffers.
            record.Clear();
            if (!WireFormatLite::ReadMessage(&input, &record)) {
                return false;
            }
            handler.take(record);
        } else if (tag == kPaginationTag) {
            // A message field sent twice is merged.
            if (!pagination) {
                pagination.emplace();
            }
            if (!WireFormatLite::ReadMessage(&input, &*pagination)) {
                return false;
            }
        } else if (!skipField(input, tag)) {
            return false;
        }
    }
}

}  // namespace

bool readItemSearchAnswer(grpc::ByteBuffer& answer, const ItemRecordHandler& handler,
                          std::optional<quovex::PaginationResponse>& pagination) {
    std::vector<grpc::Slice> slices;
    const bool present = answer.Valid() && answer.Dump(&slices).ok();
    answer.Clear();
    if (!present) {
        return false;
    }
    std::size_t size = 0;
    for (const grpc::Slice& slice : slices) {
        size += slice.size();
    }
    std::optional<std::size_t> count;
    {
        SliceStream bytes(slices, false);
        CodedInputStream input(&bytes);
        count = countRecords(input);
    }
    if (!count) {
        return false;
    }
    handler.expect(*count);
    bool read = false;
    {
        SliceStream bytes(slices, true);
        CodedInputStream input(&bytes);
        read = readRecords(input, handler, pagination);
    }
    slices.clear();
    if (size >= kLargeAnswer) {
        returnFreedMemory();
    }
    return read;
}

}  // namespace quovex::sdk::detail
