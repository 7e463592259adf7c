#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "app/core/utils/date_time.h"
#include "app/providers/refresh_trigger_provider.h"
#include "app/providers/search_providers.h"
#include "platform/async/fake_clock.h"
#include "platform/state/clock_provider.h"
#include "tests/support/clip_listing.h"

namespace quovex::test {

// 10:00 local time on a day without a clock change: "now" for the list tests.
// Read when needed, so that a test may choose its time zone first.
inline app::DateTime listNow() {
    return app::DateTime::local(2024, 6, 12, 10, 0);
}

// An item record of the service below the root, with the fields the list shows.
struct ListedItem {
    std::string qref;
    std::string itemName;
    std::string createdAt;
    std::string modifiedAt;
    std::string kind = "image";
    std::string author;
    std::string username;
    bool deprecated = false;
    std::vector<std::pair<std::string, std::string>> metadata;

    quovex::ItemResponse record() const {
        quovex::ItemResponse item;
        item.mutable_qref()->set_uri(qref);
        item.set_name(itemName);
        item.set_item_name(itemName);
        item.set_kind(kind);
        item.set_created_at(createdAt);
        item.set_modified_at(modifiedAt);
        item.set_author(author);
        item.set_username(username);
        item.set_deprecated(deprecated);
        for (const auto& [key, value] : metadata) {
            auto* entry = item.add_metadata();
            entry->set_key(key);
            entry->set_value(value);
        }
        return item;
    }
};

inline quovex::GetItemsResponse itemsOf(const std::vector<ListedItem>& items) {
    quovex::GetItemsResponse answer;
    for (const ListedItem& item : items) {
        *answer.add_items() = item.record();
    }
    return answer;
}

// A local time as the service may send it: ISO 8601 without offset.
inline std::string localText(const app::DateTime& time) {
    return time.toIso8601String().toStdString();
}

// The tenant's project "demo" listed in the grid (ClipListing), with a fake
// clock standing at listNow(), and the list-mode providers kept listened to.
class ListViewFixture : public ClipListing {
  public:
    ~ListViewFixture() {
        subscriptions_.clear();
        container.reset();  // before the clock it uses
    }

    void startList(std::vector<ClipTenant::ItemSpec> items = {}, bool includeDeprecated = false,
                   std::vector<platform::state::Override> overrides = {}) {
        subscriptions_.clear();
        overrides.push_back(platform::state::clockProvider.overrideWithValue(&clock));
        start(std::move(items), includeDeprecated, std::move(overrides));
    }

    // The next value of a future provider once it has settled (data, not
    // loading); the provider stays listened to for the rest of the test.
    template <class P>
    auto settled(const P& provider) {
        keepListening(provider);
        using Value = std::remove_cvref_t<decltype(*container->read(provider).valueOrNull())>;
        std::optional<Value> value;
        if (!waitUntil([&] {
                const auto now = container->read(provider);
                if (now.isLoading() || !now.hasValue() || now.hasError()) {
                    return false;
                }
                value = *now.valueOrNull();
                return true;
            })) {
            throw std::runtime_error("the provider did not settle");
        }
        return *value;
    }

    // The error text of a future provider once it has failed (and is not
    // loading); the provider stays listened to for the rest of the test.
    template <class P>
    QString failed(const P& provider) {
        keepListening(provider);
        QString text;
        if (!waitUntil([&] {
                const auto now = container->read(provider);
                if (now.isLoading() || !now.hasError()) {
                    return false;
                }
                text = now.errorText();
                return true;
            })) {
            throw std::runtime_error("the provider did not fail");
        }
        return text;
    }

    template <class P>
    void keepListening(const P& provider) {
        subscriptions_.push_back(std::make_shared<platform::state::ProviderSubscription>(
            container->listen(provider, [](const auto&, const auto&) {})));
    }

    void selectPath(const QStringList& segments) {
        container->read(app::selectedSpacePathProvider.notifier()).setState(QStringList(segments));
    }
    void setChips(const QStringList& chips) {
        container->read(app::searchChipsProvider.notifier()).setState(QStringList(chips));
    }
    void setFilters(const app::MediaFilters& filters) {
        container->read(app::mediaFiltersProvider.notifier()).setState(app::MediaFilters(filters));
    }
    void refresh() {
        container->read(app::quovexRefreshTriggerProvider.notifier()).update([](int n) {
            return n + 1;
        });
    }

    platform::FakeClock clock{
        QDateTime::fromMSecsSinceEpoch(listNow().millisecondsSinceEpoch(), Qt::UTC)};

  private:
    std::vector<std::shared_ptr<platform::state::ProviderSubscription>> subscriptions_;
};

}  // namespace quovex::test
