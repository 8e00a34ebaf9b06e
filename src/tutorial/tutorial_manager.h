#pragma once
// Runs tutorials one after another (a sequence asked for while one runs waits its turn), owns
// the scene's spotlight and hand, and locks every other button while a step waits for one.
#include <deque>
#include <memory>
#include <vector>

#include "engine/core/object.h"
#include "engine/routine/routine.h"
#include "engine/scene/component.h"
#include "tutorial/tutorial.h"

class GestureHighlightPanel;
class UIHighlightPanel;
namespace kx::ui {
class Button;
class RectTransform;
}  // namespace kx::ui

namespace Core {

class TutorialManager : public kx::Component {
  KX_COMPONENT_NAMED(TutorialManager, "Core::TutorialManager")
 public:
  static constexpr float kTimeBetween = 0.2f;

  kx::Ref<::GestureHighlightPanel> _gestureHighlightPanel;
  kx::Ref<::UIHighlightPanel> _uiHighlightPanel;

  static TutorialManager* Instance() { return instance_.Get(); }
  Tutorial* CurrentTutorial() const { return current_.get(); }
  bool ShowingTutorial() const { return current_ != nullptr; }
  ::GestureHighlightPanel* GestureHighlightPanel() const { return _gestureHighlightPanel.Get(); }
  ::UIHighlightPanel* UIHighlightPanel() const { return _uiHighlightPanel.Get(); }

  void ShowTutorial(std::shared_ptr<Tutorial> tutorial);
  // Runs them in order, 0.2 s apart; while a sequence runs, the new one is queued after it.
  void ShowTutorials(std::vector<std::shared_ptr<Tutorial>> tutorials);
  size_t QueuedSequences() const { return queue_.size(); }

  // Every active, enabled and interactable button except `excepts` is made non-interactable
  // and remembered; the clear restores exactly those and forgets them.
  void DeActivateAllActiveButtons(const std::vector<kx::ui::Button*>& excepts);
  void ClearDeActivatedButtons();
  size_t DeActivatedButtonCount() const { return deActivatedButtons_.size(); }

  void HighlightUI(kx::ui::RectTransform* rectTransform, float opacity, bool fill);
  void ClearHighlightUI();
  // Overlays hidden and buttons restored: what a stopped tutorial must leave behind.
  void ClearEverything();

  void VisitFields(kx::FieldVisitor& v) override;
  void DumpState(nlohmann::json& state) const override;

 protected:
  void OnCreate() override;
  void OnDestroy() override;

 private:
  kx::Routine Sequence(std::vector<std::shared_ptr<Tutorial>> tutorials);

  static inline kx::Ref<TutorialManager> instance_;
  std::shared_ptr<Tutorial> current_;
  std::deque<std::vector<std::shared_ptr<Tutorial>>> queue_;
  bool running_ = false;
  std::vector<kx::Ref<kx::ui::Button>> deActivatedButtons_;
};

}  // namespace Core

namespace GunSelection {
class TutorialManager : public Core::TutorialManager {
  KX_COMPONENT_NAMED(TutorialManager, "GunSelection::TutorialManager")
};
}  // namespace GunSelection
