#pragma once
// Base of everything that lives in a world (scene objects and components) and the weak
// reference that reads as empty once its target is destroyed.
#include <memory>
#include <string>
#include <type_traits>

namespace kx {

struct LifeToken {
  bool alive = true;
};

class Object {
 public:
  Object() : life_(std::make_shared<LifeToken>()) {}
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;
  virtual ~Object() { life_->alive = false; }

  bool IsDestroyed() const { return !life_->alive; }
  std::weak_ptr<LifeToken> Life() const { return life_; }

 protected:
  friend class World;
  void MarkDestroyed() { life_->alive = false; }

 private:
  std::shared_ptr<LifeToken> life_;
};

// A non-owning reference that reads as empty once its target is destroyed.
template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(T* target) { Reset(target); }
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  Ref(const Ref<U>& other) {
    Reset(other.Get());
  }

  T* Get() const {
    if (!target_) return nullptr;
    auto life = life_.lock();
    return life && life->alive ? target_ : nullptr;
  }
  T* operator->() const { return Get(); }
  T& operator*() const { return *Get(); }
  explicit operator bool() const { return Get() != nullptr; }
  bool operator==(const Ref& other) const { return Get() == other.Get(); }
  bool operator==(const T* other) const { return Get() == other; }

  void Reset(T* target = nullptr) {
    target_ = target;
    if (target) {
      life_ = static_cast<const Object*>(target)->Life();
    } else {
      life_.reset();
    }
  }
  // The raw pointer as stored, whether or not the target lives; for identity only.
  T* Stored() const { return target_; }

 private:
  T* target_ = nullptr;
  std::weak_ptr<LifeToken> life_;
};

// Present and not destroyed.
inline bool Alive(const Object* object) { return object && !object->IsDestroyed(); }

}  // namespace kx
