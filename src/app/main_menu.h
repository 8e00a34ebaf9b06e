#pragma once
// The main menu's controller: the workshop button, the daily-reward button with its badge, and
// the calendar panel, which opens by itself when a reward waits. The calendar is checked again
// at every visit, so a long session still unlocks the next reward.
#include <string>

#include "engine/core/event.h"
#include "engine/core/object.h"
#include "engine/scene/component.h"

namespace kx::ui {
class Button;
class Text;
}  // namespace kx::ui
class GameRewardPanel;

class MainMenuScreen : public kx::Component {
  KX_COMPONENT(MainMenuScreen)
 public:
  kx::Ref<kx::ui::Button> workshopButton;
  kx::Ref<kx::ui::Button> rewardButton;
  kx::Ref<kx::SceneObject> rewardBadge;
  kx::Ref<GameRewardPanel> rewardPanel;
  kx::Ref<kx::ui::Text> gunNameText;

  // The gun the workshop opens: the first of the catalogue; empty when it has none.
  static std::string WorkshopGunId();
  void OpenWorkshop();
  void OpenRewards();

  void VisitFields(kx::FieldVisitor& v) override;
  void Validate(kx::ValidationReport& report) override;
  void DumpState(nlohmann::json& state) const override;

 protected:
  void OnCreate() override;
  void OnFirstFrame() override;
  void OnFrame() override;
  void OnDestroy() override;

 private:
  bool opening_ = false;
  kx::ListenerId backHandler_ = 0;
};
