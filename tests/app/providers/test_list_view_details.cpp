// The revisions, the revision details and the artifacts of the list mode's
// detail pane, over the fake asset service.
#include <QtTest>

#include <atomic>

#include "app/providers/client_provider.h"
#include "app/providers/list_view_details_providers.h"
#include "platform/async/event_loop.h"
#include "platform/log/debug_log.h"
#include "tests/app/providers/list_view_fixture.h"
#include "tests/support/await_task.h"

using namespace quovex::app;
using quovex::platform::LogCapture;
using quovex::platform::state::ProviderContainer;
using quovex::test::ClipTenant;
using quovex::test::ListViewFixture;

namespace {

// Item qref of the tenant's item shot, the key of itemRevisionsProvider throughout.
const QString kShot = QString::fromStdString(ClipTenant::itemQref("shot"));

using ClientPointer = std::shared_ptr<quovex::sdk::QuovexClient>;

// The client the test hands to the client provider; none at first.
const auto clientSlotProvider = quovex::platform::state::StateProvider<ClientPointer>(
    [](quovex::platform::state::Ref&) { return ClientPointer(); }, "clientSlotProvider");

// Qref of a numbered revision of shot. e.g. revisionOf(4) names a revision the tenant does not
// serve, but which the detail handler answers.
QString revisionOf(int number) {
    return QString::fromStdString(ClipTenant::revisionQref("shot", number));
}

// Fields left empty are sent as empty strings; the tests expect an empty or unparsable timestamp
// to yield no date.
struct ArtifactSpec {
    std::string qref;
    std::string name;
    std::string location;
    std::string createdAt;
    std::string modifiedAt;
    bool deprecated = false;
    std::vector<std::pair<std::string, std::string>> metadata;
};

// Every artifact is tied to revision 1, with author Ann and username ann; metadata entries keep
// the spec's order.
quovex::GetArtifactsResponse artifactsOf(const std::vector<ArtifactSpec>& specs) {
    quovex::GetArtifactsResponse answer;
    for (const ArtifactSpec& spec : specs) {
        quovex::ArtifactResponse* artifact = answer.add_artifacts();
        artifact->mutable_qref()->set_uri(spec.qref);
        artifact->mutable_revision_qref()->set_uri(revisionOf(1).toStdString());
        artifact->set_name(spec.name);
        artifact->set_location(spec.location);
        artifact->set_author("Ann");
        artifact->set_username("ann");
        artifact->set_created_at(spec.createdAt);
        artifact->set_modified_at(spec.modifiedAt);
        artifact->set_deprecated(spec.deprecated);
        for (const auto& [key, value] : spec.metadata) {
            auto* entry = artifact->add_metadata();
            entry->set_key(key);
            entry->set_value(value);
        }
    }
    return answer;
}

QStringList namesOf(const QList<ArtifactListEntry>& entries) {
    QStringList names;
    for (const ArtifactListEntry& entry : entries) {
        names.append(entry.name());
    }
    return names;
}

QList<int> numbersOf(const QList<RevisionListEntry>& entries) {
    QList<int> numbers;
    for (const RevisionListEntry& entry : entries) {
        numbers.append(entry.number());
    }
    return numbers;
}

}  // namespace

class TestListViewDetails : public QObject {
    Q_OBJECT

    std::unique_ptr<ListViewFixture> f_;

    // The item shot with revisions 1, 3 (deprecated) and 2, in that order.
    static std::vector<ClipTenant::ItemSpec> shot() {
        // revision()'s second argument is the artifact count: revision 1 starts with one artifact,
        // and revision(1, 2) in the refresh test gives two. Only revision 3 gets a creation time.
        ClipTenant::RevisionSpec three = ClipTenant::revision(3, 1);
        three.deprecated = true;
        three.createdAt = "2024-06-03T08:00:00.000Z";
        return {{.name = "shot",
                 .revisions = {ClipTenant::revision(1, 1), three, ClipTenant::revision(2, 2)}}};
    }
    void start() { f_->startList(shot()); }

  private slots:
    void init() { f_ = std::make_unique<ListViewFixture>(); }
    void cleanup() { f_.reset(); }

