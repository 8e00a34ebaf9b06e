#pragma once
// Small contracts shared across the game.
#include <functional>

namespace core {

class IInitializable {
 public:
  virtual ~IInitializable() = default;
  virtual bool Initialized() const = 0;
  virtual void Init() = 0;
};

// A separate twin of IInitializable (same members); not accepted where IInitializable is.
class IInilizable {
 public:
  virtual ~IInilizable() = default;
  virtual bool Initialized() const = 0;
  virtual void Init() = 0;
};

template <class T>
class IInitializableWith {
 public:
  virtual ~IInitializableWith() = default;
  virtual bool Initialized() const = 0;
  virtual void Init(T t) = 0;
};

class IActivable {
 public:
  virtual ~IActivable() = default;
  virtual bool Active() const = 0;
  virtual void SetActive(bool active) = 0;
};

class IResolve {
 public:
  virtual ~IResolve() = default;
  // Calls onComplete exactly once when the pending work has settled.
  virtual void Resolve(std::function<void()> onComplete) = 0;
};

}  // namespace core

// The game's names for these contracts.
using core::IActivable;
using core::IInilizable;
using core::IInitializable;
using core::IResolve;
template <class T>
using IInitializableT = core::IInitializableWith<T>;
