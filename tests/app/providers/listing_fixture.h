#pragma once

#include <QString>
#include <QStringList>

#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "app/providers/paged_items_provider.h"
#include "app/providers/projects_provider.h"
#include "app/providers/selection_providers.h"
#include "tests/app/providers/service_answers.h"
#include "tests/app/providers/session_fixture.h"

namespace quovex::test {

// An item record of the service.
inline quovex::ItemResponse itemRecord(const QString& qref, const QString& kind = "image",
                                       const QString& createdAt = {}, bool deprecated = false) {
    quovex::ItemResponse item;
    item.mutable_qref()->set_uri(qref.toStdString());
    item.set_name(qref.section(u'/', -1).toStdString());
    item.set_kind(kind.toStdString());
    item.set_created_at(createdAt.toStdString());
    item.set_deprecated(deprecated);
    return item;
}

inline quovex::GetItemsResponse itemsAnswer(const std::vector<quovex::ItemResponse>& items) {
    quovex::GetItemsResponse answer;
    for (const quovex::ItemResponse& item : items) {
        *answer.add_items() = item;
    }
    return answer;
}

// `count` items of project demo in space s, created one minute apart in
// this order (so the service's order is oldest first).
inline quovex::GetItemsResponse numberedItems(int count) {
    std::vector<quovex::ItemResponse> items;
    const QDateTime start(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC);
    for (int i = 0; i < count; ++i) {
        items.push_back(itemRecord(QStringLiteral("qref://demo/s/i%1.image").arg(i), "image",
                                   start.addSecs(60 * i).toString(Qt::ISODate)));
    }
    return itemsAnswer(items);
}

// The listing over an anonymous session whose service holds the projects
// demo and other; item searches are answered per context filter, and the
// next search of a filter can be held back until release().
class ListingFixture : public SessionFixture {
  public:
    ListingFixture() {
        service.setResponse<quovex::GetProjectsRequest>(projectsNamed({"demo", "other"}));
        // Shared with the handler, which runs on the service's threads and
        // may outlive this object until the service stops.
        service.setHandler<quovex::ItemSearchRequest>(
            [script = script_](const quovex::ItemSearchRequest& request,
                               quovex::GetItemsResponse* out) {
                std::shared_future<void> gate;
                {
                    std::lock_guard lock(script->mutex);
                    const auto held = script->held.find(request.context_filter());
                    if (held != script->held.end()) {
                        gate = held->second;
                        script->held.erase(held);
                    }
                }
                if (gate.valid()) {
                    gate.wait();
                }
                std::lock_guard lock(script->mutex);
                ++script->answered;
                int& failures = script->failures[request.context_filter()];
                if (failures > 0) {
                    --failures;
                    return grpc::Status(grpc::StatusCode::UNAVAILABLE, "search failed");
                }
                const auto found = script->answers.find(request.context_filter());
                if (found != script->answers.end()) {
                    *out = found->second;
                }
                return grpc::Status::OK;
            });
    }

    ~ListingFixture() {
        release();
        watch_.close();
        projects_.close();
    }

    void answer(const QString& contextFilter, quovex::GetItemsResponse items) {
        std::lock_guard lock(script_->mutex);
        script_->answers[contextFilter.toStdString()] = std::move(items);
    }
    // The next `count` searches of the filter fail.
    void fail(const QString& contextFilter, int count) {
        std::lock_guard lock(script_->mutex);
        script_->failures[contextFilter.toStdString()] = count;
    }
    // The next search of the filter waits until release().
    void hold(const QString& contextFilter) {
        std::lock_guard lock(script_->mutex);
        script_->held[contextFilter.toStdString()] = script_->gate.get_future().share();
    }
    void release() {
        std::lock_guard lock(script_->mutex);
        if (!script_->released) {
            script_->released = true;
            script_->gate.set_value();
        }
    }
    // Searches answered so far (held ones count once released).
    int answered() {
        std::lock_guard lock(script_->mutex);
        return script_->answered;
    }

    // Starts the session and waits for the project list, as the header
    // offers projects only once they are listed.
    void startListing(std::vector<platform::state::Override> more = {},
                      bool waitForProjects = true) {
        startAnonymous(std::move(more));
        projects_ = container().listen(app::projectsProvider, [](const auto&, const auto&) {});
        waitUntil([this, waitForProjects] {
            if (!waitForProjects) {
                return true;
            }
            const auto value = container().read(app::projectsProvider);
            return value.hasValue() && !value.valueOrNull()->isEmpty();
        });
        watch_ = container().listen(
            app::pagedItemsProvider,
            [this](const auto&, const app::PagedItemsState& next) { states.push_back(next); });
    }

    app::PagedItemsNotifier& notifier() {
        return container().read(app::pagedItemsProvider.notifier());
    }
    app::PagedItemsState state() { return container().read(app::pagedItemsProvider); }

    void selectProject(const std::optional<QString>& name) {
        container().read(app::selectedProjectNameProvider.notifier()).setState(name);
    }
    // Always a new list, as the views set it.
    void selectPath(const QStringList& segments) {
        container().read(app::selectedSpacePathProvider.notifier()).setState(QStringList(segments));
    }

    // Waits until a load has ended (every load ends with hasMore false).
    app::PagedItemsState listed() {
        waitUntil([this] {
            const app::PagedItemsState now = state();
            return !now.isLoading() && !now.hasMore();
        });
        return state();
    }

    static QStringList idsOf(const app::PagedItemsState& state) {
        QStringList ids;
        for (const app::MediaItem& item : state.mediaItems()) {
            ids.append(item.id());
        }
        return ids;
    }

    // Every state published since startListing.
    std::vector<app::PagedItemsState> states;

  private:
    struct Script {
        std::mutex mutex;
        std::map<std::string, quovex::GetItemsResponse> answers;
        std::map<std::string, int> failures;
        std::map<std::string, std::shared_future<void>> held;
        std::promise<void> gate;
        bool released = false;
        int answered = 0;
    };

    std::shared_ptr<Script> script_ = std::make_shared<Script>();
    platform::state::ProviderSubscription projects_;
    platform::state::ProviderSubscription watch_;
};

}  // namespace quovex::test
