#pragma once
// The house ad networks of a test world, and advertising started with every unit filling.
#include "ads/ads_manager.h"
#include "ads/house_ad_network.h"
#include "ads/house_ad_overlay.h"
#include "engine/ads/ad_network.h"
#include "engine/scene/world.h"

namespace adstest {

inline kx::ads::AdNetworkService& Service(kx::World& w) { return w.System<kx::ads::AdNetworkService>(); }
inline HouseAdNetwork* House(kx::World& w, bool primary = true) {
  auto& s = Service(w);
  return dynamic_cast<HouseAdNetwork*>(primary ? s.Primary() : s.Backup());
}
inline HouseAdOverlay* Overlay(kx::World& w) { return w.FindObjectOfType<HouseAdOverlay>(); }

// Starts advertising (as the splash does) with every unit of both networks filling, then steps
// until a rewarded video is loaded.
template <class StepFn>
bool StartWithRewarded(kx::World& w, StepFn step, float fill = 1.0f) {
  AdsManager* m = AdsManager::Instance();
  if (!m) return false;
  m->Init();
  if (HouseAdNetwork* p = House(w)) p->SetFillForAll(fill);
  if (HouseAdNetwork* b = House(w, false)) b->SetFillForAll(fill);
  for (int i = 0; i < 1000 && !m->IsRewardedPrimaryReady(); ++i) step();
  return m->IsRewardedPrimaryReady();
}

}  // namespace adstest
