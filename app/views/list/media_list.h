#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>

#include "app/views/list/media_list_model.h"
#include "platform/async/clock.h"
#include "platform/state/consumer.h"

class QLabel;
class QTreeView;

namespace quovex::app {

class FailureView;

// The columns a list row of `width` shows besides badge, name, kind and
// author: the two date columns above 600 px, the last column above 500 px.
struct ListColumns {
    bool dates = false;
    bool end = false;
    friend bool operator==(const ListColumns&, const ListColumns&) = default;
};
ListColumns listColumnsFor(double width);

// The least width at which the name column shows about 24 characters at the
// text size in effect; the page keeps the list this wide beside its pane.
int readableListWidth();

// The main view of list mode: the child spaces, then the items of the
// current place as 44 px rows under a column header; a click selects an
// item, a double-click opens a space, scrolling near the end at the
// project's root loads more. A new listing of the same place is merged into
// the rows, keeping the first row in view where it was; the selection is
// drawn from the list's selection at paint time. Shows the sign-in view, a
// spinner, the failure or the empty state where there are no rows, and a
// banner over the rows when the items or the spaces could not be listed.
class MediaList : public QWidget {
    Q_OBJECT
  public:
    enum class Content { signIn, loading, error, empty, rows };

    explicit MediaList(platform::state::ProviderContainer& container, QWidget* parent = nullptr);
    ~MediaList() override;

    Content content() const { return content_; }
    // The banner's text over the rows; empty when none is shown.
    QString bannerText() const;
    QTreeView* tree() const { return tree_; }
    const MediaListModel& model() const { return model_; }
    // What the rows and the header paint at the current width.
    ListColumns rowColumns() const;
    ListColumns headerColumns() const;
    QStringList headerLabels() const;
    // Where each header label, and each column of row `row`, starts, in the
    // list's coordinates; the last column has no label.
    struct ColumnStart {
        QString label;
        double x = 0;
        friend bool operator==(const ColumnStart&, const ColumnStart&) = default;
    };
    QList<ColumnStart> headerStarts() const;
    QList<ColumnStart> rowStarts(int row) const;
    // The texts row `row` paints, left to right.
    QStringList rowTexts(int row) const;

  protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void rebuild(platform::state::WidgetRef& ref);
    // `arriving`: the place's first listing, still coming in chunks.
    void applyEntries(const QList<ListViewEntry>& entries, const ListPlace& place, bool arriving);
    void showContent(Content content, const QString& errorText = {});
    // Over the rows: what could not be listed, with "Try again"; none hides it.
    void showBanner(const std::optional<QString>& title, const QString& reason = {});
    void styleScrollBar();
    void _onScroll();
    void _onClicked(const QModelIndex& index);
    void _onDoubleClicked(const QModelIndex& index);
    void _navigateToSpace(const SpaceListEntry& entry);

    platform::state::ProviderContainer& container_;
    platform::Clock& clock_;
    MediaListModel model_;
    Content content_ = Content::loading;
    QString selectedQref_;
    QStringList spacePath_;
    // The place shown has been listed whole at least once.
    bool settled_ = false;
    platform::Timer minuteTimer_;

    QWidget* header_ = nullptr;
    QTreeView* tree_ = nullptr;
    QWidget* message_ = nullptr;
    QWidget* spinner_ = nullptr;
    QLabel* messageIcon_ = nullptr;
    QLabel* messageTitle_ = nullptr;
    QLabel* messageBody_ = nullptr;
    FailureView* failure_ = nullptr;
    FailureView* banner_ = nullptr;
    std::optional<QString> bannerFailure_;
    platform::state::Consumer consumer_;
};

}  // namespace quovex::app
