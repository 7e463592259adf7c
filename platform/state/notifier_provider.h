#pragma once

#include <memory>
#include <stdexcept>

#include "platform/state/kept_notifier.h"
#include "platform/state/kind_handle.h"
#include "platform/state/notifier_of.h"

namespace quovex::platform::state {

namespace detail {
struct NotifierAccess;

// What a notifier sees of the element that owns it.
template <class S>
class NotifierHost {
  public:
    virtual ~NotifierHost() = default;
    virtual const S& hostState() const = 0;
    virtual void hostSetState(S next) = 0;
};
}  // namespace detail

// A notifier whose initial state comes from build(), which may watch other
// providers: when they change, build() runs again on the same notifier.
//
//   class PagedItemsNotifier : public Notifier<PagedItemsState> {
//     public:
//       PagedItemsState build() override {
//           ref().listen(quovexRefreshTriggerProvider, [this](auto&, auto&) { ... });
//           return PagedItemsState{};
//       }
//   };
template <class S>
class Notifier {
  public:
    using State = S;
    Notifier() = default;
    virtual ~Notifier() = default;
    Notifier(const Notifier&) = delete;
    Notifier& operator=(const Notifier&) = delete;

    virtual S build() = 0;

  protected:
    Ref& ref() const {
        requireAttached();
        return *ref_;
    }
    // The current state; rethrows the error of a failed build.
    const S& state() const {
        requireAttached();
        return host_->hostState();
    }
    void setState(S next) {
        requireAttached();
        host_->hostSetState(std::move(next));
    }
    virtual bool updateShouldNotify(const S& previous, const S& next) const {
        return !identical(previous, next);
    }

  private:
    friend struct detail::NotifierAccess;
    void requireAttached() const {
        if (!host_) {
            throw std::logic_error("a notifier was used before its provider created it");
        }
    }
    Ref* ref_ = nullptr;
    detail::NotifierHost<S>* host_ = nullptr;
};

namespace detail {

struct NotifierAccess {
    template <class N, class H>
    static void attach(N& notifier, Ref& ref, H& host) {
        notifier.ref_ = &ref;
        notifier.host_ = &host;
    }
    template <class N, class S>
    static bool updateShouldNotify(const N& notifier, const S& previous, const S& next) {
        return notifier.updateShouldNotify(previous, next);
    }
};

template <class N, class S>
class NotifierElement : public Element<S>, private NotifierHost<S> {
  public:
    using Definition = KindDefinition<NotifierElement, std::shared_ptr<N>>;

    NotifierElement(ProviderContainer& container, std::shared_ptr<const Definition> definition)
        : Element<S>(container, definition->name()), definition_(std::move(definition)) {}

    N& notifier() { return kept_.require(*this); }
    N* currentNotifier() const { return kept_.pointer(); }

  protected:
    void create(bool) override {
        N& notifier = kept_.ensure(
            *this, [this] { return definition_->invoke(*this); },
            [this](N& made) {
                NotifierAccess::attach(static_cast<Notifier<S>&>(made), *this,
                                       static_cast<NotifierHost<S>&>(*this));
            });
        this->setState(notifier.build());
    }

    bool updateShouldNotify(const S& previous, const S& next) const override {
        return NotifierAccess::updateShouldNotify<Notifier<S>, S>(kept_.get(), previous, next);
    }

  private:
    const S& hostState() const override { return this->requireState(); }
    void hostSetState(S next) override { this->setState(std::move(next)); }

    std::shared_ptr<const Definition> definition_;
    KeptNotifier<N> kept_;
};

}  // namespace detail

// A provider of a Notifier N with state S. The notifier is made once (by
// `make`, or by N's default constructor) and rebuilt in place.
//
//   inline const auto pagedItemsProvider =
//       NotifierProvider<PagedItemsNotifier, PagedItemsState>("pagedItemsProvider");
template <class N, class S>
class NotifierProvider : public KindHandle<NotifierProvider<N, S>, detail::NotifierElement<N, S>> {
    using Element = detail::NotifierElement<N, S>;
    using Base = KindHandle<NotifierProvider<N, S>, Element>;

  public:
    using Make = std::function<std::shared_ptr<N>()>;

    explicit NotifierProvider(QString name = {})
        : NotifierProvider([] { return std::make_shared<N>(); }, std::move(name)) {}
    explicit NotifierProvider(Make make, QString name = {})
        : Base(detail::ignoringRef<N>(std::move(make)), std::move(name)) {}

    NotifierOf<Element, N> notifier() const { return NotifierOf<Element, N>(*this); }

    Override overrideWith(Make make) const {
        return Base::overrideWith(detail::ignoringRef<N>(std::move(make)));
    }

    static QString defaultName() { return detail::defaultName<N>("NotifierProvider"); }
};

}  // namespace quovex::platform::state
