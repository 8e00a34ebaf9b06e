#include "ui/workshop/ui_manager.h"

#include "engine/content/component_registry.h"

namespace Build {

void UIManager::Init(IBuilder* builder) {
  if (initialized_) return;
  builder_ = builder;
  initialized_ = true;
}

}  // namespace Build

KX_REGISTER_COMPONENT(Build::UIManager);
