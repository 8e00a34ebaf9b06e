/*
 * Shows the progress of a scene load and holds the player at a Continue button when it ends. A
 * load begins with Init, which resets the panel and turns it on, goes on through UpdateProgress,
 * and ends in OnFinished or OnLoadFailed. OnFinished starts the Reveal routine, which swaps the
 * bar for the button; OnLoadFailed just hides the panel. The canShowInterstitial flag is shared by
 * UpdateProgress and the Continue click, so an app-open ad shown during the load rules out an
 * interstitial after it.
 */
#include "app/loading_panel.h"

#include <cmath>

#include <nlohmann/json.hpp>

#include "ads/ads_manager.h"
#include "engine/content/component_registry.h"
#include "engine/content/content_store.h"
#include "engine/core/log.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/world.h"
#include "engine/ui/event_system.h"
#include "engine/ui/graphic.h"
#include "engine/ui/selectable.h"
#include "engine/ui/ui_system.h"

KX_REGISTER_COMPONENT(LoadingPanel);

void LoadingPanel::VisitFields(kx::FieldVisitor& v) {
  v("loadingTxt", loadingTxt);
  v("percentageTxt", percentageTxt);
  v("slider", slider);
  v("timeBetweenNextSteps", timeBetweenNextSteps);
  v("stepCount", stepCount);
  v("ContinueBtn", ContinueBtn);
  v("IconWithTextGM", IconWithTextGM);
  v("ObjsToDisable", ObjsToDisable);
  v("canShowInterstitial", canShowInterstitial);
  v("tipTxt", tipTxt);
  v("tipsFile", tipsFile);
}

void LoadingPanel::Validate(kx::ValidationReport& report) {
  if (!loadingTxt) report.Error("loadingTxt is not set");
  if (!percentageTxt) report.Error("percentageTxt is not set");
  if (!slider) report.Error("slider is not set");
  if (!ContinueBtn) report.Error("ContinueBtn is not set");
  else if (!ContinueBtn->GetComponent<kx::ui::Button>()) report.Error("ContinueBtn has no Button");
  // Written as a negated comparison so that a NaN is reported too.
  if (!(timeBetweenNextSteps > 0.0f)) report.Error("timeBetweenNextSteps must be above 0");
  if (stepCount < 0) report.Error("stepCount must not be negative");
  if (!tipsFile.empty()) {
    std::string error;
    auto doc = GetWorld().Content().ReadJson(tipsFile, &error);
    if (!doc) report.Error("tipsFile: " + error);
    else if (!doc->is_object() || !doc->contains("tips") || !(*doc)["tips"].is_array() || (*doc)["tips"].empty())
      report.Error("tipsFile: " + tipsFile + " needs a non-empty 'tips' list");
  }
}

std::string LoadingPanel::PercentText(float progress) {
  // The default rounding mode sends halves to the even neighbour.
  return std::to_string(static_cast<int>(std::nearbyint(progress * 100.0f))) + "%";
}

void LoadingPanel::OnCreate() {
  if (kx::ui::Button* b = ContinueBtn ? ContinueBtn->GetComponent<kx::ui::Button>() : nullptr)
    continueClick_ = b->onClick.Add(this, [this] { OnBtnContinueClick(); });
}

void LoadingPanel::OnEnable() {
  // Returning true marks the back key as handled. The handler exists only while the panel is
  // enabled; OnDisable removes it so that the key works again for the screens below.
  backHandler_ = GetWorld().System<kx::ui::UiSystem>().AddBackHandler(this, kx::ui::back_priority::kLoading, [] { return true; });
}

void LoadingPanel::OnDisable() {
  if (backHandler_) GetWorld().System<kx::ui::UiSystem>().RemoveBackHandler(backHandler_);
  backHandler_ = 0;
}

void LoadingPanel::SetCaption() {
  std::string caption = loadingStr_ + ".";
  // Pads with spaces so the caption keeps the same number of characters while the dots move. With
  // "Loading", stepCount 3 and step 2, the result is "Loading..." and one space.
  for (int i = 0; i < stepCount; ++i) caption += i < loadingStrStep_ ? "." : " ";
  if (kx::ui::Text* t = loadingTxt.Get()) t->SetText(caption);
}

void LoadingPanel::LoadTips() {
  // Set before the file is read, so a missing or bad file is tried and logged once rather than at
  // each load.
  tipsLoaded_ = true;
  if (tipsFile.empty()) return;
  std::string error;
  auto doc = GetWorld().Content().ReadJson(tipsFile, &error);
  if (!doc) {
    kx::Log::Warning("LoadingPanel: " + error);
    return;
  }
  if (doc->is_object() && doc->contains("tips") && (*doc)["tips"].is_array())
    for (const auto& tip : (*doc)["tips"])
      if (tip.is_string() && !tip.get<std::string>().empty()) tips_.push_back(tip.get<std::string>());
  if (tips_.empty()) kx::Log::Warning("LoadingPanel: " + tipsFile + " has no tips");
}

void LoadingPanel::PickTip() {
  if (!tipsLoaded_) LoadTips();
  if (tips_.empty()) return;
  int index = GetWorld().GetRandom().Range(0, static_cast<int>(tips_.size()));
  // Keeps the index valid even if the random range can return its upper end.
  if (index >= static_cast<int>(tips_.size())) index = static_cast<int>(tips_.size()) - 1;
  tip_ = tips_[static_cast<std::size_t>(index)];
  if (kx::ui::Text* t = tipTxt.Get()) t->SetText(tip_);
}

