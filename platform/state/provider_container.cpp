#include "platform/state/provider_container.h"

#include <cxxabi.h>

#include <cstdlib>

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
    for (Override& o : overrides) {
        overrides_[o.key] = std::move(o.definition);
    }
}

ProviderContainer::ProviderContainer(std::initializer_list<Override> overrides)
    : ProviderContainer(std::vector<Override>(overrides)) {}

ProviderContainer::~ProviderContainer() {
    disposed_ = true;
    // Dependants were created after what they depend on: dispose them first.
    for (auto it = creationOrder_.rbegin(); it != creationOrder_.rend(); ++it) {
        (*it)->dispose();
    }
    toRefresh_.clear();
    elements_.clear();
}

Ref* ProviderContainer::existingElement(const detail::ProviderKey& key) const {
    auto it = elements_.find(key);
    return it == elements_.end() ? nullptr : it->second.get();
}

Ref& ProviderContainer::elementFor(const ProviderBase& provider) {
    if (disposed_) {
        throw ProviderDisposedError(provider.name());
    }
    auto it = elements_.find(provider.key());
    if (it != elements_.end()) {
        if (it->second->isBuilding()) {
            throw CircularDependencyError(provider.name());
        }
        return *it->second;
    }
    auto overridden = overrides_.find(provider.key());
    const detail::Definition& definition =
        overridden != overrides_.end() ? *overridden->second : *provider.definition();
    std::shared_ptr<Ref> element = definition.makeElement(*this);
    Ref& ref = *element;
    elements_.emplace(provider.key(), std::move(element));
    ref.mount();
    creationOrder_.push_back(&ref);
    return ref;
}

void ProviderContainer::invalidate(const ProviderBase& provider) {
    if (Ref* element = existingElement(provider.key())) {
        element->invalidateSelf();
    }
}

void ProviderContainer::scheduleRefresh(Ref* element) {
    if (disposed_) {
        return;
    }
    toRefresh_.push_back(element);
    if (refreshPending_) {
        return;
    }
    refreshPending_ = true;
    QMetaObject::invokeMethod(
        context_.get(), [this] { runScheduledRefresh(); }, Qt::QueuedConnection);
}

void ProviderContainer::runScheduledRefresh() {
    // Elements invalidated during this pass join it (the loop re-reads the size).
    for (std::size_t i = 0; i < toRefresh_.size(); ++i) {
        Ref* element = toRefresh_[i];
        if (element->hasListeners()) {
            element->flush();
        }
    }
    toRefresh_.clear();
    refreshPending_ = false;
}

}  // namespace quovex::platform::state
