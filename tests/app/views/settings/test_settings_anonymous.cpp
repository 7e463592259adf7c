// The anonymous road through the settings dialog: a tenant typed key by key
// reaches the service, whatever order the discoveries answer in.
#include <QtTest>

#include <QComboBox>
#include <QLineEdit>
#include <QVBoxLayout>

#include "app/views/common/window_overlay.h"
#include "app/views/header/header_bar.h"
#include "app/views/settings/settings_dialog.h"
#include "platform/async/event_loop.h"
#include "tests/app/providers/service_answers.h"
#include "tests/app/providers/session_fixture.h"

using namespace quovex::app;
using namespace std::chrono_literals;
using quovex::test::waitUntil;

// Each slot builds its own SessionFixture, a window holding the HeaderBar, and the settings dialog
// over it, and closes the dialog through its WindowOverlay before the window goes out of scope.
class SettingsAnonymousTest : public QObject {
    Q_OBJECT
  private slots:
    void aTypedTenantListsItsProjects() {
        quovex::test::SessionFixture fixture;
        fixture.service.setResponse<quovex::GetProjectsRequest>(
            quovex::test::projectsNamed({"public-a", "public-b"}));
        // The same discovery body is queued for every answer; only the delays differ.
        const QByteArray record = QByteArray::fromStdString(fixture.anonymousRecord().dump());
        // Earlier prefixes answer later than the whole name.
        for (const auto delay : {450ms, 300ms, 150ms, 0ms}) {
            // Answers go out in queue order: if each keystroke starts one discovery, "d" waits 450
            // ms, "de" 300 ms, "dem" 150 ms and "demo" none.
            fixture.controlPlane.enqueue({200, record, delay});
        }
        fixture.start({firebaseEnabledProvider.overrideWithValue(false)});
        auto& container = fixture.container();
        // Waits for the settings notifier's flush before any view is built.
        quovex::test::awaitTask(container.read(settingsProvider.notifier()).flush());

        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* header = new HeaderBar(container);
        layout->addWidget(header);
        layout->addStretch(1);
        window.resize(1200, 800);
        window.show();
        // Lets the shown window lay itself out before the dialog is placed over it.
        quovex::platform::processPendingEvents();
        showSettingsDialog(container, &window);
        quovex::platform::processPendingEvents();
        auto* field = window.findChild<QLineEdit*>(QStringLiteral("tenantIdField"));
        QVERIFY(field);
        // One key per keyClicks call, with events run in between, so each prefix reaches the field
        // as its own edit.
        for (const QChar key : QStringLiteral("demo")) {
            QTest::keyClicks(field, QString(key));
            quovex::platform::processPendingEvents();
        }
        QCOMPARE(container.read(settingsProvider).anonymousTenantId(), QStringLiteral("demo"));

        // Projects have arrived once some drop-down in the header holds an item whose data is
        // "public-a"; this is given up to 10 s.
        QVERIFY(waitUntil(
            [&] {
                for (QComboBox* combo : header->findChildren<QComboBox*>()) {
                    if (combo->findData(QStringLiteral("public-a")) >= 0) {
                        return true;
                    }
                }
                return false;
            },
            10s));
        const auto calls = fixture.service.calls("GetProjects");
        QVERIFY(!calls.empty());
        // The latest listing call went out with the whole name as its tenant metadata.
        QCOMPARE(calls.back().metadataValue("x-tenant-id"), std::optional<std::string>("demo"));
        // No call went out for a prefix once the whole name was there.
        QTest::qWait(600);
        for (const auto& call : fixture.service.calls("GetProjects")) {
            QCOMPARE(call.metadataValue("x-tenant-id"), std::optional<std::string>("demo"));
        }
        WindowOverlay::of(window.findChild<SettingsDialog*>())->dismiss();
        quovex::platform::processPendingEvents();
    }

    // Metadata refuses such characters: the listing fails, the window lives on.
    void aTenantGrpcRefusesFailsTheCallCleanly_data() {
        QTest::addColumn<QString>("tenant");
        QTest::newRow("accent") << QStringLiteral("é");
        QTest::newRow("tab") << QStringLiteral("a\tb");
        QTest::newRow("line break") << QStringLiteral("a\nb");
    }

    // The tenant goes in as a single paste, and the test waits only until the control plane has
    // seen a discovery request.
    void aTenantGrpcRefusesFailsTheCallCleanly() {
        QFETCH(QString, tenant);
        quovex::test::SessionFixture fixture;
        fixture.service.setResponse<quovex::GetProjectsRequest>(
            quovex::test::projectsNamed({"public-a"}));
        fixture.start({firebaseEnabledProvider.overrideWithValue(false)});
        auto& container = fixture.container();
        quovex::test::awaitTask(container.read(settingsProvider.notifier()).flush());
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(new HeaderBar(container));
        window.resize(1000, 700);
        window.show();
        showSettingsDialog(container, &window);
        quovex::platform::processPendingEvents();
        auto* field = window.findChild<QLineEdit*>(QStringLiteral("tenantIdField"));
        field->insert(tenant);
        // textEdited is emitted by hand with the whole value, so the field's edit handler runs
        // once with it, as after a paste.
        emit field->textEdited(field->text());
        QVERIFY(waitUntil([&] { return fixture.controlPlane.requestCount() > 0; }));
        // The call is tried and ends; nothing crashes and nothing with the bad value arrives.
        QTest::qWait(500);
        quovex::platform::processPendingEvents();
        for (const auto& call : fixture.service.calls("GetProjects")) {
            // No GetProjects call may carry the refused text as its x-tenant-id.
            QVERIFY(call.metadataValue("x-tenant-id") !=
                    std::optional<std::string>(tenant.toStdString()));
        }
        // The window still being shown is what "lives on" means here.
        QVERIFY(window.isVisible());
        WindowOverlay::of(window.findChild<SettingsDialog*>())->dismiss();
        quovex::platform::processPendingEvents();
    }
};

QTEST_MAIN(SettingsAnonymousTest)
#include "test_settings_anonymous.moc"
