#pragma once

#include <QString>

#include <cstddef>
#include <functional>
#include <memory>
#include <stdexcept>

namespace quovex::platform::state {

class ProviderContainer;

// A provider read while it was being evaluated: it would depend on itself.
class CircularDependencyError : public std::logic_error {
  public:
    explicit CircularDependencyError(const QString& providerName);
};

// A provider used through a container (or a Ref of it) that was already disposed.
class ProviderDisposedError : public std::logic_error {
  public:
    explicit ProviderDisposedError(const QString& providerName);
};

namespace detail {

class ElementBase;

// The argument of a family member, compared by value.
class FamilyArgBase {
  public:
    virtual ~FamilyArgBase() = default;
    virtual bool equals(const FamilyArgBase& other) const = 0;
    virtual std::size_t hash() const = 0;
};

// Identity of a provider: its definition, plus the argument for a family member.
struct ProviderKey {
    const void* origin = nullptr;
    std::shared_ptr<const FamilyArgBase> arg;

    bool operator==(const ProviderKey& other) const {
        if (origin != other.origin || (arg == nullptr) != (other.arg == nullptr)) {
            return false;
        }
        return !arg || arg->equals(*other.arg);
    }
};

struct ProviderKeyHash {
    std::size_t operator()(const ProviderKey& key) const {
        const std::size_t h = std::hash<const void*>{}(key.origin);
        return key.arg ? h ^ (key.arg->hash() + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2)) : h;
    }
};

// What a provider handle points at: how to make its element in a container.
class Definition : public std::enable_shared_from_this<Definition> {
  public:
    virtual ~Definition() = default;
    virtual std::shared_ptr<ElementBase> makeElement(ProviderContainer& container) const = 0;
    virtual QString name() const = 0;
};

QString demangledTypeName(const char* mangled);

}  // namespace detail

// A provider definition. Definitions are immutable global constants; copies of
// one are the same provider. Its state lives in a ProviderContainer.
class ProviderBase {
  public:
    const detail::ProviderKey& key() const { return key_; }
    QString name() const { return definition_->name(); }
    const std::shared_ptr<const detail::Definition>& definition() const { return definition_; }

  protected:
    ProviderBase(std::shared_ptr<const detail::Definition> definition, detail::ProviderKey key)
        : definition_(std::move(definition)), key_(std::move(key)) {}
    explicit ProviderBase(std::shared_ptr<const detail::Definition> definition)
        : definition_(std::move(definition)), key_{definition_.get(), nullptr} {}

  private:
    std::shared_ptr<const detail::Definition> definition_;
    detail::ProviderKey key_;
};

// Replaces a provider's definition in one container (see ProviderContainer),
// or, with `member` set, the definition of every member of a family (`key`
// then names the family without an argument).
struct Override {
    detail::ProviderKey key;
    std::shared_ptr<const detail::Definition> definition;
    std::function<std::shared_ptr<const detail::Definition>(const detail::FamilyArgBase&)> member;
};

}  // namespace quovex::platform::state
