#pragma once
// Wires the unlock flow of the workshop's slots to the shared pop-up (confirmation and the
// "No Ads" notice) and to the advertising manager's rewarded videos. While the pop-up is
// active (its hide included) nothing new is asked: a request then is dropped.
#include "builder/item_unlock.h"
#include "engine/content/fields.h"
#include "engine/core/object.h"
#include "engine/scene/component.h"

class PopUpPanel;

class WorkshopUnlockFlow : public kx::Component, public IUnlockConfirmation, public IRewardedVideoSource {
  KX_COMPONENT(WorkshopUnlockFlow)
 public:
  static constexpr const char* kLockedTitle = "Locked";
  static constexpr const char* kLockedMessage = "Watch video ad and unlock this item?";
  static constexpr const char* kNoAdsTitle = "No Ads";
  static constexpr const char* kNoAdsMessage = "No Ads available, check your internet connection or try later";

  kx::Ref<PopUpPanel> _popUpPanel;

  void Confirm(const IItem& item, std::function<void(bool)> answer) override;
  void ShowNoAds() override;
  bool IsAvailable() const override;
  void ShowRewardedVideo(std::function<void(RewardedVideoResult)> answer) override;

  int VideosRequested() const { return videosRequested_; }
  void VisitFields(kx::FieldVisitor& v) override;
  void DumpState(nlohmann::json& state) const override;

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  int videosRequested_ = 0;
};
