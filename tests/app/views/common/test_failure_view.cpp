// The one failure view: what could not be read, why in plain text, and
// "Try again" that calls back; centred over a region or compact on a row.
#include <QtTest>

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/views/common/failure_view.h"
#include "tests/support/view_screenshot.h"

using namespace quovex::app;

// Registers the enum with the meta-type system so it can serve as a QTest data column.
Q_DECLARE_METATYPE(FailureView::Form)

namespace {

// Collects the texts of the visible labels, skipping the one whose text is "error_outline", so
// that only the message texts are compared.
QStringList shownTexts(const QWidget& view) {
    QStringList texts;
    for (const QLabel* label : view.findChildren<QLabel*>()) {
        if (label->isVisible() && label->text() != QStringLiteral("error_outline")) {
            texts.append(label->text());
        }
    }
    return texts;
}

}  // namespace

class FailureViewTest : public QObject {
    Q_OBJECT
  private slots:
    void sayingWhatFailedAndTryingAgain_data() {
        QTest::addColumn<FailureView::Form>("form");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QStringList>("shown");
        // Centred shows the title and the reason as separate texts; compact joins them into one as
        // "title: reason"; an empty reason leaves the title alone, with no colon.
        QTest::newRow("centred, a reason")
            << FailureView::Form::centred << "HTTP 500"
            << QStringList{"Could not load the projects", "HTTP 500"};
        QTest::newRow("centred, no reason")
            << FailureView::Form::centred << "" << QStringList{"Could not load the projects"};
        QTest::newRow("compact, a reason") << FailureView::Form::compact << "HTTP 500"
                                           << QStringList{"Could not load the projects: HTTP 500"};
        QTest::newRow("compact, no reason")
            << FailureView::Form::compact << "" << QStringList{"Could not load the projects"};
        // Markup stays literal text, and the newline in the reason is shown as a space.
        QTest::newRow("markup stays text")
            << FailureView::Form::centred << "<b>bold</b>\nsecond line"
            << QStringList{"Could not load the projects", "<b>bold</b> second line"};
    }
    void sayingWhatFailedAndTryingAgain() {
        QFETCH(FailureView::Form, form);
        QFETCH(QString, reason);
        QFETCH(QStringList, shown);
        int retries = 0;
        FailureView view(form, [&retries] { ++retries; });
        view.setFailure(QStringLiteral("Could not load the projects"), reason);
        // Centred gets a region-sized 600 x 400; compact gets a 700 x 40 row.
        view.resize(form == FailureView::Form::centred ? 600 : 700,
                    form == FailureView::Form::centred ? 400 : 40);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QCOMPARE(shownTexts(view), shown);
        // An empty string is contained in any string, so for the rows without a reason this check
        // always holds.
        QVERIFY(view.toolTip().contains(reason));
        QPushButton* retry = view.retryButton();
        QVERIFY(retry->isVisible());
        QCOMPARE(retry->text(), QStringLiteral("Try again"));
        // The retry button takes no keyboard focus; a mouse click still calls the callback once.
        QCOMPARE(retry->focusPolicy(), Qt::NoFocus);
        QTest::mouseClick(retry, Qt::LeftButton);
        QCOMPARE(retries, 1);
    }

    // A reason of any length shows a bounded start; the tooltip has it whole.
    void aLongReasonIsBoundedAndWholeInTheTooltip() {
        const QString reason = QString(5000, QLatin1Char('x'));
        FailureView centred(FailureView::Form::centred, {});
        centred.setFailure(QStringLiteral("Could not load the items"), reason);
        centred.resize(600, 2000);
        centred.show();
        QVERIFY(QTest::qWaitForWindowExposed(&centred));
        const QStringList texts = shownTexts(centred);
        QCOMPARE(texts.size(), 2);
        // Of the 5000 characters, the shown reason keeps 401, while the tooltip keeps the whole
        // reason.
        QCOMPARE(texts.at(1).size(), 401);
        QVERIFY(centred.toolTip().contains(reason));

        FailureView row(FailureView::Form::compact, {});
        // A single line in a 300-pixel row cannot hold the title and 5000 characters, so the
        // joined text is elided and ends in an ellipsis (U+2026).
        row.setMaxLines(1);
        row.setFailure(QStringLiteral("Could not load the spaces"), reason);
        row.resize(300, 32);
        row.show();
        QVERIFY(QTest::qWaitForWindowExposed(&row));
        const QString line = shownTexts(row).value(0);
        QVERIFY2(line.startsWith("Could not load") && line.endsWith(QChar(0x2026)),
                 qPrintable(line));
        QVERIFY(row.toolTip().contains(reason));
    }

    // Too short for every line, the centred view keeps what failed and the
    // button, and lets the reason go.
    void aShortRegionKeepsTheTitleAndTheButton() {
        FailureView view(FailureView::Form::centred, {});
        // Each of the 300 "y" becomes "word ", giving a reason of 1500 characters in 300 words
        // that wraps to many lines.
        view.setFailure(QStringLiteral("Could not load the items"),
                        QString(300, QLatin1Char('y')).replace(QLatin1Char('y'), "word "));
        // At 170 pixels high the wrapped reason does not fit, so only the title and the button
        // stay.
        view.resize(320, 170);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QCOMPARE(shownTexts(view), QStringList{"Could not load the items"});
        QVERIFY(view.retryButton()->isVisible());
        view.resize(320, 600);
        // The relayout after the resize runs through the event loop, so the check is retried until
        // the reason comes back.
        QTRY_COMPARE(shownTexts(view).size(), 2);
    }

    void looksRightInBothThemes_data() { quovex::test::addThemeRows(); }
    void looksRightInBothThemes() {
        const bool dark = quovex::test::applyRowTheme();
        QWidget page;
        // Fills with the theme's window colour, so the screenshot shows the views on the themed
        // background.
        page.setAutoFillBackground(true);
        auto* column = new QVBoxLayout(&page);
        auto* row = new FailureView(FailureView::Form::compact, {}, &page);
        row->setFailure(QStringLiteral("Error loading items"),
                        QStringLiteral("the connection was closed"));
        auto* centred = new FailureView(FailureView::Form::centred, {}, &page);
        centred->setFailure(QStringLiteral("Could not load the projects"),
                            QStringLiteral("the control plane's answer could not be read"));
        // A side column's width puts the button under the text.
        auto* column200 = new FailureView(FailureView::Form::compact, {}, &page);
        column200->setFailure(QStringLiteral("Could not read the playlists file"),
                              QStringLiteral("playlists[0].id is not a text"));
        // Two hundred pixels is narrow enough that the compact view places its button under the
        // text.
        column200->setFixedWidth(200);
        column->addWidget(row);
        column->addWidget(column200);
        // A stretch of 1 gives the centred view all the height left below the two rows.
        column->addWidget(centred, 1);
        page.resize(700, 480);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        quovex::test::saveScreenshot(&page, dark ? "failure_view_dark" : "failure_view_light");
    }
};

QTEST_MAIN(FailureViewTest)
#include "test_failure_view.moc"