    // Served as 1, 3, 2 and listed as 3, 2, 1: highest number first, and the deprecated revision 3
    // stays. Revision 2 has no creation time, so its createdAt() is empty.
    void revisionsHighestFirstDeprecatedIncluded() {
        start();
        const QList<RevisionListEntry> revisions = f_->settled(itemRevisionsProvider(kShot));
        QCOMPARE(numbersOf(revisions), QList<int>({3, 2, 1}));
        const RevisionListEntry& three = revisions[0];
        QCOMPARE(three.qref(), revisionOf(3));
        QCOMPARE(three.tags(), QStringList({"t3"}));
        QCOMPARE(three.createdAt(), DateTime::parse(u"2024-06-03T08:00:00.000Z"));
        QVERIFY(!revisions[1].createdAt());
        // The request carries the item qref the provider was keyed with.
        QCOMPARE(QString::fromStdString(
                     f_->fake.requests<quovex::GetRevisionsRequest>().at(0).item_qref().uri()),
                 kShot);
    }

    void oneRevisionAskedForByItsQref() {
        start();
        // The handler echoes any qref it is asked for, so revision 4 is found though the tenant
        // has no such revision; every field comes from this answer.
        f_->fake.setHandler<quovex::QrefRequest>(
            [](const quovex::QrefRequest& request, quovex::RevisionResponse* out) {
                out->mutable_qref()->set_uri(request.qref().uri());
                out->mutable_item_qref()->set_uri(ClipTenant::itemQref("shot"));
                out->set_number(4);
                out->add_tags("Approved");
                out->set_author("Ann");
                out->set_username("ann");
                out->set_created_at("2024-06-04T08:00:00Z");
                auto* entry = out->add_metadata();
                entry->set_key("seed");
                entry->set_value("9");
                return grpc::Status::OK;
            });
        const std::optional<RevisionListEntry> revision =
            f_->settled(revisionDetailProvider(revisionOf(4)));
        QVERIFY(revision);
        QCOMPARE(revision->qref(), revisionOf(4));
        QCOMPARE(revision->number(), 4);
        QCOMPARE(revision->tags(), QStringList({"Approved"}));
        QCOMPARE(revision->author(), "Ann");
        QCOMPARE(revision->username(), "ann");
        QCOMPARE(revision->createdAt(), DateTime::parse(u"2024-06-04T08:00:00Z"));
        QCOMPARE(revision->metadata().value(u"seed"), QString("9"));
    }

    void artifactsStraightFromTheWire() {
        start();
        // Three artifacts: one with an unparsable qref and metadata out of key order, one
        // deprecated, and one with a garbled date.
        f_->fake.setResponse<quovex::GetArtifactsRequest>(artifactsOf({
            {.qref = "not a qref",
             .name = "b.png",
             .location = "renders/b.png",
             .createdAt = "2024-06-01T08:00:00.000Z",
             .metadata = {{"z", "last"}, {"a", "first"}}},
            {.qref = ClipTenant::artifactQref("shot", 1, "B.png"),
             .name = "B.png",
             .modifiedAt = "2024-06-02T08:00:00.000Z",
             .deprecated = true},
            {.qref = ClipTenant::artifactQref("shot", 1, "a.png"),
             .name = "a.png",
             .createdAt = "garbled"},
        }));
        const QList<ArtifactListEntry> artifacts =
            f_->settled(revisionArtifactsProvider(revisionOf(1)));
        // Code-unit order; the deprecated one and the unvalidated qref stay.
        QCOMPARE(namesOf(artifacts), QStringList({"B.png", "a.png", "b.png"}));
        // "B.png" sorts before "a.png" because 'B' (0x42) is below 'a' (0x61), and "a.png" sorts
        // before "b.png", so the first spec ends up last.
        const ArtifactListEntry& b = artifacts[2];
        QCOMPARE(b.qref(), "not a qref");
        QCOMPARE(b.location(), "renders/b.png");
        QCOMPARE(b.author(), "Ann");
        QCOMPARE(b.username(), "ann");
        QCOMPARE(b.createdAt(), DateTime::parse(u"2024-06-01T08:00:00.000Z"));
        QVERIFY(!b.modifiedAt());
        // Metadata keeps the wire order z, a rather than sorting by key.
        QCOMPARE(b.metadata().keys(), QStringList({"z", "a"}));
        // B.png sent no creation time and a.png a garbled one; both give none.
        QVERIFY(!artifacts[0].createdAt());
        QCOMPARE(artifacts[0].modifiedAt(), DateTime::parse(u"2024-06-02T08:00:00.000Z"));
        QVERIFY(!artifacts[1].createdAt());
    }

