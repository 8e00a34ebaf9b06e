#pragma once
// Multicast event. Listeners are called over a snapshot, so handlers may add or remove
// listeners during a raise: ones added are not called in that raise, ones removed still are,
// except those whose owner has been destroyed. Duplicates are allowed; a remove by identity
// takes the last matching entry. A listener's exception ends the raise and reaches the caller.
#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "engine/core/object.h"

namespace kx {

using ListenerId = std::uint64_t;

template <class... Args>
class Event {
 public:
  using Handler = std::function<void(Args...)>;

  // A free listener; remove it by the returned id.
  ListenerId Add(Handler handler) { return Push(std::move(handler), nullptr, {}, 0, false, {}); }

  // A listener owned by an object: never called once the owner is destroyed.
  ListenerId Add(const Object* owner, Handler handler) {
    return Push(std::move(handler), owner, {}, 0, owner != nullptr, owner ? owner->Life() : std::weak_ptr<LifeToken>{});
  }

  // A member function listener; its identity is (instance, method).
  template <class C>
  ListenerId Add(C* instance, void (C::*method)(Args...)) {
    std::array<unsigned char, kMethodBytes> bytes{};
    static_assert(sizeof(method) <= kMethodBytes, "member pointer too large");
    std::memcpy(bytes.data(), &method, sizeof(method));
    Handler h = [instance, method](Args... args) { (instance->*method)(args...); };
    if constexpr (std::is_base_of_v<Object, C>) {
      return Push(std::move(h), instance, bytes, sizeof(method), true, static_cast<const Object*>(instance)->Life());
    } else {
      return Push(std::move(h), instance, bytes, sizeof(method), false, {});
    }
  }

  bool Remove(ListenerId id) {
    for (auto it = listeners_.rbegin(); it != listeners_.rend(); ++it) {
      if ((*it)->id == id) {
        listeners_.erase(std::next(it).base());
        return true;
      }
    }
    return false;
  }

  template <class C>
  bool Remove(C* instance, void (C::*method)(Args...)) {
    std::array<unsigned char, kMethodBytes> bytes{};
    std::memcpy(bytes.data(), &method, sizeof(method));
    for (auto it = listeners_.rbegin(); it != listeners_.rend(); ++it) {
      const Listener& l = **it;
      if (l.identity == static_cast<const void*>(instance) && l.methodSize == sizeof(method) && l.method == bytes) {
        listeners_.erase(std::next(it).base());
        return true;
      }
    }
    return false;
  }

  // Removes every listener owned by this object.
  void RemoveOwner(const Object* owner) {
    std::erase_if(listeners_, [owner](const auto& l) { return l->identity == static_cast<const void*>(owner); });
  }

  void RemoveAll() { listeners_.clear(); }
  std::size_t Count() const { return listeners_.size(); }
  bool Empty() const { return listeners_.empty(); }

  void Raise(Args... args) const {
    if (listeners_.empty()) return;
    auto snapshot = listeners_;
    for (const auto& l : snapshot) {
      if (l->owned) {
        auto life = l->owner.lock();
        if (!life || !life->alive) continue;
      }
      l->handler(args...);
    }
  }
  void operator()(Args... args) const { Raise(args...); }

 private:
  static constexpr std::size_t kMethodBytes = 16;
  struct Listener {
    ListenerId id;
    Handler handler;
    const void* identity;
    std::array<unsigned char, kMethodBytes> method;
    std::size_t methodSize;
    bool owned;
    std::weak_ptr<LifeToken> owner;
  };

  ListenerId Push(Handler handler, const void* identity, std::array<unsigned char, kMethodBytes> method, std::size_t methodSize,
                  bool owned, std::weak_ptr<LifeToken> owner) {
    ListenerId id = ++nextId_;
    listeners_.push_back(std::make_shared<Listener>(
        Listener{id, std::move(handler), identity, method, methodSize, owned, std::move(owner)}));
    return id;
  }

  std::vector<std::shared_ptr<Listener>> listeners_;
  ListenerId nextId_ = 0;
};

}  // namespace kx
