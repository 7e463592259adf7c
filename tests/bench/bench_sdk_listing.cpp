// One listing of a large space over loopback, side by side in one run:
//   bare     a generic gRPC call plus protobuf decode: the floor for the rest
//   records  ItemApi.itemSearch, wire records in a PagedList
//   objects  ItemApi.itemSearchItems (what Project.getItems runs): Item
//            objects made as the answer is read
//   rec+obj  ItemApi.itemSearch, then an Item from every record
// The rounds interleave them; min and median are printed, with the ratio of
// each to bare. Then, each in a fresh process, the memory of one listing:
// peak RSS above the baseline while the result is alive, what stays after it
// is dropped (and where: in use or free in malloc's arenas), and the peak of
// ten listings in a row.
//   bench_sdk_listing [rounds [column...]]
// With 0 rounds only the memory is measured; naming columns times only
// those (bare is always timed) and skips the memory, for profiling one path.
#include <grpcpp/create_channel.h>
#include <grpcpp/generic/generic_stub.h>
#include <grpcpp/impl/codegen/proto_utils.h>
#include <grpcpp/security/credentials.h>
#include <grpcpp/support/channel_arguments.h>
#include <malloc.h>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QProcess>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "quovex/quovex_client.h"
#include "tests/bench/bench_sdk_sample_listing.h"
#include "tests/support/fake_asset_service.h"

namespace {

constexpr int kItemCount = 10000;
const char* const kProject = "studio-1";

using quovex::sdk::Item;
using quovex::sdk::PagedList;
using quovex::sdk::QuovexClient;

template <typename T>
struct Outcome {
    std::optional<T> value;
    std::exception_ptr error;
    bool done = false;
};

template <typename T>
QCoro::Task<void> settle(QCoro::Task<T> task, Outcome<T>* outcome) {
    try {
        outcome->value.emplace(co_await std::move(task));
    } catch (...) {
        outcome->error = std::current_exception();
    }
    outcome->done = true;
}

// Runs the event loop until the task ends; the result is moved out, never
// copied, so the figures hold only what the client did.
template <typename T>
T finish(QCoro::Task<T> task) {
    Outcome<T> outcome;
    QCoro::Task<void> settling = settle(std::move(task), &outcome);
    while (!outcome.done) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    if (outcome.error) {
        std::rethrow_exception(outcome.error);
    }
    return std::move(*outcome.value);
}

std::shared_ptr<grpc::Channel> openChannel(int port) {
    grpc::ChannelArguments arguments;
    arguments.SetMaxReceiveMessageSize(-1);
    return grpc::CreateCustomChannel("127.0.0.1:" + std::to_string(port),
                                     grpc::InsecureChannelCredentials(), arguments);
}

// The floor: the same call over a channel of its own, waited for on this
// thread, decoded by protobuf into one GetItemsResponse.
class BareCall final : public grpc::ClientUnaryReactor {
  public:
    explicit BareCall(bool decode = true) : decode_(decode) {}

    int list(grpc::GenericStub& stub) {
        bool ownBuffer = false;
        static_cast<void>(grpc::SerializationTraits<quovex::ItemSearchRequest>::Serialize(
            quovex::ItemSearchRequest(), &request_, &ownBuffer));
        stub.PrepareUnaryCall(&context_, "/quovex.QuovexService/ItemSearch", grpc::StubOptions(),
                              &request_, &answer_, this);
        StartCall();
        std::unique_lock lock(mutex_);
        done_.wait(lock, [this] { return finished_; });
        if (!decode_) {
            return int(answer_.Length());
        }
        quovex::GetItemsResponse response;
        if (!status_.ok() ||
            !grpc::SerializationTraits<quovex::GetItemsResponse>::Deserialize(&answer_, &response)
                 .ok()) {
            std::fprintf(stderr, "bare call failed\n");
            std::exit(1);
        }
        return response.items_size();
    }

