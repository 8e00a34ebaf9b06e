#pragma once
// A gesture source: drags that start on a scene object, their per-frame screen deltas, and zooms.
#include <memory>
#include "engine/core/event.h"
#include "engine/core/maths.h"
#include "engine/core/object.h"

namespace kx {
class SceneObject;
}

class IInteractionProvider {
 public:
  IInteractionProvider() : life_(std::make_shared<kx::LifeToken>()) {}
  IInteractionProvider(const IInteractionProvider&) = delete;
  IInteractionProvider& operator=(const IInteractionProvider&) = delete;
  virtual ~IInteractionProvider() { life_->alive = false; }

  kx::Event<kx::SceneObject*> DragStart;  // the object under the finger, or null
  kx::Event<kx::Vec2> DragEnd;            // release velocity, pixels per second
  kx::Event<kx::Vec2> Drag;               // movement since the previous frame, pixels
  kx::Event<> ZoomStart;
  kx::Event<> ZoomEnd;

  std::weak_ptr<kx::LifeToken> ProviderLife() const { return life_; }

 private:
  std::shared_ptr<kx::LifeToken> life_;
};

// A provider pointer that reads as null once the provider is gone.
class ProviderRef {
 public:
  ProviderRef() = default;
  ProviderRef(std::nullptr_t) {}
  ProviderRef(IInteractionProvider* p) { Reset(p); }
  void Reset(IInteractionProvider* p = nullptr) {
    ptr_ = p;
    if (p) life_ = p->ProviderLife();
    else life_.reset();
  }
  IInteractionProvider* Get() const {
    if (!ptr_) return nullptr;
    auto l = life_.lock();
    return l && l->alive ? ptr_ : nullptr;
  }
  IInteractionProvider* operator->() const { return Get(); }
  explicit operator bool() const { return Get() != nullptr; }
  bool operator==(const ProviderRef& o) const { return Get() == o.Get(); }
  bool operator==(const IInteractionProvider* o) const { return Get() == o; }

 private:
  IInteractionProvider* ptr_ = nullptr;
  std::weak_ptr<kx::LifeToken> life_;
};
