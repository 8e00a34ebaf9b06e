#pragma once
// One item tile of a part list: icon, name, lock badge and video badge with the videos still
// needed. A tap on the centred tile raises Clicked, on any other ClickedForNavigation.
#include <string>

#include "engine/content/fields.h"
#include "engine/core/event.h"
#include "engine/core/object.h"
#include "engine/scene/component.h"

class IBuildItem;
class ItemablePartBuilder;
namespace kx::ui {
class Image;
class Text;
class RectTransform;
}  // namespace kx::ui

class BuildPartTileUI : public kx::Component {
  KX_COMPONENT(BuildPartTileUI)
 public:
  kx::Event<BuildPartTileUI*> Clicked;
  kx::Event<BuildPartTileUI*> ClickedForNavigation;

  kx::Ref<kx::ui::Image> iconImage;
  kx::Ref<kx::ui::Image> frameImage;
  kx::Ref<kx::SceneObject> lockGo;
  kx::Ref<kx::ui::Text> nameTxt;
  kx::Ref<kx::SceneObject> _LockedWithVideo;
  kx::Ref<kx::ui::Text> _videoCountTxt;

  // The item is read from its slot each time, so a tile never holds a dangling item.
  void SetTile(ItemablePartBuilder* slot, int index);
  IBuildItem* Tile() const;
  int Index() const { return index_; }
  void Refresh();
  bool IsActive() const { return isActive_; }
  void SetIsActive(bool active);
  kx::ui::RectTransform* Rect() const;

  void VisitFields(kx::FieldVisitor& v) override;

 protected:
  void OnCreate() override;

 private:
  kx::Ref<ItemablePartBuilder> slot_;
  int index_ = -1;
  bool isActive_ = false;
};
