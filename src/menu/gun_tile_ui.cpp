/*
 * Shows one catalogue gun as a tile, first as an icon and then as a live 3D preview. Setting the
 * record stores its id and instantiates the preview far out of view; OnFrame waits for the gun to
 * initialise, measures it once and hides the icon. Only after that does PlacePreview have an
 * effect, refitting the gun to the tile's screen rectangle on each call. The preview is not a
 * child of the tile, so the tile must move it away when inactive and destroy it itself.
 */
#include "menu/gun_tile_ui.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "engine/camera/camera.h"
#include "engine/content/component_registry.h"
#include "engine/core/log.h"
#include "engine/render/mesh.h"
#include "engine/render/renderers.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/world.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/ui_system.h"
#include "gun/gun.h"
#include "storage/items.h"
#include "storage/resource_manager.h"

KX_REGISTER_COMPONENT(GunTileUI);

void GunTileUI::VisitFields(kx::FieldVisitor& v) {
  v("_spRenderer", _spRenderer);
  v("_nameTxt", _nameTxt);
  v("_lockGo", _lockGo);
  v("_previewArea", _previewArea);
  v("_fill", _fill);
}

// Looks the record up by id on each call instead of keeping a pointer, so a gun that has left the
// catalogue gives null.
IGunDetails* GunTileUI::GunDetails() const {
  if (gunId_.empty() || !ResourceManager::Initialized()) return nullptr;
  for (IGunDetails* g : ResourceManager::Guns())
    if (g->Id() == gunId_) return g;
  return nullptr;
}

::Gun* GunTileUI::Gun() const {
  kx::SceneObject* o = preview_.Get();
  return o ? o->GetComponent<::Gun>() : nullptr;
}

bool GunTileUI::Active() const { return Owner().ActiveSelf(); }

// Measuring follows in OnFrame, so PlacePreview can still ignore a preview that is already ready.
bool GunTileUI::PreviewReady() const {
  ::Gun* g = Gun();
  return g && g->Initialized();
}

void GunTileUI::SetGunDetails(const IGunDetails* details) {
  gunId_ = details ? details->Id() : std::string();
  scale_ = details ? details->SelectionScale() : 1.0f;
  if (kx::ui::Text* t = _nameTxt.Get()) t->SetText(details ? details->Name() : std::string());
  if (kx::ui::Image* img = _spRenderer.Get()) {
    std::string icon = details ? details->Icon() : std::string();
    // A record without an icon leaves the image's present sprite in place.
    if (!icon.empty()) img->sprite = icon;
    img->Owner().SetActive(true);
  }
  Refresh();
}

// Can be called repeatedly: it does nothing once a preview exists, and tries again if the template
// was null before.
void GunTileUI::Refresh() {
  if (preview_) return;
  IGunDetails* details = GunDetails();
  kx::SceneObject* tmpl = details ? details->SelectionTemplate() : nullptr;
  if (tmpl) InstantiateAndSetGun(*tmpl, details->SelectionScale());
}

void GunTileUI::InstantiateAndSetGun(const kx::SceneObject& gunTemplate, float scale) {
  kx::World& world = GetWorld();
  kx::SceneObject* made = world.Instantiate(gunTemplate, kx::Vec3(kParkingDistance), kx::maths::Identity());
  ::Gun* gun = made ? made->GetComponent<::Gun>() : nullptr;
  if (!gun) {
    kx::Log::Error("Gun selection: the preview of '" + gunId_ + "' has no Gun component");
    // The failed copy is destroyed and preview_ stays empty, so a later Refresh may try again.
    if (made) world.Destroy(made);
    return;
  }
  // Zero or a negative scale falls back to 1, which avoids a collapsed or mirrored gun.
  scale_ = scale > 0.0f ? scale : 1.0f;
  made->SetName("Gun_" + gunId_);
  made->GetTransform().SetLocalScale(kx::Vec3(scale_));
  preview_.Reset(made);
  measured_ = false;
  // Preview mode is set before Init so that initialisation already runs with it.
  gun->SetPreviewMode(true);
  gun->Init();
}

void GunTileUI::SetLocked(bool value) {
  locked = value;
  if (kx::SceneObject* lock = _lockGo.Get(); lock && lock->ActiveSelf() != value) lock->SetActive(value);
}

void GunTileUI::OnPointerClick(const kx::ui::PointerEvent& e) {
  // A finger that travelled is a swipe of the list, even when the list did not take it.
  float threshold = GetWorld().System<kx::ui::UiSystem>().dragThreshold;
  // Travel equal to the threshold is already a swipe: with a threshold of 10, a distance of 9 is a
  // tap and 10 is not.
  if (glm::length(e.position - e.pressPosition) >= threshold) return;
  Clicked.Raise(this);
}

