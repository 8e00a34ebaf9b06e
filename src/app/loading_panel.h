#pragma once
// The shared loading panel: an animated caption, a percentage and a bar while a paced load
// runs, then Continue with a play tip. While it is active it takes the back key and does
// nothing with it, so nothing can pause the scene that loads beneath it.
#include <string>
#include <vector>

#include "app/scene_loader.h"
#include "engine/core/event.h"
#include "engine/core/object.h"
#include "engine/routine/routine.h"
#include "engine/scene/component.h"

namespace kx::ui {
class Text;
class Slider;
class Button;
}  // namespace kx::ui

class LoadingPanel : public kx::Component, public SceneLoader::ISceneLoaderListner {
  KX_COMPONENT(LoadingPanel)
 public:
  static constexpr float kRevealDelay = 0.5f;  // real seconds from the end of a load to Continue

  kx::Ref<kx::ui::Text> loadingTxt;
  kx::Ref<kx::ui::Text> percentageTxt;
  kx::Ref<kx::ui::Slider> slider;
  float timeBetweenNextSteps = 1.0f;
  int stepCount = 3;
  kx::Ref<kx::SceneObject> ContinueBtn;
  kx::Ref<kx::SceneObject> IconWithTextGM;
  std::vector<kx::Ref<kx::SceneObject>> ObjsToDisable;
  bool canShowInterstitial = true;
  // The play tip shown with Continue, picked from the tips file (content path) at each load.
  kx::Ref<kx::ui::Text> tipTxt;
  std::string tipsFile;

  void Init(const std::string& loadingStr, bool CanShowAds) override;
  void UpdateProgress(float progress) override;
  void OnFinished(bool withAds) override;
  void OnLoadFailed(const std::string& scene) override;
  void OnBtnContinueClick();

  float CurrentProgress() const;
  bool ContinueShown() const;
  const std::string& Tip() const { return tip_; }
  std::string Caption() const;
  // Progress as the panel shows it: rounded to the nearest whole percent, halves to even.
  static std::string PercentText(float progress);

  void VisitFields(kx::FieldVisitor& v) override;
  void Validate(kx::ValidationReport& report) override;
  void DumpState(nlohmann::json& state) const override;

 protected:
  void OnCreate() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnFrame() override;

 private:
  kx::Routine Reveal();
  void SetCaption();
  void PickTip();
  void LoadTips();

  std::string loadingStr_;
  int loadingStrStep_ = 0;
  float elapsedTime_ = 0.0f;
  std::string tip_;
  std::vector<std::string> tips_;
  bool tipsLoaded_ = false;
  kx::RoutineHandle reveal_;
  kx::ListenerId backHandler_ = 0;
  kx::ListenerId continueClick_ = 0;
};
