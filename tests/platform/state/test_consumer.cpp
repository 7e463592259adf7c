// The view pattern: a widget whose update routine watches providers.
#include <QtTest>

#include <QLabel>

#include "platform/state/state.h"

using namespace quovex::platform;
using namespace quovex::platform::state;

namespace {

// Counts runs of chipCountProvider. init() sets it back to 0 before every test slot, so each test
// can compare it against exact numbers.
int countEvaluations = 0;

// Starts with no project, so a fresh BreadcrumbBar shows "No project" and watches only this
// provider.
inline const auto selectedProjectNameProvider = StateProvider<std::optional<QString>>(
    [](Ref&) { return std::optional<QString>(); }, "selectedProjectNameProvider");
inline const auto searchChipsProvider =
    StateProvider<QStringList>([](Ref&) { return QStringList(); }, "searchChipsProvider");
// Derived from searchChipsProvider. It is evaluated only while something watches it, which the
// view's teardown test checks through countEvaluations.
inline const auto chipCountProvider = Provider<int>(
    [](Ref& ref) {
        ++countEvaluations;
        return static_cast<int>(ref.watch(searchChipsProvider).size());
    },
    "chipCountProvider");

inline const auto inputProvider = StateProvider<int>([](Ref&) { return 0; }, "inputProvider");
// Watching inputProvider inside the coroutine makes an input change produce a new future. The view
// test expects the value 4 * 2 = 8 from it.
inline const auto doubledProvider = FutureProvider<int>(
    [](Ref& ref) -> QCoro::Task<int> { co_return ref.watch(inputProvider) * 2; },
    "doubledProvider");
class StartNotifier : public StateNotifier<int> {
  public:
    explicit StartNotifier(int start) : StateNotifier(start) {}
};
// A fresh StartNotifier is built from the current input on each evaluation, so changing
// inputProvider installs a new notifier rather than changing the old one's state.
inline const auto startProvider = StateNotifierProvider<StartNotifier, int>(
    [](Ref& ref) { return std::make_shared<StartNotifier>(ref.watch(inputProvider)); },
    "startProvider");

// The example view: a breadcrumb line that shows the project and, once a
// project is chosen, the number of chips.
class BreadcrumbBar : public QWidget {
  public:
    // consumer_ runs refresh once while it is being constructed, so the label is filled and
    // updates() is already 1 when the constructor returns.
    explicit BreadcrumbBar(ProviderContainer& container, QWidget* parent = nullptr)
        : QWidget(parent), consumer_(this, container, [this](WidgetRef& ref) { refresh(ref); }) {}

    QString text() const { return label_->text(); }
    int updates() const { return consumer_.updateCount(); }

  private:
    // Reads every provider value afresh; keeps nothing between runs.
    void refresh(WidgetRef& ref) {
        // Which providers a run watches depends on this branch. chipCountProvider is watched only
        // when a project is set, so chip changes trigger updates only in that case.
        const std::optional<QString> project = ref.watch(selectedProjectNameProvider);
        if (!project) {
            label_->setText(QStringLiteral("No project"));
            return;
        }
        label_->setText(
            QStringLiteral("%1 (%2 chips)").arg(*project).arg(ref.watch(chipCountProvider)));
    }

    QLabel* label_ = new QLabel(this);
    Consumer consumer_;  // last: made after the label, dropped first with its subscriptions
};

// Writes go through the provider's notifier. This queues an update for any watching view rather
// than running it inside the call.
void setProject(ProviderContainer& c, const QString& name) {
    c.read(selectedProjectNameProvider.notifier()).setState(name);
}

void setChips(ProviderContainer& c, QStringList chips) {
    c.read(searchChipsProvider.notifier()).setState(std::move(chips));
}

}  // namespace

class ConsumerTest : public QObject {
    Q_OBJECT
  private slots:
    // Resets the shared counter because the providers are namespace-level and keep their
    // evaluation side effects across slots.
    void init() { countEvaluations = 0; }

    void theViewShowsTheValuesAtOnce() {
        ProviderContainer c;
        setProject(c, "demo");
        BreadcrumbBar bar(c);
        QCOMPARE(bar.text(), QStringLiteral("demo (0 chips)"));
        QCOMPARE(bar.updates(), 1);
    }

    // Three writes in one turn leave the count at 1, and a single queued update then reads the
    // last values: "b" and one chip.
    void changesInOneTurnGiveOneUpdate() {
        ProviderContainer c;
        BreadcrumbBar bar(c);
        setProject(c, "a");
        setProject(c, "b");
        setChips(c, {"x"});
        QCOMPARE(bar.updates(), 1);  // nothing runs inside the sets
        processPendingEvents();
        QCOMPARE(bar.updates(), 2);
        QCOMPARE(bar.text(), QStringLiteral("b (1 chips)"));
    }

