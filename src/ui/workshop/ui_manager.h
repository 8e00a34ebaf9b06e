#pragma once
// The workshop user interface root. This first form initialises at once.
#include "engine/core/object.h"
#include "engine/scene/component.h"

class IBuilder;

namespace Build {

class UIManager : public kx::Component {
  KX_COMPONENT_NAMED(UIManager, "Build::UIManager")
 public:
  static UIManager* Instance() { return instance_.Get(); }
  void Init(IBuilder* builder);
  bool Initialized() const { return initialized_; }
  IBuilder* Builder() const { return builder_; }

 protected:
  void OnCreate() override { instance_.Reset(this); }

 private:
  static inline kx::Ref<UIManager> instance_;
  IBuilder* builder_ = nullptr;
  bool initialized_ = false;
};

}  // namespace Build
