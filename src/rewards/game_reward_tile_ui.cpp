/*
 * Shows one calendar day as locked, available or collected. The owner hands in a reward through
 * `SetMViewModel`, and the tile copies its two flags at that moment, so it must be handed in again
 * after a change. The reward itself is held by pointer and has to outlive its use here.
 */
#include "rewards/game_reward_tile_ui.h"

#include <nlohmann/json.hpp>

#include "engine/content/component_registry.h"
#include "engine/scene/scene_object.h"
#include "engine/ui/graphic.h"
#include "engine/ui/selectable.h"
#include "engine/ui/ui_animator.h"
#include "rewards/game_reward_manager.h"

KX_REGISTER_COMPONENT(GameRewardTileUI);

namespace {
void Show(const kx::Ref<kx::SceneObject>& object, bool shown) {
  if (kx::SceneObject* o = object.Get()) o->SetActive(shown);
}
}  // namespace

void GameRewardTileUI::VisitFields(kx::FieldVisitor& v) {
  v("_dayTxt", _dayTxt);
  v("_rewardName", _rewardName);
  v("_rewardImg", _rewardImg);
  v("_avaliableEffect", _avaliableEffect);
  v("_CollectEffectParticles", _CollectEffectParticles);
  v("_lockeEffect", _lockeEffect);
  v("_collectedGo", _collectedGo);
  v("_button", _button);
}

// Only these three are required; the remaining references may be unset and are checked where they
// are used.
void GameRewardTileUI::Validate(kx::ValidationReport& report) {
  if (!_dayTxt) report.Error("_dayTxt is not set");
  if (!_rewardName) report.Error("_rewardName is not set");
  if (!_button) report.Error("_button is not set");
}

// Called from both `OnCreate` and `SetGameReward`, as a tile can be filled before it is created.
// The flag keeps the button from being subscribed twice.
void GameRewardTileUI::Bind() {
  if (bound_) return;
  bound_ = true;
  if (kx::ui::Button* b = _button.Get()) b->onClick.Add(this, [this] { OnClick(); });
}

void GameRewardTileUI::OnCreate() { Bind(); }

void GameRewardTileUI::SetGameReward(const IGameReward* reward) {
  Bind();
  _gameReward = reward;
  // Null clears only the pointer: the visuals and cached flags keep their last values.
  if (!reward) return;
  if (kx::ui::Text* t = _dayTxt.Get()) t->SetText("DAY " + std::to_string(reward->Day()));
  _collected = reward->Collected();
  isLocked_ = GameRewardManager::IsRewardLocked(*reward);
  Show(_lockeEffect, isLocked_);
  if (kx::ui::Text* t = _rewardName.Get()) t->Owner().SetActive(!isLocked_);
  Show(_avaliableEffect, !_collected && !isLocked_);
  // Played only when really visible; a panel that refreshes on being enabled brings the tile here
  // again.
  if (kx::SceneObject* glow = _avaliableEffect.Get(); glow && glow->ActiveInHierarchy())
    if (auto* anim = glow->GetComponent<kx::ui::UiAnimator>(); anim && anim->HasState("Glow")) anim->Play("Glow");
  // An empty icon name keeps the authored sprite.
  if (kx::ui::Image* img = _rewardImg.Get(); img && !reward->Icon().empty()) img->sprite = reward->Icon();
  Show(_collectedGo, _collected);
}

void GameRewardTileUI::SetMViewModel(ViewModel model) {
  _mViewModel = model;
  SetGameReward(model.DailyReward);
  if (model.DailyReward)
    if (kx::ui::Text* t = _rewardName.Get()) t->SetText(model.DailyReward->GunName());
}

bool GameRewardTileUI::Interactable() const { return _button && _button->interactable; }

void GameRewardTileUI::SetInteractable(bool interactable) {
  if (kx::ui::Button* b = _button.Get()) {
    b->interactable = interactable;
    // The flag is written directly, so the tint has to be brought in line by hand.
    b->UpdateTint();
  }
}

void GameRewardTileUI::CollectedEffect() {
  kx::SceneObject* fx = _CollectEffectParticles.Get();
  if (!fx) return;
  // Switching off first restarts an effect that is still active from an earlier collection.
  fx->SetActive(false);
  fx->SetActive(true);
  if (auto* anim = fx->GetComponent<kx::ui::UiAnimator>(); anim && anim->HasState("Burst")) anim->Play("Burst");
}

void GameRewardTileUI::DumpState(nlohmann::json& state) const {
  state["day"] = _gameReward ? _gameReward->Day() : 0;
  state["locked"] = isLocked_;
  state["collected"] = _collected;
  state["interactable"] = Interactable();
}
