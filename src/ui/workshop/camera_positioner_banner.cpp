/*
 * Sets the rig's height from the banner state on the first frame and again at each banner update
 * while enabled; a missing ads manager counts as no banner.
 */
#include "ui/workshop/camera_positioner_banner.h"

#include <nlohmann/json.hpp>

#include "ads/ads_manager.h"
#include "engine/content/component_registry.h"
#include "engine/scene/scene_object.h"

void CameraPositionerBanner::Apply() {
  AdsManager* ads = AdsManager::Instance();
  bool banner = ads && ads->IsBannerShowing();
  kx::Transform& t = Owner().GetTransform();
  t.SetLocalPosition(kx::Vec3(0.0f, banner ? _yPos : 0.0f, t.LocalPosition().z));
}

// The listener captures this and the event is static, so OnDisable has to remove it.
void CameraPositionerBanner::OnEnable() { AdsManager::OnBannerShowUpdate.Add(this, [this] { Apply(); }); }

void CameraPositionerBanner::OnDisable() { AdsManager::OnBannerShowUpdate.RemoveOwner(this); }

void CameraPositionerBanner::DumpState(nlohmann::json& state) const {
  kx::Vec3 p = Owner().GetTransform().LocalPosition();
  state["position"] = {p.x, p.y, p.z};
}

KX_REGISTER_COMPONENT(CameraPositionerBanner);
