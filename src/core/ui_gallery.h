#pragma once
// Drives the developer's UI gallery scene: its buttons open each form of the shared pop-up
// and its widgets report their values in a status line.
#include <string>

#include "engine/content/fields.h"
#include "engine/scene/component.h"

class PopUpPanel;
namespace kx::ui {
class Button;
class Text;
class Toggle;
class Slider;
}  // namespace kx::ui

class UiGallery : public kx::Component {
  KX_COMPONENT(UiGallery)

 public:
  kx::Ref<PopUpPanel> popUp;
  kx::Ref<kx::ui::Button> infoButton;
  kx::Ref<kx::ui::Button> confirmButton;
  kx::Ref<kx::ui::Button> rateButton;
  kx::Ref<kx::ui::Toggle> toggle;
  kx::Ref<kx::ui::Slider> slider;
  kx::Ref<kx::ui::Text> status;
  // "info", "confirm" or "rate" opens that form on the first frame (for screenshots).
  std::string openOnStart;

  void Open(const std::string& form);
  void VisitFields(kx::FieldVisitor& v) override;

 protected:
  void OnEnable() override;
  void OnDisable() override;
  void OnFirstFrame() override;

 private:
  void SetStatus(const std::string& text);
};