    // Trace of the expected count: construction gives 1. Chips unwatched gives still 1. The
    // project is set, giving 2. New chips give 3. The project is cleared, giving 4. The later chip
    // change is no longer watched, so the count stays 4.
    void onlyWhatTheLastRunWatchedTriggersAnUpdate() {
        ProviderContainer c;
        BreadcrumbBar bar(c);
        setChips(c, {"x"});  // not watched while no project is chosen
        processPendingEvents();
        QCOMPARE(bar.updates(), 1);
        setProject(c, "demo");
        processPendingEvents();
        setChips(c, {"x", "y"});
        processPendingEvents();
        QCOMPARE(bar.updates(), 3);
        QCOMPARE(bar.text(), QStringLiteral("demo (2 chips)"));
        c.read(selectedProjectNameProvider.notifier()).setState(std::nullopt);
        processPendingEvents();
        setChips(c, {});
        processPendingEvents();
        QCOMPARE(bar.updates(), 4);
    }

    void destroyingTheViewDropsItsSubscriptions() {
        ProviderContainer c;
        setProject(c, "demo");
        auto* bar = new BreadcrumbBar(c);
        // Building the view evaluated chipCountProvider once, since a project is set.
        QCOMPARE(countEvaluations, 1);
        setChips(c, {"pending"});  // an update is queued...
        delete bar;                // ...and dropped with the view
        processPendingEvents();
        // With the view gone, a chip change must not evaluate chipCountProvider again. That it is
        // not evaluated shows the consumer removed its watch when destroyed.
        setChips(c, {"a", "b"});
        processPendingEvents();
        // Nobody listens to the chip count any more, so it is not rebuilt.
        QCOMPARE(countEvaluations, 1);
    }

    void watchOutsideTheUpdateRoutineIsAnError() {
        ProviderContainer c;
        QObject owner;
        Consumer consumer(&owner, c, [](WidgetRef&) {});
        // ref() is reachable here, but calling watch on it outside the update routine is expected
        // to throw std::logic_error.
        QVERIFY_THROWS_EXCEPTION(std::logic_error, consumer.ref().watch(searchChipsProvider));
    }

    // A view re-runs when a new future or a new notifier is installed, not
    // when the future completes or the notifier's state changes.
    void aViewWatchesAFutureAndANotifier() {
        ProviderContainer c;
        QObject owner;
        QList<SharedFuture<int>> futures;
        QList<int> starts;
        // Each run appends what it watched, so the lists record one entry per update run.
        Consumer consumer(&owner, c, [&](WidgetRef& ref) {
            futures << ref.watch(doubledProvider.future());
            starts << ref.watch(startProvider.notifier()).state();
        });
        // Lets the first future complete. The update count stays 1 afterwards, so completion alone
        // does not re-run the view.
        processPendingEvents();
        QCOMPARE(consumer.updateCount(), 1);
        QVERIFY(c.read(doubledProvider.future()).isReady());
        // The input change installs a new future and a new notifier. That triggers the second run,
        // which sees value 8 and start 4.
        c.read(inputProvider.notifier()).setState(4);
        processPendingEvents();
        QCOMPARE(consumer.updateCount(), 2);
        QCOMPARE(futures.size(), 2);
        QVERIFY(!(futures[0] == futures[1]));
        QCOMPARE(futures[1].value(), 8);
        QCOMPARE(starts, QList<int>({0, 4}));
    }

    void lifetimeListenersLastAsLongAsTheConsumer() {
        ProviderContainer c;
        QObject owner;
        QStringList heard;
        {
            Consumer consumer(&owner, c, [](WidgetRef&) {});
            // A listener registered through the consumer's ref is removed when the consumer is
            // destroyed. "b" is set after that and is never heard.
            consumer.ref().listen(selectedProjectNameProvider,
                                  [&](const auto&, const std::optional<QString>& next) {
                                      heard << next.value_or("none");
                                  });
            setProject(c, "a");
        }
        setProject(c, "b");
        QCOMPARE(heard, QStringList({"a"}));
    }
};

// QTEST_MAIN rather than the GUI-less variant, because BreadcrumbBar creates QWidget and QLabel
// objects, and those need a QApplication.
QTEST_MAIN(ConsumerTest)
#include "test_consumer.moc"
