#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

#include <limits>

#include "platform/state/consumer.h"

namespace quovex::app {

// The detail pane of list mode: a resize handle, then the selected item's
// name and reference over three sections: its revisions, the information of
// what is selected (artifact, else revision, else item) and the selected
// revision's artifacts. Rows extend the list selection; references,
// locations and copyable values go to the clipboard with a confirmation.
// Each section watches only the entries of the qrefs it shows, and a
// section whose fetch failed says so and fetches again when its item or
// revision is chosen again.
class ListDetailPanel : public QWidget {
    Q_OBJECT
  public:
    explicit ListDetailPanel(platform::state::ProviderContainer& container,
                             QWidget* parent = nullptr);
    ~ListDetailPanel() override;

    // What the information section shows: its title and its rows as
    // "label: value" ("Metadata" alone for the block's label).
    QString informationTitle() const;
    QStringList informationRows() const;

    // The pane is at most `mostWidth` wide (its handle included), whatever
    // width is stored: the page leaves the list its readable width.
    void setMostWidth(int mostWidth);

  private:
    void rebuild(platform::state::WidgetRef& ref);

    platform::state::ProviderContainer& container_;
    QWidget* box_ = nullptr;
    QWidget* empty_ = nullptr;
    QWidget* content_ = nullptr;
    int mostWidth_ = std::numeric_limits<int>::max();
    platform::state::Consumer consumer_;
};

}  // namespace quovex::app
