/*
 * Recomputes the element's position on enabling and on every banner update while enabled.
 */
#include "ui/workshop/banner_inset.h"

#include "ads/ads_manager.h"
#include "engine/content/component_registry.h"
#include "engine/scene/scene_object.h"
#include "engine/ui/rect_transform.h"

void BannerInset::Apply() {
  auto* rt = Owner().GetComponent<kx::ui::RectTransform>();
  if (!rt) return;
  // Each shift starts from this first position rather than the current one, so repeated calls
  // never add up.
  if (!known_) {
    authored_ = rt->AnchoredPosition();
    known_ = true;
  }
  AdsManager* ads = AdsManager::Instance();
  bool banner = ads && ads->IsBannerShowing();
  rt->SetAnchoredPosition(authored_ - kx::Vec2(0.0f, banner ? _inset : 0.0f));
}

void BannerInset::OnEnable() {
  AdsManager::OnBannerShowUpdate.Add(this, [this] { Apply(); });
  Apply();
}

// Updates missed while disabled are caught up by the Apply in OnEnable.
void BannerInset::OnDisable() { AdsManager::OnBannerShowUpdate.RemoveOwner(this); }

KX_REGISTER_COMPONENT(BannerInset);
