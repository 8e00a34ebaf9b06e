#pragma once
// A slot button floating over its part: every frame it is placed at the screen position of
// its target point (through the main camera), in the units of the root canvas. The slot's name
// goes into the first text child.
#include "engine/content/fields.h"
#include "engine/core/object.h"
#include "engine/scene/component.h"

class IPartBuild;
namespace kx::ui {
class RectTransform;
}

class BuildPartButton : public kx::Component {
  KX_COMPONENT(BuildPartButton)
 public:
  kx::Ref<kx::SceneObject> TargetPoint;
  // The name label, below the button unless flipped above it (to clear a neighbour's label).
  kx::Ref<kx::ui::RectTransform> _label;
  IPartBuild* BuilderItem() const { return builderItem_; }
  void SetBuilderItem(IPartBuild* slot);
  // Places the button now (also done every late frame).
  void Follow();
  void SetLabelAbove(bool above);
  bool LabelAbove() const { return labelAbove_; }
  void VisitFields(kx::FieldVisitor& v) override;

 protected:
  void OnLateFrame() override { Follow(); }

 private:
  IPartBuild* builderItem_ = nullptr;
  bool labelAbove_ = false;
};
