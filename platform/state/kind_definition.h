#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <typeinfo>
#include <utility>

#include "platform/state/provider_base.h"

namespace quovex::platform::state {

class Ref;

namespace detail {

// A definition whose element type is E and whose create function gives R.
template <class E, class R>
class KindDefinition : public Definition {
  public:
    using Result = R;
    using Create = std::function<R(Ref&)>;

    KindDefinition(Create create, QString name)
        : create_(std::move(create)), name_(std::move(name)) {}

    std::shared_ptr<ElementBase> makeElement(ProviderContainer& container) const override {
        return std::make_shared<E>(
            container, std::static_pointer_cast<const typename E::Definition>(shared_from_this()));
    }
    QString name() const override { return name_; }

    // Runs the create function (a family member adds its argument).
    virtual R invoke(Ref& ref) const { return create_(ref); }

  protected:
    KindDefinition() = default;

  private:
    Create create_;
    QString name_;
};

template <class T>
QString defaultName(const char* kind) {
    return QStringLiteral("%1<%2>").arg(QString::fromLatin1(kind),
                                        demangledTypeName(typeid(T).name()));
}

}  // namespace detail

}  // namespace quovex::platform::state
