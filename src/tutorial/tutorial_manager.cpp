/*
 * Plays batches of tutorials one at a time and looks after the spotlight, the hand and the locked
 * buttons they use. ShowTutorials starts Sequence or, while running_ is set, queues the batch;
 * Sequence drains the queue before it clears the flag. Buttons turned off through
 * DeActivateAllActiveButtons are remembered until ClearDeActivatedButtons turns them back on.
 */
#include "tutorial/tutorial_manager.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "engine/camera/camera.h"
#include "engine/content/component_registry.h"
#include "engine/scene/world.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/selectable.h"
#include "tutorial/gesture_highlight_panel.h"
#include "tutorial/ui_highlight_panel.h"

KX_REGISTER_COMPONENT(Core::TutorialManager);
KX_REGISTER_COMPONENT(GunSelection::TutorialManager);

namespace Core {

void TutorialManager::VisitFields(kx::FieldVisitor& v) {
  v("_gestureHighlightPanel", _gestureHighlightPanel);
  v("_uiHighlightPanel", _uiHighlightPanel);
}

void TutorialManager::OnCreate() { instance_.Reset(this); }

void TutorialManager::OnDestroy() {
  ClearDeActivatedButtons();
  queue_.clear();
  current_.reset();
}

void TutorialManager::ShowTutorial(std::shared_ptr<Tutorial> tutorial) {
  std::vector<std::shared_ptr<Tutorial>> one;
  if (tutorial) one.push_back(std::move(tutorial));
  ShowTutorials(std::move(one));
}

void TutorialManager::ShowTutorials(std::vector<std::shared_ptr<Tutorial>> tutorials) {
  tutorials.erase(std::remove(tutorials.begin(), tutorials.end(), nullptr), tutorials.end());
  if (running_) {
    if (!tutorials.empty()) queue_.push_back(std::move(tutorials));
    return;
  }
  if (tutorials.empty()) {
    current_.reset();
    return;
  }
  // Set before the routine starts, so that a ShowTutorials call made during its start is queued
  // instead of starting a second sequence. It is taken back if the routine cannot start.
  running_ = true;
  if (!StartRoutine(Sequence(std::move(tutorials)))) {
    running_ = false;
    current_.reset();
  }
}

kx::Routine TutorialManager::Sequence(std::vector<std::shared_ptr<Tutorial>> tutorials) {
  while (true) {
    for (auto& tutorial : tutorials) {
      current_ = tutorial;
      co_await tutorial->AsExecuteEnumerator();
      // A failed tutorial may have left its highlight up or its buttons locked, so both are
      // cleared before the next one begins.
      if (tutorial->HasFailed()) ClearEverything();
      co_await kx::WaitRealSeconds{kTimeBetween};
    }
    if (queue_.empty()) break;
    tutorials = std::move(queue_.front());
    queue_.pop_front();
  }
  current_.reset();
  running_ = false;
}

void TutorialManager::DeActivateAllActiveButtons(const std::vector<kx::ui::Button*>& excepts) {
  for (kx::ui::Button* button : kx::ui::Button::ActiveButtons(GetWorld())) {
    // A button that is already off is not recorded, since clearing would then turn it on. A second
    // call adds only buttons that are still interactable.
    if (!button->interactable) continue;
    if (std::find(excepts.begin(), excepts.end(), button) != excepts.end()) continue;
    button->interactable = false;
    button->UpdateTint();
    deActivatedButtons_.emplace_back(button);
  }
}

void TutorialManager::ClearDeActivatedButtons() {
  for (auto& ref : deActivatedButtons_) {
    if (kx::ui::Button* button = ref.Get()) {
      button->interactable = true;
      button->UpdateTint();
    }
  }
  deActivatedButtons_.clear();
}

void TutorialManager::HighlightUI(kx::ui::RectTransform* rectTransform, float opacity, bool fill) {
  auto* spotlight = _uiHighlightPanel.Get();
  auto* hand = _gestureHighlightPanel.Get();
  if (spotlight) {
    spotlight->SetOpacity(opacity);
    spotlight->SetFill(fill);
    spotlight->SetTarget(rectTransform);
  }
  if (hand) {
    if (rectTransform) {
      // The hand takes a world position, so the rectangle's screen centre goes through the main
      // camera; with no camera the screen coordinates are passed on unchanged.
      kx::Vec2 screen = rectTransform->WorldRect().Center();
      kx::Camera* camera = kx::Camera::Main(GetWorld());
      hand->SetTargetPosition(camera ? camera->ScreenToWorldPoint(kx::Vec3(screen, 0.0f)) : kx::Vec3(screen, 0.0f));
      hand->SetIsTap(true);
      if (!hand->Showing()) hand->Show(true);
    } else if (hand->Showing()) {
      hand->Hide(true);
    }
  }
  // A null target hides the hand but still shows the spotlight panel; ClearHighlightUI is the call
  // that hides both.
  if (spotlight && !spotlight->Showing()) spotlight->Show(true);
}

void TutorialManager::ClearHighlightUI() {
  if (auto* spotlight = _uiHighlightPanel.Get(); spotlight && spotlight->Showing()) spotlight->Hide(true);
  if (auto* hand = _gestureHighlightPanel.Get(); hand && hand->Showing()) hand->Hide(true);
}

void TutorialManager::ClearEverything() {
  ClearHighlightUI();
  ClearDeActivatedButtons();
}

void TutorialManager::DumpState(nlohmann::json& state) const {
  state["showingTutorial"] = ShowingTutorial();
  state["queued"] = queue_.size();
  state["lockedButtons"] = deActivatedButtons_.size();
  if (auto* spotlight = _uiHighlightPanel.Get()) spotlight->DumpState(state["spotlight"]);
  if (auto* hand = _gestureHighlightPanel.Get()) hand->DumpState(state["hand"]);
}

}  // namespace Core
