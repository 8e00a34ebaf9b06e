/*
 * Stands between the unlock code and the pop-up and ads: while enabled it is registered with
 * ItemPurchaseHandler as both confirmation and video source. A question goes to the pop-up
 * together with the caller's answer, and a video request goes to AdsManager, whose bool becomes a
 * RewardedVideoResult.
 */
#include "ui/workshop/workshop_unlock_flow.h"

#include <nlohmann/json.hpp>

#include "ads/ads_manager.h"
#include "core/pop_up_panel.h"
#include "engine/content/component_registry.h"
#include "engine/core/log.h"

KX_REGISTER_COMPONENT(WorkshopUnlockFlow);

void WorkshopUnlockFlow::VisitFields(kx::FieldVisitor& v) { v("_popUpPanel", _popUpPanel); }

void WorkshopUnlockFlow::DumpState(nlohmann::json& state) const { state["videosRequested"] = videosRequested_; }

void WorkshopUnlockFlow::OnEnable() {
  ItemPurchaseHandler::SetConfirmation(this);
  ItemPurchaseHandler::SetVideoSource(this);
}

void WorkshopUnlockFlow::OnDisable() {
  ItemPurchaseHandler::SetConfirmation(nullptr);
  ItemPurchaseHandler::SetVideoSource(nullptr);
}

void WorkshopUnlockFlow::Confirm(const IItem&, std::function<void(bool)> answer) {
  PopUpPanel* popUp = _popUpPanel.Get();
  if (!popUp) {
    kx::Log::Error("Something Wrong: the workshop has no pop-up panel");
    return;
  }
  if (popUp->Blocking()) return;
  popUp->ShowAsConfirmation(kLockedTitle, kLockedMessage, std::move(answer));
}

void WorkshopUnlockFlow::ShowNoAds() {
  PopUpPanel* popUp = _popUpPanel.Get();
  if (!popUp || popUp->Blocking()) return;
  popUp->ShowAsInfo(kNoAdsTitle, kNoAdsMessage, {});
}

bool WorkshopUnlockFlow::IsAvailable() const { return AdsManager::IsAdsAvaliable(AdsManager::VideoType::Rewarded); }

void WorkshopUnlockFlow::ShowRewardedVideo(std::function<void(RewardedVideoResult)> answer) {
  // Counts requests, including those answered with NoAds.
  ++videosRequested_;
  if (!IsAvailable()) {
    answer(RewardedVideoResult::NoAds);
    return;
  }
  // The answer may run twice: a primary video watched to its end reports true and then false at
  // the close, which arrives here as Watched and then Failed.
  AdsManager::ShowAds(AdsManager::VideoType::Rewarded,
                      [answer](bool earned) { answer(earned ? RewardedVideoResult::Watched : RewardedVideoResult::Failed); });
}
