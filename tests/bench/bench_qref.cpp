// Cost of validating qrefs as a listing does: 100,000 per iteration.
// "ns_per_qref" is the figure to read; the std::regex run is the same check
// done by the reference pattern, for comparison.
#include <benchmark/benchmark.h>

#include <QList>
#include <QString>

#include <regex>
#include <string>
#include <vector>

#include "sdk/src/qref.h"

namespace {

// Each iteration handles all of these, and reportPerQref divides by this count.
constexpr int kQrefCount = 100000;

// Shapes of a real listing: nested spaces, revisions, some artifacts.
std::vector<std::string> listingQrefs() {
    std::vector<std::string> qrefs;
    qrefs.reserve(kQrefCount);
    for (int i = 0; i < kQrefCount; ++i) {
        std::string uri = "qref://studio-" + std::to_string(i % 7) + "/episode_" +
                          std::to_string(i % 40) + "/seq-" + std::to_string(i % 300) + "/shot_" +
                          std::to_string(i) + ".image";
        if (i % 2 == 0) {
            uri += "?r=" + std::to_string(i % 97);
            if (i % 4 == 0) {
                uri += "&a=main_" + std::to_string(i % 13) + ".png";
            }
        }
        qrefs.push_back(std::move(uri));
    }
    return qrefs;
}

const std::vector<std::string>& utf8Qrefs() {
    static const std::vector<std::string> qrefs = listingQrefs();
    return qrefs;
}

const QList<QString>& textQrefs() {
    // QString copies of the same strings, so that the validateQref run and the other runs check
    // identical text.
    static const QList<QString> qrefs = [] {
        QList<QString> out;
        out.reserve(kQrefCount);
        for (const std::string& uri : utf8Qrefs()) {
            out.append(QString::fromStdString(uri));
        }
        return out;
    }();
    return qrefs;
}

void reportPerQref(benchmark::State& state) {
    // The iteration-invariant rate of qrefs per second, inverted, gives the time spent on each
    // qref.
    state.SetItemsProcessed(state.iterations() * kQrefCount);
    state.counters["ns_per_qref"] =
        benchmark::Counter(double(kQrefCount), benchmark::Counter::kIsIterationInvariantRate |
                                                   benchmark::Counter::kInvert);
}

void BM_validateQref(benchmark::State& state) {
    const QList<QString>& qrefs = textQrefs();
    for (auto _ : state) {
        for (const QString& uri : qrefs) {
            // The result is discarded; only the cost of the check is timed.
            quovex::sdk::validateQref(uri);
        }
    }
    reportPerQref(state);
}
BENCHMARK(BM_validateQref)->Unit(benchmark::kMillisecond);

// What copying a wire record costs: UTF-8 decoding, validation, the value.
void BM_QrefFromWireText(benchmark::State& state) {
    const std::vector<std::string>& qrefs = utf8Qrefs();
    for (auto _ : state) {
        for (const std::string& uri : qrefs) {
            quovex::sdk::Qref qref(uri);
            benchmark::DoNotOptimize(qref);
        }
    }
    reportPerQref(state);
}
BENCHMARK(BM_QrefFromWireText)->Unit(benchmark::kMillisecond);

void BM_stdRegexPattern(benchmark::State& state) {
    const std::vector<std::string>& qrefs = utf8Qrefs();
    // Compiled once outside the loop, so only the matching is timed.
    const std::regex pattern(std::string(quovex::sdk::detail::_qrefPattern),
                             std::regex_constants::ECMAScript);
    for (auto _ : state) {
        for (const std::string& uri : qrefs) {
            // regex_search rather than regex_match, so the pattern's own anchors decide what
            // counts as a match.
            bool matched = std::regex_search(uri, pattern);
            benchmark::DoNotOptimize(matched);
        }
    }
    reportPerQref(state);
}
BENCHMARK(BM_stdRegexPattern)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