void LoadingPanel::Init(const std::string& loadingStr, bool CanShowAds) {
  StopRoutine(reveal_);  // a reveal from the previous load must not show Continue mid-load
  reveal_ = {};
  loadingStr_ = loadingStr;
  loadingStrStep_ = 0;
  elapsedTime_ = 0.0f;
  SetCaption();
  if (kx::ui::Slider* s = slider.Get()) {
    // Sets the bar without raising its change event, since this is a reset and not player input.
    s->SetValueWithoutNotify(0.0f);
    s->Owner().SetActive(true);
  }
  if (kx::ui::Text* t = percentageTxt.Get()) t->SetText(PercentText(0.0f));
  canShowInterstitial = CanShowAds;
  // From here to the loop below, undoes what Reveal did at the end of the previous load, as the
  // same panel is used again.
  if (ContinueBtn) ContinueBtn->SetActive(false);
  if (IconWithTextGM) IconWithTextGM->SetActive(false);
  for (auto& o : ObjsToDisable)
    if (o) o->SetActive(true);
  PickTip();
  // Turned on last, so the panel does not appear with the caption, percentage or tip of the
  // previous load.
  Owner().SetActive(true);
}

void LoadingPanel::OnFrame() {
  // Unscaled time keeps the caption moving even when the game's time scale is 0.
  elapsedTime_ += GetWorld().GetTime().UnscaledDeltaTime();
  if (elapsedTime_ > timeBetweenNextSteps) {
    // Steps run 0, 1, 2, 3 and start over, which with a stepCount of 3 shows one to four dots. A
    // larger stepCount only adds spaces.
    loadingStrStep_ = (loadingStrStep_ + 1) % 4;
    elapsedTime_ = 0.0f;
    SetCaption();
  }
}

void LoadingPanel::UpdateProgress(float progress) {
  if (kx::ui::Slider* s = slider.Get()) s->SetValueWithoutNotify(progress);
  if (kx::ui::Text* t = percentageTxt.Get()) t->SetText(PercentText(progress));
  // Each call inside this window tries again until an ad is shown, and then the flag is cleared.
  // Progress that jumps from 0.4 to 1 skips the window and leaves the flag for the Continue click.
  if (progress >= 0.5f && progress <= 0.95f && canShowInterstitial)
    if (AdsManager* ads = AdsManager::Instance(); ads && ads->TryShowAppOpenOnStart()) canShowInterstitial = false;
}

kx::Routine LoadingPanel::Reveal() {
  // Waits in real seconds, so a scene that starts with time stopped does not hold back the button.
  co_await kx::WaitRealSeconds{kRevealDelay};
  if (ContinueBtn) ContinueBtn->SetActive(true);
  if (IconWithTextGM) IconWithTextGM->SetActive(true);
  if (kx::ui::Slider* s = slider.Get()) s->Owner().SetActive(false);
  for (auto& o : ObjsToDisable)
    if (o) o->SetActive(false);
}

void LoadingPanel::OnFinished(bool) {
  if (!Owner().ActiveInHierarchy()) Owner().SetActive(true);
  // Drops a reveal that is still waiting, so a repeated call restarts the delay instead of running
  // two routines.
  StopRoutine(reveal_);
  reveal_ = StartRoutine(Reveal());
}

void LoadingPanel::OnLoadFailed(const std::string&) {
  // Cancelled so that Continue does not appear for a scene that was not loaded.
  StopRoutine(reveal_);
  reveal_ = {};
  Owner().SetActive(false);
}

void LoadingPanel::OnBtnContinueClick() {
  // The flag is not cleared here; the next Init sets it again from its argument.
  if (canShowInterstitial)
    if (AdsManager* ads = AdsManager::Instance(); ads && AdsManager::IsAdsAvaliable(AdsManager::VideoType::Interstitial)) ads->ShowIntestitialAfterContinue();
  if (IconWithTextGM) IconWithTextGM->SetActive(false);
  if (ContinueBtn) ContinueBtn->SetActive(false);
  Owner().SetActive(false);
}

std::string LoadingPanel::Caption() const { return loadingTxt ? loadingTxt->GetText() : std::string(); }

float LoadingPanel::CurrentProgress() const { return slider ? slider->Value() : 0.0f; }
bool LoadingPanel::ContinueShown() const { return ContinueBtn && ContinueBtn->ActiveInHierarchy(); }

// Caption, percentage and progress are read from the widgets, so the dump shows what is on screen,
// with empty text or 0 where a widget is not set.
void LoadingPanel::DumpState(nlohmann::json& state) const {
  state["active"] = Owner().ActiveInHierarchy();
  state["caption"] = loadingTxt ? loadingTxt->GetText() : std::string();
  state["percentage"] = percentageTxt ? percentageTxt->GetText() : std::string();
  state["progress"] = CurrentProgress();
  state["continueShown"] = ContinueShown();
  state["loadingStrStep"] = loadingStrStep_;
  state["canShowInterstitial"] = canShowInterstitial;
  state["tip"] = tip_;
}
