#pragma once
// A slot button floating over its part: every frame it is placed at the screen position of
// its target point (through the main camera), in the units of the root canvas. The slot's name
// goes into the first text child.
#include "engine/core/object.h"
#include "engine/scene/component.h"

class IPartBuild;

class BuildPartButton : public kx::Component {
  KX_COMPONENT(BuildPartButton)
 public:
  kx::Ref<kx::SceneObject> TargetPoint;
  IPartBuild* BuilderItem() const { return builderItem_; }
  void SetBuilderItem(IPartBuild* slot);
  // Places the button now (also done every late frame).
  void Follow();

 protected:
  void OnLateFrame() override { Follow(); }

 private:
  IPartBuild* builderItem_ = nullptr;
};
