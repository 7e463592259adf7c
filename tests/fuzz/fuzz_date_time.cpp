// ISO 8601 texts of files and answers; what parses must print and parse back.
#include <cstdlib>

#include "app/core/utils/date_time.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using quovex::app::DateTime;
    const std::optional<DateTime> parsed = DateTime::tryParse(quovex::fuzz::text(data, size));
    // Local wall times repeat when the clocks go back; only UTC ones map back one to one.
    if (!parsed || !parsed->isUtc()) {
        return 0;
    }
    const QString written = parsed->toIso8601String();
    const std::optional<DateTime> back = DateTime::tryParse(written);
    if (!back || back->microsecondsSinceEpoch() != parsed->microsecondsSinceEpoch()) {
        std::abort();
    }
    return 0;
}
