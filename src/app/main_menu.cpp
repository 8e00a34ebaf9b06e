/*
 * Connects the main menu's widgets to the catalogue, the reward calendar and the scene loader.
 * Creation hooks up the buttons and the back key; the first frame then loads the catalogue,
 * unlocks a due reward and fills in the screen. After that, each frame only keeps the badge in
 * step with the waiting reward. Workshop clicks pass the gun id through GameManager's static load
 * details.
 */
#include "app/main_menu.h"

#include <nlohmann/json.hpp>

#include "app/game_manager.h"
#include "app/scene_loader.h"
#include "core/show_hidable.h"
#include "engine/content/component_registry.h"
#include "engine/core/log.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/world.h"
#include "engine/ui/event_system.h"
#include "engine/ui/graphic.h"
#include "engine/ui/selectable.h"
#include "engine/ui/ui_system.h"
#include "rewards/game_reward_manager.h"
#include "rewards/game_reward_panel.h"
#include "storage/resource_manager.h"

KX_REGISTER_COMPONENT(MainMenuScreen);

void MainMenuScreen::VisitFields(kx::FieldVisitor& v) {
  v("workshopButton", workshopButton);
  v("rewardButton", rewardButton);
  v("rewardBadge", rewardBadge);
  v("rewardPanel", rewardPanel);
  v("gunNameText", gunNameText);
}

void MainMenuScreen::Validate(kx::ValidationReport& report) {
  // The badge and the gun name are optional: they are not reported here, and the code that uses
  // them tests for null.
  if (!workshopButton) report.Error("workshopButton is not set");
  if (!rewardButton) report.Error("rewardButton is not set");
  if (!rewardPanel) report.Error("rewardPanel is not set");
}

std::string MainMenuScreen::WorkshopGunId() {
  auto guns = ResourceManager::Guns();
  return guns.empty() ? std::string() : guns.front()->Id();
}

void MainMenuScreen::OnCreate() {
  if (kx::ui::Button* b = workshopButton.Get()) b->onClick.Add(this, [this] { OpenWorkshop(); });
  if (kx::ui::Button* b = rewardButton.Get()) b->onClick.Add(this, [this] { OpenRewards(); });
  // The panel closes first; the menu itself keeps the key (leaving the game is the menu's own
  // confirmation, which comes with the gun list).
  backHandler_ = GetWorld().System<kx::ui::UiSystem>().AddBackHandler(this, kx::ui::back_priority::kPanel, [this] {
    GameRewardPanel* panel = rewardPanel.Get();
    // True is answered only when this press starts the hiding, so a panel already in its hide
    // animation is not hidden a second time.
    if (!panel || !panel->Showing() || panel->CurrentShowState() == ShowState::HideAnimation) return false;
    panel->Hide(true);
    return true;
  });
}

void MainMenuScreen::OnDestroy() {
  // Zero means no handler is registered. The system is looked up with a null test, so teardown
  // also works when it is already gone.
  if (backHandler_)
    if (auto* ui = GetWorld().FindSystem<kx::ui::UiSystem>()) ui->RemoveBackHandler(backHandler_);
  backHandler_ = 0;
}

void MainMenuScreen::OnFirstFrame() {
  // The catalogue must be ensured before Guns() is read below, and the unlock must precede the
  // reward query at the end so that a reward unlocked now can open the panel on this visit.
  ResourceManager::Ensure(GetWorld());
  if (GameRewardManager* rewards = GameRewardManager::Instance()) rewards->UnlockNextReardIfCan();
  auto guns = ResourceManager::Guns();
  if (kx::ui::Text* t = gunNameText.Get()) t->SetText(guns.empty() ? std::string() : guns.front()->Name());
  if (kx::ui::Button* b = workshopButton.Get()) {
    b->interactable = !guns.empty();
    b->UpdateTint();
  }
  if (GameRewardManager::GetTodayReward()) OpenRewards();
}

void MainMenuScreen::OnFrame() {
  if (kx::SceneObject* badge = rewardBadge.Get()) {
    bool waiting = GameRewardManager::GetTodayReward() != nullptr;
    if (badge->ActiveSelf() != waiting) badge->SetActive(waiting);
  }
}

void MainMenuScreen::OpenRewards() {
  GameRewardPanel* panel = rewardPanel.Get();
  if (!panel || panel->Showing()) return;
  panel->Show(true);
}

void MainMenuScreen::OpenWorkshop() {
  // Once a load has started, further clicks are ignored. A refused load returns false and leaves
  // the button usable.
  if (opening_) return;
  std::string id = WorkshopGunId();
  if (id.empty()) {
    kx::Log::Warning("Main menu: the catalogue has no gun to open");
    return;
  }
  GameManager::BuildLoadGunDetails.gunId = id;
  opening_ = SceneLoader::LoadScene("Build", "Loading...", false, 0.15f);
}

void MainMenuScreen::DumpState(nlohmann::json& state) const {
  state["workshopGunId"] = WorkshopGunId();
  state["opening"] = opening_;
  state["rewardWaiting"] = GameRewardManager::GetTodayReward() != nullptr;
}