void GunTileUI::OnFrame() {
  ::Gun* gun = Gun();
  // The measured_ test makes the steps below run once per preview.
  if (!gun || measured_ || !gun->Initialized()) return;
  // The preview only shows; nothing on it reacts to touches.
  gun->SetInteraction(false);
  MeasurePreview();
  if (kx::ui::Image* img = _spRenderer.Get()) img->Owner().SetActive(false);
}

void GunTileUI::MeasurePreview() {
  kx::SceneObject* root = preview_.Get();
  if (!root) return;
  kx::Transform& rt = root->GetTransform();
  // Starts inverted so the first corner replaces both ends; if no renderer is found, lo stays
  // above hi and the unit cube below is used.
  kx::Vec3 lo(std::numeric_limits<float>::max()), hi(std::numeric_limits<float>::lowest());
  for (kx::MeshRenderer* r : root->GetComponentsInChildren<kx::MeshRenderer>()) {
    const kx::Mesh& mesh = r->GetMesh();
    kx::Transform& t = r->Owner().GetTransform();
    // All eight corners are needed because a rotated child can turn any of them into an extreme.
    // Each bit picks an axis: corner 5 (binary 101) takes max x, min y and max z.
    for (int corner = 0; corner < 8; ++corner) {
      kx::Vec3 p((corner & 1) ? mesh.boundsMax.x : mesh.boundsMin.x, (corner & 2) ? mesh.boundsMax.y : mesh.boundsMin.y,
                 (corner & 4) ? mesh.boundsMax.z : mesh.boundsMin.z);
      kx::Vec3 local = rt.InverseTransformPoint(t.TransformPoint(p));
      lo = glm::min(lo, local);
      hi = glm::max(hi, local);
    }
  }
  if (lo.x > hi.x) {
    lo = kx::Vec3(-0.5f);
    hi = kx::Vec3(0.5f);
  }
  // InverseTransformPoint undoes the root's scale, so these are at scale 1.
  boundsCentre_ = (lo + hi) * 0.5f;
  // The floor keeps PlacePreview from dividing by zero for a flat or empty mesh.
  boundsSize_ = glm::max(hi - lo, kx::Vec3(1e-3f));
  measured_ = true;
}

void GunTileUI::PlacePreview(kx::Camera& camera, float emphasis, float yaw) {
  kx::SceneObject* root = preview_.Get();
  if (!root || !measured_) return;
  kx::ui::RectTransform* area = _previewArea ? _previewArea.Get() : kx::ui::FindRect(Owner());
  if (!area) return;
  kx::Transform& t = root->GetTransform();
  // Hiding the tile does not hide the preview, which is a separate root, so it is parked out of
  // view instead.
  if (!Owner().ActiveInHierarchy()) {
    t.SetPosition(kx::Vec3(kParkingDistance));
    return;
  }
  kx::ui::Rect r = area->WorldRect();
  // Distance from the camera to the plane z = 0, where the gun is placed: a camera at z = -10
  // gives 10.
  float depth = -camera.Owner().GetTransform().Position().z;
  kx::Vec3 a = camera.ScreenToWorldPoint(kx::Vec3(r.x, r.y, depth));
  kx::Vec3 b = camera.ScreenToWorldPoint(kx::Vec3(r.x + r.width, r.y + r.height, depth));
  kx::Vec3 centre = (a + b) * 0.5f;
  float w = std::fabs(b.x - a.x) * _fill.x, h = std::fabs(b.y - a.y) * _fill.y;
  // The tighter axis decides, so the gun keeps its proportions. An area 2 by 1 with fill 0.9 and
  // 0.8 leaves 1.8 by 0.8; a gun 1.2 by 0.4 gives ratios 1.5 and 2, so fit is 1.5. Yaw is not
  // taken into account.
  float fit = std::min(w / boundsSize_.x, h / boundsSize_.y);
  float s = fit * scale_ * emphasis;
  kx::Quat q = kx::maths::AngleAxis(yaw, kx::Vec3(0.0f, 1.0f, 0.0f));
  t.SetLocalScale(kx::Vec3(s));
  t.SetRotation(q);
  // Subtracting the scaled and rotated bounds centre makes the gun turn about its visible middle,
  // not its root's origin. With a centre of (0.5, 0, 0), s = 2 and no yaw, the root sits 1 unit
  // left of the area's centre.
  t.SetPosition(kx::Vec3(centre.x, centre.y, 0.0f) - kx::maths::Rotate(q, boundsCentre_ * s));
}

void GunTileUI::OnDestroy() {
  if (kx::SceneObject* o = preview_.Get()) GetWorld().Destroy(o);
  preview_.Reset();
}

void GunTileUI::DumpState(nlohmann::json& state) const {
  state["gunId"] = gunId_;
  state["locked"] = locked;
  state["preview"] = preview_ ? preview_->Name() : "";
  state["previewReady"] = PreviewReady();
}
