// X's answers on the posting path: the media upload's INIT and STATUS (with
// "processing_info") and the post's "data", or its error words.
#include "app/services/x_answers.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quovex::app;
    json::Json answer;
    try {
        answer = xanswers::parse(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    } catch (const std::exception&) {
        return 0;
    }
    (void)xanswers::mediaIdOf(answer);
    (void)xanswers::postIdOf(answer);
    (void)xanswers::failureTextOf(answer);
    try {
        (void)xanswers::processingOf(answer);
    } catch (const std::exception&) {
        // A "state" that is not a text ends the upload, as it should.
    }
    return 0;
}