    // A failure is the provider's own, after one log line: the pane shows it
    // instead of an empty list.
    void failuresFailAfterOneLine_data() {
        // "bad revision" answers GetRevisions with a list holding the qref "bad". The row expects
        // the failure to name it, not the status's "down".
        QTest::addColumn<QString>("which");
        QTest::addColumn<QString>("logged");
        QTest::newRow("revisions") << "revisions"
                                   << "Failed to fetch revisions: ";
        QTest::newRow("revisions with a bad qref") << "bad revision"
                                                   << "Failed to fetch revisions: ";
        QTest::newRow("revision") << "revision"
                                  << "Failed to fetch revision: ";
        QTest::newRow("artifacts") << "artifacts"
                                   << "Failed to fetch artifacts: ";
    }
    void failuresFailAfterOneLine() {
        QFETCH(QString, which);
        QFETCH(QString, logged);
        start();
        // All three calls fail, so each row fails whichever provider it reads.
        f_->fake.setStatus<quovex::GetRevisionsRequest>(grpc::StatusCode::UNAVAILABLE, "down");
        f_->fake.setStatus<quovex::QrefRequest>(grpc::StatusCode::NOT_FOUND, "down");
        f_->fake.setStatus<quovex::GetArtifactsRequest>(grpc::StatusCode::UNAVAILABLE, "down");
        if (which == "bad revision") {
            quovex::GetRevisionsResponse answer;
            for (const std::string& qref : {revisionOf(1).toStdString(), std::string("bad")}) {
                auto* revision = answer.add_revisions();
                revision->mutable_qref()->set_uri(qref);
                revision->mutable_item_qref()->set_uri(kShot.toStdString());
            }
            f_->fake.setResponse<quovex::GetRevisionsRequest>(answer);
        }
        // Captured after setup, so the one line counted is the provider's: its prefix followed by
        // exactly the failure text.
        LogCapture log;
        QString failure;
        if (which == "revision") {
            failure = f_->failed(revisionDetailProvider(revisionOf(1)));
        } else if (which == "artifacts") {
            failure = f_->failed(revisionArtifactsProvider(revisionOf(1)));
        } else {
            failure = f_->failed(itemRevisionsProvider(kShot));
        }
        QVERIFY(failure.contains(which == "bad revision" ? "bad" : "down"));
        QCOMPARE(log.lines().size(), 1);
        QVERIFY2(log.lines()[0].startsWith(logged), qPrintable(log.lines()[0]));
        QCOMPARE(log.lines()[0], logged + failure);
    }

    // The failure stays like a value until it is invalidated (the pane does
    // so when its row is chosen again) or the refresh trigger changes; then
    // it is asked anew.
    void aFailureIsKeptUntilInvalidatedOrRefreshed() {
        start();
        f_->fake.setStatus<quovex::GetRevisionsRequest>(grpc::StatusCode::UNAVAILABLE, "down");
        // f_->failed returns the failure text, which is not empty here.
        QVERIFY(!f_->failed(itemRevisionsProvider(kShot)).isEmpty());
        // After pending events run, the provider still holds the error, and no second call went
        // out.
        quovex::platform::processPendingEvents();
        QVERIFY(f_->container->read(itemRevisionsProvider(kShot)).hasError());
        QCOMPARE(f_->fake.calls("GetRevisions").size(), 1u);

        // Clearing the scripted status lets the tenant's answers through. Invalidation then makes
        // the provider ask again, for two calls in all.
        f_->fake.clearScripts();
        f_->tenant.serve(shot());
        f_->container->invalidate(itemRevisionsProvider(kShot));
        QCOMPARE(numbersOf(f_->settled(itemRevisionsProvider(kShot))), QList<int>({3, 2, 1}));
        QCOMPARE(f_->fake.calls("GetRevisions").size(), 2u);

        f_->fake.setStatus<quovex::GetRevisionsRequest>(grpc::StatusCode::UNAVAILABLE, "down");
        // A refresh also asks again: the third call fails, and its failure replaces the value.
        f_->refresh();
        QVERIFY(f_->failed(itemRevisionsProvider(kShot)).contains("down"));
        QCOMPARE(f_->fake.calls("GetRevisions").size(), 3u);
    }

