#pragma once
// A full-screen house advertisement: headline, the creative's gun turning (or its art), a
// progress ring and countdown, a close button after the skip time and a call to action. Its
// clock is the unscaled frame time and stands still while the application is paused, so a
// backgrounded game never earns a reward.
#include <functional>
#include <vector>

#include "ads/house_creatives.h"
#include "engine/scene/component.h"

namespace kx::ui {
class Text;
class Image;
class Button;
class RectTransform;
}  // namespace kx::ui

class HouseAdOverlay : public kx::Component {
  KX_COMPONENT(HouseAdOverlay)
 public:
  struct Callbacks {
    std::function<void()> earned;
    // How it ended, and whether through the call to action.
    std::function<void(kx::ads::Completion, bool)> ended;
  };

  kx::Ref<kx::ui::Text> _headline;
  kx::Ref<kx::ui::Text> _countdown;
  kx::Ref<kx::ui::Text> _kind;
  kx::Ref<kx::ui::Image> _art;
  kx::Ref<kx::ui::Button> _closeButton;
  kx::Ref<kx::ui::Button> _ctaButton;
  kx::Ref<kx::ui::Text> _ctaText;
  kx::Ref<kx::ui::RectTransform> _ring;
  int ringDots = 24;
  float ringRadius = 150.0f;
  float turnDegreesPerSecond = 90.0f;

  void Present(const HouseCreative& creative, Callbacks callbacks);
  float Elapsed() const { return elapsed_; }
  bool Earned() const { return earned_; }
  bool CloseShown() const;
  // Ends the show as the close button would (when it shows).
  void Close();
  // The call to action: follows the creative's link (an app-open one continues to the game).
  void CallToAction();
  // Silenced: no callback follows (the ad was destroyed while on screen).
  void Abandon() {
    ended_ = true;
    callbacks_ = {};
  }

  void VisitFields(kx::FieldVisitor& v) override;
  void DumpState(nlohmann::json& state) const override;

 protected:
  void OnFrame() override;
  void OnApplicationPause(bool paused) override { paused_ = paused; }

 private:
  void Refresh();
  void End(kx::ads::Completion completion, bool clicked);
  HouseCreative creative_;
  Callbacks callbacks_;
  std::vector<kx::Ref<kx::ui::Image>> dots_;
  float elapsed_ = 0.0f;
  bool earned_ = false;
  bool ended_ = false;
  bool paused_ = false;
  bool presented_ = false;
};

// The banner: a strip across the top with an "Ad" badge; a tap follows its link.
class HouseBanner : public kx::Component {
  KX_COMPONENT(HouseBanner)
 public:
  kx::Ref<kx::ui::Text> _headline;
  kx::Ref<kx::ui::Text> _ctaText;
  kx::Ref<kx::ui::Image> _art;
  kx::Ref<kx::ui::Button> _button;

  void Present(const HouseCreative& creative, std::function<void()> tapped);
  void VisitFields(kx::FieldVisitor& v) override;

 private:
  std::function<void()> tapped_;
};