    void OnDone(const grpc::Status& status) override {
        std::lock_guard lock(mutex_);
        status_ = status;
        finished_ = true;
        done_.notify_one();
    }

  private:
    grpc::ClientContext context_;
    grpc::ByteBuffer request_;
    grpc::ByteBuffer answer_;
    std::mutex mutex_;
    std::condition_variable done_;
    grpc::Status status_;
    bool finished_ = false;
    const bool decode_;
};

// For the memory figures: the bare call's answer, received and dropped.
std::size_t receiveOnly(const std::shared_ptr<QuovexClient>& client) {
    static grpc::GenericStub stub(client->channel());
    return std::size_t(BareCall(false).list(stub));
}

PagedList<quovex::ItemResponse> listRecords(const std::shared_ptr<QuovexClient>& client) {
    return finish(client->itemSearch(QString::fromLatin1(kProject), QString(), QString()));
}

PagedList<Item> listObjects(const std::shared_ptr<QuovexClient>& client) {
    return finish(client->itemSearchItems(QString::fromLatin1(kProject), QString(), QString()));
}

std::vector<Item> listRecordsThenObjects(const std::shared_ptr<QuovexClient>& client) {
    const PagedList<quovex::ItemResponse> records = listRecords(client);
    std::vector<Item> objects;
    objects.reserve(records.size());
    for (const quovex::ItemResponse& record : records) {
        objects.emplace_back(record, client);
    }
    return objects;
}

struct Figures {
    std::vector<double> ms;
    double min() const { return *std::min_element(ms.begin(), ms.end()); }
    double median() const {
        std::vector<double> sorted = ms;
        std::sort(sorted.begin(), sorted.end());
        return sorted[sorted.size() / 2];
    }
};

void timeListings(int port, int rounds, QStringList only) {
    grpc::GenericStub bareStub(openChannel(port));
    const auto client = std::make_shared<QuovexClient>("127.0.0.1", port, false);
    std::map<std::string, Figures> figures;
    const auto run = [&figures, &only](const char* name, const std::function<std::size_t()>& list) {
        if (!only.isEmpty() && !only.contains(QLatin1String(name))) {
            return;
        }
        const auto start = std::chrono::steady_clock::now();
        const std::size_t count = list();
        const std::chrono::duration<double, std::milli> took =
            std::chrono::steady_clock::now() - start;
        if (count != std::size_t(kItemCount)) {
            std::fprintf(stderr, "%s listed %zu items\n", name, count);
            std::exit(1);
        }
        figures[name].ms.push_back(took.count());
    };
    const char* const names[] = {"bare", "records", "objects", "rec+obj"};
    if (!only.isEmpty()) {
        only.append(QStringLiteral("bare"));
    }
    for (int round = -1; round < rounds; ++round) {
        run("bare", [&] { return std::size_t(BareCall().list(bareStub)); });
        run("records", [&] { return listRecords(client).size(); });
        run("objects", [&] { return listObjects(client).size(); });
        run("rec+obj", [&] { return listRecordsThenObjects(client).size(); });
        if (round < 0) {
            figures.clear();  // warm-up: connections, first allocations
        }
    }
    std::printf("%d items, %d interleaved rounds (ms)\n", kItemCount, rounds);
    std::printf("  %-8s %8s %8s %10s %10s\n", "", "min", "median", "min/bare", "med/bare");
    const Figures& floor = figures["bare"];
    for (const char* name : names) {
        if (!figures.contains(name)) {
            continue;
        }
        const Figures& f = figures[name];
        std::printf("  %-8s %8.1f %8.1f %10.2f %10.2f\n", name, f.min(), f.median(),
                    f.min() / floor.min(), f.median() / floor.median());
    }
}

double statusMiB(const char* field) {
    QFile status(QStringLiteral("/proc/self/status"));
    status.open(QIODevice::ReadOnly);
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field)) {
            return line.mid(qstrlen(field)).trimmed().split(' ').first().toDouble() / 1024.0;
        }
    }
    return 0;
}

