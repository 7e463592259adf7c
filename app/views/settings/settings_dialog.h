#pragma once

#include <QList>
#include <QPointer>

#include "app/views/common/dialog_frame.h"

class QLabel;
class QScrollArea;

namespace quovex::platform::state {
class ProviderContainer;
}

namespace quovex::app {

// The tab stops below `root` as they are read: top to bottom, each line left
// to right.
QList<QWidget*> inReadingOrder(QWidget* root);

// Opens the settings dialog over the window of `context` and returns at once;
// does nothing while one is open there.
void showSettingsDialog(platform::state::ProviderContainer& container, QWidget* context);

// The dialog: a rail of six sections at the left, the selected one at the
// right. Each section is made when selected and deleted when left.
class SettingsDialog : public DialogFrame {
    Q_OBJECT
  public:
    static constexpr int SECTION_COUNT = 6;

    explicit SettingsDialog(platform::state::ProviderContainer& container,
                            QWidget* parent = nullptr);

    int selectedIndex() const { return selectedIndex_; }
    void selectSection(int index);
    // The view of the selected section.
    QWidget* section() const { return section_; }
    static QString sectionLabel(int index);

    // 60 % of the window's width within 600..900, 80 % of its height.
    static QSize sizeFor(const QSize& window);
    QSize sizeHint() const override;

  protected:
    // Tab and Shift+Tab go through the rail, then the section's controls in
    // reading order, and round again.
    bool focusNextPrevChild(bool next) override;

  private:
    void restyle();
    // Opens section `index` from the keyboard and moves the focus to its entry.
    void stepRail(int index);
    QList<QWidget*> focusChain() const;

    platform::state::ProviderContainer& container_;
    int selectedIndex_ = 0;
    QWidget* rail_ = nullptr;
    QLabel* sectionTitle_ = nullptr;
    QScrollArea* scroller_ = nullptr;
    QPointer<QWidget> section_;
};

}  // namespace quovex::app
