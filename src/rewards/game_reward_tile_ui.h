/*
 * Holds the state of one calendar tile: the reward it stands for, its view model, its collected
 * and locked flags, and refs to the texts, image, button and effect objects that show them. A
 * press reaches OnClick, which raises Clicked with the tile itself, so a listener can read
 * GameReward from the tile it is handed.
 */
#pragma once
// One day of the daily-reward calendar panel: the day, the gun, and its locked, waiting or
// collected look.
#include "engine/core/event.h"
#include "engine/core/object.h"
#include "engine/scene/component.h"
#include "rewards/game_reward.h"

namespace kx::ui {
class Text;
class Image;
class Button;
}  // namespace kx::ui

class GameRewardTileUI : public kx::Component {
  KX_COMPONENT(GameRewardTileUI)
 public:
  struct ViewModel {
    // Null until a model is set, so code that reads it has to allow for a tile with no reward.
    const IGameReward* DailyReward = nullptr;
  };

  kx::Event<GameRewardTileUI*> Clicked;
  kx::Ref<kx::ui::Text> _dayTxt;
  kx::Ref<kx::ui::Text> _rewardName;
  kx::Ref<kx::ui::Image> _rewardImg;
  kx::Ref<kx::SceneObject> _avaliableEffect;
  kx::Ref<kx::SceneObject> _CollectEffectParticles;
  kx::Ref<kx::SceneObject> _lockeEffect;
  kx::Ref<kx::SceneObject> _collectedGo;
  kx::Ref<kx::ui::Button> _button;

  const IGameReward* GameReward() const { return _gameReward; }
  void SetGameReward(const IGameReward* reward);
  const ViewModel& MViewModel() const { return _mViewModel; }
  void SetMViewModel(ViewModel model);
  bool IsLocked() const { return isLocked_; }
  bool Interactable() const;
  void SetInteractable(bool interactable);
  kx::ui::Text* DayText() const { return _dayTxt.Get(); }

  void OnClick() { Clicked.Raise(this); }
  void CollectedEffect();

  void VisitFields(kx::FieldVisitor& v) override;
  void Validate(kx::ValidationReport& report) override;
  void DumpState(nlohmann::json& state) const override;

 protected:
  void OnCreate() override;

 private:
  void Bind();
  const IGameReward* _gameReward = nullptr;
  ViewModel _mViewModel;
  bool _collected = false;
  // Starts true, so a tile that has not been given its state reads as locked.
  bool isLocked_ = true;
  bool bound_ = false;
};