double rssMiB() {
    return statusMiB("VmRSS:");
}

double peakMiB() {
    return statusMiB("VmHWM:");
}

// The next peakMiB() counts from the RSS of now.
void resetPeak() {
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (!clear.open(QIODevice::WriteOnly) || clear.write("5") != 1) {
        std::fprintf(stderr, "cannot reset the peak RSS\n");
        std::exit(1);
    }
}

double heapInUseMiB() {
    return double(mallinfo2().uordblks) / (1024.0 * 1024.0);
}

template <typename Result>
int measureMemory(int port, double answerMiB, const char* mode,
                  Result (*list)(const std::shared_ptr<QuovexClient>&)) {
    const auto client = std::make_shared<QuovexClient>("127.0.0.1", port, false);
    // Connected, with the machinery of one call in place.
    finish(client->getProjects());
    const double baseline = rssMiB();
    std::printf("%s, fresh process: answer %.2f MiB, baseline RSS %.1f MiB\n", mode, answerMiB,
                baseline);

    double highest = 0;
    double first = 0;
    for (int listing = 1; listing <= 10; ++listing) {
        resetPeak();
        std::optional<Result> result = list(client);
        const double peak = peakMiB() - baseline;
        highest = std::max(highest, peak);
        if (listing == 1) {
            first = peak;
            std::printf(
                "  listing 1: peak +%.1f MiB (%.2fx the answer), held +%.1f MiB "
                "(heap in use %.1f MiB)\n",
                peak, peak / answerMiB, rssMiB() - baseline, heapInUseMiB());
        } else {
            std::printf("  listing %d: peak +%.1f MiB\n", listing, peak);
        }
        result.reset();
        if (listing == 1) {
            const struct mallinfo2 heap = mallinfo2();
            std::printf("  dropped: RSS +%.1f MiB; heap in use %.1f MiB, free in arenas %.1f MiB\n",
                        rssMiB() - baseline, double(heap.uordblks) / (1024.0 * 1024.0),
                        double(heap.fordblks) / (1024.0 * 1024.0));
        }
    }
    std::printf("  ten in a row: highest peak +%.1f MiB, first +%.1f MiB; after: RSS %+.1f MiB\n",
                highest, first, rssMiB() - baseline);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // --memory <port> <answer bytes> <mode>
    if (args.size() == 5 && args[1] == QLatin1String("--memory")) {
        const int port = args[2].toInt();
        const double answerMiB = args[3].toDouble() / (1024.0 * 1024.0);
        if (args[4] == QLatin1String("records")) {
            return measureMemory(port, answerMiB, "records", listRecords);
        }
        if (args[4] == QLatin1String("wire")) {
            return measureMemory(port, answerMiB, "wire", receiveOnly);
        }
        if (args[4] == QLatin1String("rec+obj")) {
            return measureMemory(port, answerMiB, "rec+obj", listRecordsThenObjects);
        }
        return measureMemory(port, answerMiB, "objects", listObjects);
    }

    const int rounds = args.size() > 1 ? args[1].toInt() : 20;
    const std::string answer = quovex::bench::sampleListing(kItemCount).SerializeAsString();
    quovex::test::FakeAssetService service;
    service.setRawResponse<quovex::ItemSearchRequest>(answer);
    const QStringList only = args.mid(2);
    if (rounds > 0) {
        timeListings(service.port(), rounds, only);
    }
    std::fflush(stdout);
    if (!only.isEmpty()) {
        return 0;
    }
    // A new process per measurement: a fresh heap, nothing of the timing runs.
    for (const char* mode : {"wire", "records", "objects", "rec+obj"}) {
        QProcess measure;
        measure.setProcessChannelMode(QProcess::ForwardedChannels);
        measure.start(QCoreApplication::applicationFilePath(),
                      {QStringLiteral("--memory"), QString::number(service.port()),
                       QString::number(answer.size()), QString::fromLatin1(mode)});
        measure.waitForFinished(-1);
    }
    return 0;
}