    // A refresh fetches again what the pane shows: a revision the service
    // lost is no longer listed, and changed artifacts and details show.
    void aRefreshFetchesRevisionsArtifactsAndDetailsAgain() {
        start();
        // Read on the service's own threads.
        auto detailNumber = std::make_shared<std::atomic<int>>(2);
        // The handler reads detailNumber on each call, so changing the number shows whether the
        // detail was fetched again.
        f_->fake.setHandler<quovex::QrefRequest>(
            [detailNumber](const quovex::QrefRequest& request, quovex::RevisionResponse* out) {
                out->mutable_qref()->set_uri(request.qref().uri());
                out->mutable_item_qref()->set_uri(ClipTenant::itemQref("shot"));
                out->set_number(*detailNumber);
                return grpc::Status::OK;
            });
        QCOMPARE(numbersOf(f_->settled(itemRevisionsProvider(kShot))), QList<int>({3, 2, 1}));
        // revision(1, 1) serves one artifact for revision 1 at first.
        QCOMPARE(f_->settled(revisionArtifactsProvider(revisionOf(1))).size(), 1);
        QCOMPARE(f_->settled(revisionDetailProvider(revisionOf(2)))->number(), 2);

        // Revision 2 is gone, revision 1 has a second artifact.
        ClipTenant::RevisionSpec three = ClipTenant::revision(3, 1);
        three.deprecated = true;
        // The new tenant drops revision 2, gives revision 1 two artifacts and keeps 3 deprecated;
        // detail answers now carry 7.
        f_->tenant.serve({{.name = "shot", .revisions = {ClipTenant::revision(1, 2), three}}});
        *detailNumber = 7;
        f_->refresh();
        // Waits until all three providers have settled on the new answers. Revision 2's detail is
        // still answered by the handler, though the list no longer has it.
        QVERIFY(quovex::test::waitUntil([&] {
            const auto revisions = f_->container->read(itemRevisionsProvider(kShot));
            const auto artifacts = f_->container->read(revisionArtifactsProvider(revisionOf(1)));
            const auto detail = f_->container->read(revisionDetailProvider(revisionOf(2)));
            return !revisions.isLoading() && revisions.hasValue() &&
                   numbersOf(*revisions.valueOrNull()) == QList<int>({3, 1}) &&
                   !artifacts.isLoading() && artifacts.hasValue() &&
                   artifacts.valueOrNull()->size() == 2 && !detail.isLoading() &&
                   detail.hasValue() && (*detail.valueOrNull())->number() == 7;
        }));
        // One fetch at start and one on refresh, for each call.
        QCOMPARE(f_->fake.calls("GetRevisions").size(), 2u);
        QCOMPARE(f_->fake.calls("GetArtifacts").size(), 2u);
    }

    void withoutAClientNothingIsListedUntilOneComes() {
        quovex::test::FakeAssetService fake;
        ClipTenant tenant(fake);
        tenant.serve({{.name = "shot", .revisions = {ClipTenant::revision(1, 2)}}});
        fake.setHandler<quovex::QrefRequest>(
            [](const quovex::QrefRequest& request, quovex::RevisionResponse* out) {
                out->mutable_qref()->set_uri(request.qref().uri());
                out->mutable_item_qref()->set_uri(ClipTenant::itemQref("shot"));
                out->set_number(1);
                return grpc::Status::OK;
            });
        // The client provider watches clientSlotProvider, so setting the slot changes the client
        // that every provider reading it sees.
        ProviderContainer container({quovexClientProvider.overrideWith(
            [](quovex::platform::state::Ref& ref) -> QCoro::Task<ClientPointer> {
                co_return ref.watch(clientSlotProvider);
            })});
        std::vector<quovex::platform::state::ProviderSubscription> subscriptions;
        // Keeps a subscription per provider so it stays alive, then waits for a value that is not
        // loading and returns it. The result stays nullopt if none came.
        const auto settled = [&](const auto& provider) {
            subscriptions.push_back(container.listen(provider, [](const auto&, const auto&) {}));
            std::optional<std::remove_cvref_t<decltype(*container.read(provider).valueOrNull())>>
                value;
            quovex::test::waitUntil([&] {
                const auto now = container.read(provider);
                if (now.hasValue() && !now.isLoading()) {
                    value = *now.valueOrNull();
                }
                return value.has_value();
            });
            return value;
        };
        // With a null client, each provider settles on its empty value: no revisions, no detail
        // and no artifacts, and the fake got no call.
        QCOMPARE(settled(itemRevisionsProvider(kShot))->size(), 0);
        QVERIFY(!settled(revisionDetailProvider(revisionOf(1)))->has_value());
        QCOMPARE(settled(revisionArtifactsProvider(revisionOf(1)))->size(), 0);
        QCOMPARE(fake.calls().size(), 0u);

        // Each one is fetched once the client is there.
        container.read(clientSlotProvider.notifier())
            .setState(std::make_shared<quovex::sdk::QuovexClient>(fake.host(), fake.port(), false));
        // The same providers now fetch: one revision, its detail with number 1, and the two
        // artifacts of revision(1, 2).
        QCOMPARE(settled(itemRevisionsProvider(kShot))->size(), 1);
        QCOMPARE((*settled(revisionDetailProvider(revisionOf(1))))->number(), 1);
        QCOMPARE(settled(revisionArtifactsProvider(revisionOf(1)))->size(), 2);
    }
};

QTEST_GUILESS_MAIN(TestListViewDetails)
#include "test_list_view_details.moc"
