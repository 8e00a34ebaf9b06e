/*
 * Maps type names to factories, so that a component can be made from a string; each use of the
 * macro defines a static object whose constructor adds one factory.
 */
#pragma once
// Component types by name, for content files. Types register themselves with
// KX_REGISTER_COMPONENT(Class) in their source file.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/scene/component.h"

namespace kx {

class ComponentRegistry {
 public:
  using Factory = std::function<std::unique_ptr<Component>()>;

  static ComponentRegistry& Global();

  template <class T>
  void Register() {
    // Registering a name again replaces its earlier factory.
    factories_[T::kTypeName] = [] { return std::unique_ptr<Component>(std::make_unique<T>()); };
  }
  void Register(const std::string& name, Factory factory) { factories_[name] = std::move(factory); }
  bool Has(const std::string& name) const { return factories_.count(name) > 0; }
  std::unique_ptr<Component> Create(const std::string& name) const;
  std::vector<std::string> Names() const;

 private:
  std::map<std::string, Factory> factories_;
};

template <class T>
struct ComponentRegistrar {
  ComponentRegistrar() { ComponentRegistry::Global().Register<T>(); }
};

}  // namespace kx

// The extra level lets __COUNTER__ expand before ## pastes it, so several registrations in one
// source file get distinct names.
#define KX_REGISTER_CONCAT2(a, b) a##b
#define KX_REGISTER_CONCAT(a, b) KX_REGISTER_CONCAT2(a, b)
#define KX_REGISTER_COMPONENT(Class) \
  static const ::kx::ComponentRegistrar<Class> KX_REGISTER_CONCAT(kxRegistrar_, __COUNTER__)
