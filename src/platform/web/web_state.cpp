/*
 * Turns the running game into one JSON object. Update has to run regularly, because it notices a
 * change of gun and ties the new gun's events to the two counters; State adds those counts to
 * values it reads from the world, the range and the menu at the moment of the call. The helpers
 * reduce objects to small arrays of coordinates. What does not exist at that moment shows up as
 * null, a default or an absent key, so a reader has to expect all three.
 */
#include "platform/web/web_state.h"

#include <string>
#include <vector>

#include "core/build_level_manager.h"
#include "engine/camera/camera.h"
#include "engine/physics/collider2d.h"
#include "engine/render/mesh.h"
#include "engine/render/renderer.h"
#include "engine/render/renderers.h"
#include "engine/scene/world.h"
#include "gun/bolt_carrier.h"
#include "gun/bullet_provider.h"
#include "gun/gun_with_magazine.h"
#include "gun/trigger.h"
#include "range/range_level_manager.h"
#include "range/range_sniper.h"
#include "menu/gun_selection_panel.h"
#include "menu/gun_selection_ui_manager.h"
#include "menu/gun_tile_ui.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/selectable.h"

namespace kx::web {

namespace {

Json Vec(Vec2 v) { return {v.x, v.y}; }

// Screen pixels (bottom-left origin) of the centre of an object's touch area.
Json ScreenOf(Camera* camera, SceneObject* object) {
  if (!camera || !object) return nullptr;
  // The object's own position is the fallback. With a collider the middle of its bounds is used
  // instead, so bounds from (1, 2) to (3, 6) give (2, 4), while z stays that of the object.
  Vec3 at = object->GetTransform().Position();
  if (auto* collider = object->GetComponent<Collider2D>()) {
    Vec2 lo, hi;
    collider->WorldBounds(lo, hi);
    at = Vec3((lo + hi) * 0.5f, at.z);
  }
  Vec3 s = camera->WorldToScreenPoint(at);
  return {s.x, s.y};
}

// Screen pixels (bottom-left origin) around the gun's drawn meshes: [x0, y0, x1, y1].
Json ScreenBounds(Camera* camera, Gun& gun) {
  if (!camera) return nullptr;
  // Starts inside out, so the first projected corner replaces both ends. If no enabled mesh is
  // found, lo stays above hi, and the check after the loop turns that into null.
  Vec2 lo(1e9f), hi(-1e9f);
  for (MeshRenderer* r : gun.Owner().GetComponentsInChildren<MeshRenderer>()) {
    if (!r->Enabled()) continue;
    const Mesh& mesh = r->GetMesh();
    Mat4 m = r->GetTransform().LocalToWorld();
    // The three bits of corner choose min or max for x, y and z: corner 5 (binary 101) takes max
    // x, min y and max z. All eight are projected because a rotated part can have its screen
    // extremes at any of them.
    for (int corner = 0; corner < 8; ++corner) {
      Vec3 local((corner & 1) ? mesh.boundsMax.x : mesh.boundsMin.x, (corner & 2) ? mesh.boundsMax.y : mesh.boundsMin.y,
                 (corner & 4) ? mesh.boundsMax.z : mesh.boundsMin.z);
      Vec3 s = camera->WorldToScreenPoint(Vec3(m * Vec4(local, 1.0f)));
      lo = glm::min(lo, Vec2(s));
      hi = glm::max(hi, Vec2(s));
    }
  }
  if (lo.x > hi.x) return nullptr;
  return {lo.x, lo.y, hi.x, hi.y};
}

// The counts come from the caller, since the gun is asked here only for its present state. Keys
// for the bolt, selector and magazine are written only if the gun has that part.
Json GunState(World& world, Gun& gun, int fired, int failed) {
  Json out = Json::object();
  out["name"] = gun.Owner().Name();
  out["fired"] = fired;
  out["failedShots"] = failed;
  out["interaction"] = gun.Interaction();
  out["inTransition"] = gun.IsInTransition();
  out["reloading"] = gun.Reloading();
  Camera* camera = Camera::Main(world);
  Json parts = Json::object();
  if (auto* bolt = gun.BoltCarrier()) {
    out["chambered"] = bolt->Loaded();
    out["bolt"] = bolt->Normalized();
    parts["boltHandle"] = ScreenOf(camera, bolt->handle.Get());
  }
  if (auto* trigger = gun.Trigger()) parts["trigger"] = ScreenOf(camera, trigger->_handle.Get());
  if (auto* selector = gun.SafetySwitch()) {
    out["safety"] = static_cast<int>(selector->CurrentSafetyMode());
    parts["selector"] = ScreenOf(camera, selector->_touchableGO.Get());
  }
  // A gun of another kind fails the cast and gets no magazine keys at all.
  if (auto* withMagazine = dynamic_cast<GunWithMagazine*>(&gun)) {
    if (MagazineHolder* holder = withMagazine->MagazineHolder()) {
      out["magazineState"] = static_cast<int>(holder->CurrentState());
      // An empty holder still reports its state but leaves out both bullet counts, so a missing
      // "bullets" differs from 0, which is a magazine with no rounds left.
      if (Magazine* magazine = holder->Magazine()) {
        out["bullets"] = magazine->CurrentBullets();
        out["maxBullets"] = magazine->MaxBullets();
      }
      parts["magazine"] = ScreenOf(camera, holder->TouchableGO());
    }
  }
  out["parts"] = std::move(parts);
  out["bounds"] = ScreenBounds(camera, gun);
  if (camera) {
    // Subtracting the projected origin removes the camera's offset. If the origin lands on (400,
    // 300) and (1, 1) on (500, 400), the result is [100, 100].
    Vec3 origin = camera->WorldToScreenPoint(Vec3(0.0f));
    Vec3 unit = camera->WorldToScreenPoint(Vec3(1.0f, 1.0f, 0.0f));
    out["pixelsPerUnit"] = {unit.x - origin.x, unit.y - origin.y};
  }
  return out;
}

// The main menu's gun list: the selection, and where the list and the open button are.
Json MenuState() {
  GunSelection::UIManager* menu = GunSelection::UIManager::Instance();
  GunSelectionPanel* list = menu ? menu->SelectionPanel() : nullptr;
  // Past this check menu is known to be set too, which the quit button lookup below relies on.
  if (!list) return nullptr;
  Json out = Json::object();
  out["initialized"] = list->Initialized();
  out["selectedIndex"] = list->SelectedIndex();
  GunTileUI* tile = list->SelectedTile();
  out["selected"] = tile ? tile->GunId() : "";
  auto* tileRect = tile ? ui::FindRect(tile->Owner()) : nullptr;
  // Centre x, centre y and width, in that order; null without a selected tile or its rectangle.
  out["tile"] = tileRect ? Json{tileRect->WorldRect().Center().x, tileRect->WorldRect().Center().y, tileRect->WorldRect().width} : Json(nullptr);
  auto* open = list->_openBtn.Get();
  // A button that is hidden, itself or through a parent, is reported as null, so the reader gets
  // no position for something that cannot be seen.
  auto* openRect = open && open->Owner().ActiveInHierarchy() ? ui::FindRect(open->Owner()) : nullptr;
  out["open"] = openRect ? Vec(openRect->WorldRect().Center()) : Json(nullptr);
  out["quitShown"] = menu->_quitBtn && menu->_quitBtn->Owner().ActiveInHierarchy();
  return out;
}

}  // namespace

void GameProbe::Update(World& world) {
  Build::LevelManager* manager = Build::LevelManager::Instance();
  ::Gun* gun = manager ? manager->Gun() : nullptr;
  // Keeps the listeners to one set per gun. Without this return each call would add another pair,
  // and one shot would be counted several times.
  if (gun == gun_.Get()) return;
  // From here on the gun has changed, perhaps to none, so both counts restart at 0 before the new
  // gun's events are hooked. The listeners hold a plain pointer to this probe, which therefore has
  // to outlive them.
  gun_ = gun;
  fired_ = 0;
  failed_ = 0;
  if (!gun) return;
  // The listeners go with the gun's events when the gun is destroyed.
  gun->Fired.Add([this] { ++fired_; });
  gun->ShootAttemptFailed.Add([this](::Gun*, const std::vector<ShootFailReason>&) { ++failed_; });
}

// The shooting range: rounds fired and left, and where its fire button is on screen.
Json RangeState(World& world) {
  range::LevelManager* level = range::LevelManager::Instance();
  if (!level) return nullptr;
  Json out = Json::object();
  out["started"] = level->Started();
  out["bulletsFired"] = level->bulletsFired;
  out["score"] = level->score;
  out["isGameOver"] = level->isGameOver;
  // The key is absent while the level has no weapon.
  if (range::SniperScript* gun = level->Weapon()) out["magazine"] = gun->currentBulletsInRound;
  if (SceneObject* fire = world.FindObject("Fire"))
    if (ui::RectTransform* rt = ui::FindRect(*fire)) out["fireButton"] = Vec(rt->WorldRect().Center());
  return out;
}

// The gun and its counts are those of the last Update, while the rest is read now. A missing
// renderer gives 0 frames drawn and an empty name, and a missing scene an empty name.
Json GameProbe::State(World& world, long frames) {
  Json out = Json::object();
  out["frames"] = frames;
  out["time"] = world.GetTime().TimeSinceStart();
  Renderer* renderer = world.FindSystem<Renderer>();
  out["framesDrawn"] = renderer ? renderer->FramesDrawn() : 0;
  out["renderer"] = renderer ? renderer->Backend().Name() : "";
  out["scene"] = world.ActiveScene() ? world.ActiveScene()->Name() : "";
  const Input& input = world.GetInput();
  out["screen"] = {input.ScreenWidth(), input.ScreenHeight()};
  Json touches = Json::array();
  for (const Touch& t : input.Touches())
    touches.push_back({{"finger", t.fingerId}, {"phase", static_cast<int>(t.phase)}, {"position", Vec(t.position)}});
  out["touches"] = std::move(touches);
  out["acceleration"] = {input.Acceleration().x, input.Acceleration().y, input.Acceleration().z};
  out["pointer"] = Vec(input.PointerPosition());
  out["gun"] = gun_ ? GunState(world, *gun_.Get(), fired_, failed_) : Json(nullptr);
  out["range"] = RangeState(world);
  out["menu"] = MenuState();
  return out;
}

}  // namespace kx::web
