#pragma once
// The consent dialog: Yes (personalised advertising), No (non-personalised only) and the
// privacy policy, a page bundled with the game opened through the platform's link service.
// Two presses of the back key within tapSpeed quit the game (not in the browser, where a
// page cannot close its tab); a single press never does.
#include <limits>
#include <string>

#include "engine/core/event.h"
#include "engine/scene/component.h"

namespace kx::ui {
class Button;
}

class GDPRPopUp : public kx::Component {
  KX_COMPONENT(GDPRPopUp)
 public:
  static constexpr const char* kPrivacyPage = "ads/privacy/privacy.html";
  static constexpr const char* kPrivacyWebUrl = "https://brontwell.com/kalvex/privacy";

  kx::Event<> OnUserChoose;
  float tapSpeed = 0.5f;
  // The last back press in unscaled seconds; none yet.
  double lastTapTime = -std::numeric_limits<double>::infinity();
  kx::Ref<kx::ui::Button> _yesButton;
  kx::Ref<kx::ui::Button> _noButton;
  kx::Ref<kx::ui::Button> _privacyButton;

  void UserSelectYes();
  void UserSelectNo();
  void PrivacyPolicyLink();
  // The bundled privacy page as a file link.
  std::string PrivacyPolicyUrl() const;

  void VisitFields(kx::FieldVisitor& v) override;
  void DumpState(nlohmann::json& state) const override;

 protected:
  void OnEnable() override;
  void OnDisable() override;
  void OnFrame() override;

 private:
  void Choose(int consent, const char* event);
};
