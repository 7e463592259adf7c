/*
 * Maps each provider key to one element in this container, creating it on first use and mounting
 * it at once, and records creation order so destruction can dispose dependants before their
 * dependencies. Overrides are split at construction into per-key definitions and per-family member
 * factories, and definitionFor checks them in that order before the provider's own definition.
 * Invalidated elements are queued through scheduleRefresh, and one queued task on the context
 * object flushes each queued element that still has listeners. Once destruction starts, elementFor
 * throws and scheduleRefresh ignores requests.
 */
#include "platform/state/provider_container.h"

#include <cxxabi.h>

#include <cstdlib>
#include <unordered_set>

#include "platform/state/element_base.h"

namespace quovex::platform::state {

CircularDependencyError::CircularDependencyError(const QString& providerName)
    : std::logic_error(QStringLiteral("%1 was read during its own evaluation: a provider "
                                      "cannot depend on itself, directly or through others")
                           .arg(providerName)
                           .toStdString()) {}

ProviderDisposedError::ProviderDisposedError(const QString& providerName)
    : std::logic_error(QStringLiteral("%1 was used after its container was disposed")
                           .arg(providerName)
                           .toStdString()) {}

namespace detail {

// Falls back to the mangled name when demangling fails; __cxa_demangle returns malloc'd memory,
// and free is called either way since freeing a null pointer does nothing.
QString demangledTypeName(const char* mangled) {
    int status = 0;
    char* name = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    QString result = status == 0 && name ? QString::fromUtf8(name) : QString::fromUtf8(mangled);
    std::free(name);
    return result;
}

}  // namespace detail

ProviderContainer::ProviderContainer(std::vector<Override> overrides)
    : context_(std::make_unique<QObject>()) {
    // An override with a member factory goes to the family table keyed by origin alone, so its
    // definition field is ignored; a later override for the same key or origin replaces an earlier
    // one.
    for (Override& o : overrides) {
        if (o.member) {
            familyOverrides_[o.key.origin] = std::move(o.member);
        } else {
            overrides_[o.key] = std::move(o.definition);
        }
    }
}

ProviderContainer::ProviderContainer(std::initializer_list<Override> overrides)
    : ProviderContainer(std::vector<Override>(overrides)) {}

ProviderContainer::~ProviderContainer() {
    // Set first so that nothing triggered by disposal can create elements or queue refreshes.
    disposed_ = true;
    for (detail::ElementBase* element : dependantsFirst()) {
        element->dispose();
    }
    // The queue holds raw pointers into elements_, so it is emptied before the elements are
    // released.
    toRefresh_.clear();
    elements_.clear();
}

std::vector<detail::ElementBase*> ProviderContainer::dependantsFirst() const {
    // Depth first along "depends on", without recursion (chains can be long):
    // an element is placed after everything it depends on, then the order is
    // reversed.
    std::vector<detail::ElementBase*> order;
    order.reserve(creationOrder_.size());
    std::unordered_set<const detail::ElementBase*> placed;
    std::unordered_set<const detail::ElementBase*> entered;
    std::vector<std::pair<detail::ElementBase*, bool>> stack;
    // Example: A created first, A depends on B, B on C. A is expanded and B pushed, then B is
    // expanded and C pushed; C, B and A are placed in that order, and the reversal gives A, B, C.
    for (detail::ElementBase* root : creationOrder_) {
        stack.emplace_back(root, false);
        while (!stack.empty()) {
            auto [element, expanded] = stack.back();
            stack.pop_back();
            if (placed.count(element)) {
                continue;
            }
            if (expanded) {
                placed.insert(element);
                order.push_back(element);
                continue;
            }
            // An element met again while still unplaced is skipped, so a dependency cycle cannot
            // loop forever.
            if (!entered.insert(element).second) {
                continue;  // already on the path
            }
            stack.emplace_back(element, true);
            element->forEachDependency([&](detail::ElementBase& dependency) {
                if (!placed.count(&dependency) && !entered.count(&dependency)) {
                    stack.emplace_back(&dependency, false);
                }
            });
        }
    }
    return {order.rbegin(), order.rend()};
}

std::shared_ptr<const detail::Definition> ProviderContainer::definitionFor(
    const ProviderBase& provider) const {
    // An exact-key override wins over a family factory, so one member can be overridden apart from
    // the rest of its family.
    if (auto it = overrides_.find(provider.key()); it != overrides_.end()) {
        return it->second;
    }
    if (const auto& arg = provider.key().arg) {
        if (auto it = familyOverrides_.find(provider.key().origin); it != familyOverrides_.end()) {
            // The factory is called each time a member is created, with that member's argument.
            return it->second(*arg);
        }
    }
    return provider.definition();
}

detail::ElementBase& ProviderContainer::elementFor(const ProviderBase& provider) {
    if (disposed_) {
        throw ProviderDisposedError(provider.name());
    }
    auto it = elements_.find(provider.key());
    if (it != elements_.end()) {
        // An existing element that is still building means this provider was requested from inside
        // its own evaluation.
        if (it->second->isBuilding()) {
            throw CircularDependencyError(provider.name());
        }
        return *it->second;
    }
    std::shared_ptr<detail::ElementBase> element = definitionFor(provider)->makeElement(*this);
    detail::ElementBase& ref = *element;
    // Stored before mounting so lookups made during the first evaluation find this element instead
    // of making a second one.
    elements_.emplace(provider.key(), std::move(element));
    ref.mount();
    // Pushed after mounting, so dependencies created during the first evaluation come before it in
    // creationOrder_.
    creationOrder_.push_back(&ref);
    return ref;
}

void ProviderContainer::invalidate(const ProviderBase& provider) {
    // A provider never used is not created here.
    if (auto it = elements_.find(provider.key()); it != elements_.end()) {
        it->second->invalidateSelf();
    }
}

void ProviderContainer::invalidateFamily(const void* origin) {
    // Collected first because invalidation runs dispose callbacks, which may create elements and
    // rehash the map being iterated; the arg check leaves out a family key without an argument.
    std::vector<detail::ElementBase*> members;
    for (const auto& [key, element] : elements_) {
        if (key.origin == origin && key.arg) {
            members.push_back(element.get());
        }
    }
    for (detail::ElementBase* member : members) {
        member->invalidateSelf();
    }
}

void ProviderContainer::scheduleRefresh(detail::ElementBase* element) {
    if (disposed_) {
        return;
    }
    toRefresh_.push_back(element);
    // Only the first request per pass posts a task; later ones just join the queue.
    if (refreshPending_) {
        return;
    }
    refreshPending_ = true;
    // The context object is owned by the container, so Qt drops the queued call if the container
    // is destroyed first.
    QMetaObject::invokeMethod(
        context_.get(), [this] { runScheduledRefresh(); }, Qt::QueuedConnection);
}

void ProviderContainer::runScheduledRefresh() {
    // Elements invalidated during this pass join it (the loop re-reads the size).
    for (std::size_t i = 0; i < toRefresh_.size(); ++i) {
        detail::ElementBase* element = toRefresh_[i];
        // Elements with no listeners keep their recompute mark and are rebuilt by their next flush
        // instead.
        if (element->hasListeners()) {
            element->flush();
        }
    }
    toRefresh_.clear();
    // Reset only after the loop, so requests made during the pass append to it instead of posting
    // a new task.
    refreshPending_ = false;
}

}  // namespace quovex::platform::state
