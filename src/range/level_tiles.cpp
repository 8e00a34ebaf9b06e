/*
 * Fills the tiles of the two chooser lists. The list that makes a tile calls InitUI with the data
 * and a tap callback; the tile sets its texts and images and connects the button if it is
 * unlocked. The data pointer is read during the call and not kept, while the id, lock and star
 * values are stored for DumpState. Image, text and button references may be unset, and that
 * element is then skipped.
 */
#include "range/level_tiles.h"

#include <nlohmann/json.hpp>

#include "engine/content/component_registry.h"
#include "engine/scene/scene_object.h"
#include "engine/ui/graphic.h"
#include "engine/ui/selectable.h"

KX_REGISTER_COMPONENT(LevelGroupUITileScript);
KX_REGISTER_COMPONENT(LevelUITileScript);

namespace {
void Show(kx::SceneObject* o, bool on) {
  if (o && o->ActiveSelf() != on) o->SetActive(on);
}
}  // namespace

void LevelGroupUITileScript::VisitFields(kx::FieldVisitor& v) {
  v("lvlTxt", lvlTxt);
  v("btn", btn);
  v("lockImage", lockImage);
  v("ProOperation", ProOperation);
  v("gunImg", gunImg);
  v("artImg", artImg);
}

void LevelGroupUITileScript::InitUI(const LevelGroupUITile& t, std::function<void()> callback) {
  if (!t.lvlGroup) return;
  groupId_ = t.lvlGroup->id;
  locked_ = t.isLocked;
  // A locked group hides its name and gun image but still shows its art, darkened to 35 percent.
  if (kx::ui::Text* text = lvlTxt.Get()) text->SetText(t.isLocked ? std::string() : t.lvlGroup->groupName);
  Show(lockImage.Get(), t.isLocked);
  if (kx::ui::Image* gun = gunImg.Get()) Show(&gun->Owner(), !t.isLocked);
  Show(ProOperation.Get(), t.lvlGroup->isProOperation);
  if (kx::ui::Image* art = artImg.Get()) {
    // A group without art of its own keeps the sprite the tile already has.
    if (!t.lvlGroup->art.empty()) art->sprite = t.lvlGroup->art;
    const float shade = t.isLocked ? 0.35f : 1.0f;
    art->color = kx::Color(shade, shade, shade, 1.0f);
  }
  if (kx::ui::Button* b = btn.Get()) {
    // Removing the old listener first lets InitUI run again without one tap calling two callbacks.
    // A locked tile gets none, so tapping it does nothing.
    b->onClick.RemoveOwner(this);
    if (!t.isLocked && callback) b->onClick.Add(this, std::move(callback));
  }
}

void LevelGroupUITileScript::DumpState(nlohmann::json& state) const {
  state["groupId"] = groupId_;
  state["locked"] = locked_;
}

void LevelUITileScript::VisitFields(kx::FieldVisitor& v) {
  v("starToggle", starToggle);
  v("startRenderers0", startRenderers0);
  v("startRenderers1", startRenderers1);
  v("startRenderers2", startRenderers2);
  v("lvlTxt", lvlTxt);
  v("btn", btn);
  v("lockImage", lockImage);
  v("levelTextBack", levelTextBack);
}

void LevelUITileScript::InitUI(const LevelUITile& t, std::function<void()> callback) {
  if (!t.lvl) return;
  levelNo_ = t.lvl->levelDetails.levelNo;
  locked_ = t.isLocked;
  Show(lockImage.Get(), t.isLocked);
  Show(levelTextBack.Get(), !t.isLocked);
  if (kx::ui::Text* text = lvlTxt.Get()) text->SetText(t.isLocked ? std::string() : std::to_string(levelNo_));
  // -1 hides the stars of a locked level, whereas 0 shows three unearned ones.
  SetStar(t.isLocked ? -1 : t.star);
  if (kx::ui::Button* b = btn.Get()) {
    b->onClick.RemoveOwner(this);
    if (!t.isLocked && callback) b->onClick.Add(this, std::move(callback));
  }
}

void LevelUITileScript::SetStar(int star) {
  star_ = star;
  kx::ui::Image* images[] = {startRenderers0.Get(), startRenderers1.Get(), startRenderers2.Get()};
  for (int i = 0; i < 3; ++i) {
    if (!images[i]) continue;
    Show(&images[i]->Owner(), star >= 0);
    // Entry 0 of starToggle is the earned sprite and entry 1 the unearned one: with star 2, images
    // 0 and 1 get entry 0 and image 2 gets entry 1. With fewer than two entries the sprites stay
    // as they are.
    if (star >= 0 && starToggle.size() >= 2) images[i]->sprite = starToggle[i < star ? 0 : 1];
  }
}

void LevelUITileScript::DumpState(nlohmann::json& state) const {
  state["levelNo"] = levelNo_;
  state["locked"] = locked_;
  state["star"] = star_;
}
