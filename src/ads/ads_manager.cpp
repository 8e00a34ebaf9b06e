#include "ads/ads_manager.h"

#include <cmath>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/content/component_registry.h"
#include "engine/core/log.h"
#include "engine/ui/graphic.h"
#include "engine/ui/selectable.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/world.h"

KX_REGISTER_COMPONENT(AdsManager);

void AdsManager::VisitFields(kx::FieldVisitor& v) {
  v("placeholderSeconds", placeholderSeconds);
  v("_showingAdsPanel", _showingAdsPanel);
  v("_countdownTxt", _countdownTxt);
  v("_closeButton", _closeButton);
  v("internetReachable", internetReachable);
}

void AdsManager::DumpState(nlohmann::json& state) const {
  state["internetReachable"] = internetReachable;
  state["playing"] = Playing();
  state["rewardedShown"] = shown_;
}

bool AdsManager::IsAdsAvaliable(VideoType type) {
  AdsManager* m = Instance();
  if (!m || !m->internetReachable) return false;
  return type == VideoType::Rewarded && !m->Playing();
}

void AdsManager::ShowAds(VideoType type, std::function<void(bool)> completed) {
  if (!IsAdsAvaliable(type)) {
    if (completed) completed(false);
    return;
  }
  AdsManager* m = Instance();
  ++m->shown_;
  m->playing_ = completed ? std::move(completed) : [](bool) {};
  m->remaining_ = m->placeholderSeconds;
  if (kx::SceneObject* cover = m->_showingAdsPanel.Get()) cover->SetActive(true);
  if (kx::ui::Button* close = m->_closeButton.Get()) {
    // Closing before the countdown ends skips the video: no reward.
    close->onClick.RemoveAll();
    close->onClick.Add(m, [m] { m->ClosePlaceholder(false); });
  }
  kx::Log::Info("Rewarded placeholder playing");
}

void AdsManager::OnFrame() {
  if (!playing_) return;
  remaining_ -= GetWorld().GetTime().UnscaledDeltaTime();
  if (kx::ui::Text* t = _countdownTxt.Get())
    t->SetText(remaining_ > 0.0f ? "Reward in " + std::to_string(static_cast<int>(std::ceil(remaining_))) : "Reward earned");
  if (remaining_ <= 0.0f) ClosePlaceholder(true);
}

void AdsManager::ClosePlaceholder(bool earned) {
  if (!playing_) return;
  auto completed = std::move(playing_);
  playing_ = nullptr;
  if (kx::SceneObject* cover = _showingAdsPanel.Get()) cover->SetActive(false);
  // The real contract: the reward first, then the close.
  if (earned) completed(true);
  completed(false);
}
