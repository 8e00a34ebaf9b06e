/*
 * Shows one item of a slot and reports taps on it. SetTile stores the slot and index, and Refresh
 * looks the item up again and redraws the picture, name and lock badges; it must be called again
 * when the item's lock state changes. SetIsActive, called by the owning list, sets both the frame
 * colour and which of the two events a tap raises.
 */
#include "ui/workshop/build_part_tile_ui.h"

#include <algorithm>

#include "builder/itemable_part_builder.h"
#include "engine/content/component_registry.h"
#include "engine/scene/scene_object.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/selectable.h"
#include "storage/global_handler.h"

KX_REGISTER_COMPONENT(BuildPartTileUI);

void BuildPartTileUI::VisitFields(kx::FieldVisitor& v) {
  v("iconImage", iconImage);
  v("frameImage", frameImage);
  v("lockGo", lockGo);
  v("nameTxt", nameTxt);
  v("_LockedWithVideo", _LockedWithVideo);
  v("_videoCountTxt", _videoCountTxt);
}

void BuildPartTileUI::OnCreate() {
  if (auto* b = Owner().GetComponent<kx::ui::Button>())
    b->onClick.Add(this, [this] {
      // isActive_ is read at the time of the tap, so one listener serves the tile as it moves in
      // and out of the centre.
      if (isActive_) Clicked.Raise(this);
      else ClickedForNavigation.Raise(this);
    });
}

kx::ui::RectTransform* BuildPartTileUI::Rect() const { return Owner().GetComponent<kx::ui::RectTransform>(); }

void BuildPartTileUI::SetTile(ItemablePartBuilder* slot, int index) {
  slot_.Reset(slot);
  index_ = index;
  Refresh();
}

IBuildItem* BuildPartTileUI::Tile() const {
  ItemablePartBuilder* slot = slot_.Get();
  return slot ? slot->GetItem(index_) : nullptr;
}

void BuildPartTileUI::Refresh() {
  IBuildItem* item = Tile();
  // Without a slot or item the tile keeps what it showed before.
  if (!item) return;
  // An item without a picture shows its name alone, not an empty grey square.
  if (kx::ui::Image* i = iconImage.Get()) {
    i->sprite = item->Icon();
    i->SetVisible(!i->sprite.empty());
  }
  if (kx::ui::Text* t = nameTxt.Get()) t->SetText(item->Name());
  bool locked = item->Locked();
  LockDetails d = item->GetLockDetails();
  if (kx::SceneObject* o = lockGo.Get()) o->SetActive(locked);
  bool video = locked && d.hasVideoUnLock;
  if (kx::SceneObject* o = _LockedWithVideo.Get()) o->SetActive(video);
  if (kx::ui::Text* t = _videoCountTxt.Get()) {
    // With 3 videos required and 1 watched the text is 2. With 3 watched the difference is 0, but
    // an item that is still locked shows at least 1.
    int needed = std::max(0, d.unLockVideoCount - GlobalHandler::WatchedVideoCountForItem(*item));
    t->SetText(std::to_string(std::max(needed, 1)));
  }
}

void BuildPartTileUI::SetIsActive(bool active) {
  isActive_ = active;
  if (kx::ui::Image* f = frameImage.Get())
    f->color = active ? kx::Color(0.96f, 0.64f, 0.18f, 1.0f) : kx::Color(0.22f, 0.25f, 0.3f, 1.0f);
}
