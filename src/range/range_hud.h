/*
 * Declares the components behind the range's screens and the state they keep between frames.
 * Widgets and panels are held as kx::Ref members, which start empty. The play HUD is fed from
 * outside: each time the level manager equips a weapon it calls Init, SetBulletPannel,
 * UpdateBulletUI and UpdateBulletText, in that order. The play HUD and the UI manager can also be
 * reached through a static Instance(), while the game-over and pause panels have no such accessor.
 */
#pragma once
// The range's screens: the heads-up display (score, time, ammunition, toasts, fire and the other
// buttons), pause, the game-over summary and the scene's UI manager.
#include <string>
#include <vector>

#include "engine/core/event.h"
#include "engine/core/object.h"
#include "engine/scene/component.h"
#include "range/game_over_result.h"
#include "range/range_data.h"

namespace kx {
class SceneObject;
namespace ui {
// Declared by name only, which keeps the UI headers out of this one; a source file that uses the
// widgets behind the Refs must include their full types.
class Button;
class Image;
class RectTransform;
class Text;
}  // namespace ui
}  // namespace kx

namespace range {

// Shortest decimal text that reads back as the same float ("500", "12.5").
std::string ShortFloat(float v);

class GamePlayPannelScript : public kx::Component {
  KX_COMPONENT(GamePlayPannelScript)
 public:
  // Wraps the settings of one weapon; the level manager builds it in place from the equipped
  // weapon's bulletSettings.
  struct InitObj {
    GunShooting::BulletSettings bulletSettings;
  };
  // Can be null, because the reference starts empty, so callers need to check the result.
  static GamePlayPannelScript* Instance() { return instance_.Get(); }

  kx::Ref<kx::ui::Text> lvlNumberTxt, toastTxt;
  float toastTime = 1.5f;
  kx::Ref<kx::ui::Text> timerText;
  int maxCount = 30;
  kx::Ref<kx::SceneObject> pannelTrans;
  std::string bulletPref;
  float totalWidth = 0.0f;
  kx::Vec2 startPos{12.0f, 0.0f};
  kx::Ref<kx::ui::RectTransform> bulletsPanel;
  kx::Ref<kx::ui::Text> totalBulletText, inputText;
  int currentTrack = -1;
  std::vector<kx::Ref<kx::ui::Image>> bulletList;
  bool isPointerDown = false;
  kx::Ref<kx::ui::Text> reqiredTxt, scoreTxt;
  float requaredInt = 0.0f;
  kx::Ref<kx::ui::Button> fireButton, reloadButton, switchButton, inputButton, pauseButton;

  // Bullet settings of the weapon being set up, with its icon template and width.
  void Init(const InitObj& t, const std::string& iconTemplate, float iconWidth, int bulletsPerRound);
  void OnGameStart(bool isTimerMode);
  // LevelManager raises its event of this name after subtracting the frame, so the last value can
  // fall below zero: 0.01 s left and a 0.016 s frame give -0.006.
  void OnTimerUpdate(float t);
  void SetTextForToast(const std::string& toast);
  void DeactivateToast();
  // Takes the magazine's capacity, while UpdateBulletUI takes the rounds actually loaded. A weapon
  // of 5 rounds put away with 3 left comes back as 5 here and 3 there.
  void SetBulletPannel(int count);
  void SetShootOneBulletForBulletUI();
  void UpdateBulletText();
  void ReloadForBulletUI();
  void UpdateBulletUI(int count);
  void UpdatePointsWon(float points);
  void Fire();
  void FireContinues();
  void PointerDownFuc();
  void PointerUpFun();
  void PauseButton();
  void Reload();
  void ToggleButton();
  void ChangeControl();
  void UpdateUIforInput();

  void VisitFields(kx::FieldVisitor& v) override;
  void DumpState(nlohmann::json& state) const override;

 protected:
  void OnCreate() override;
  void OnDestroy() override;
  void OnFirstFrame() override;
  void OnFrame() override;

 private:
  // One slot for the whole program, not one for each scene; static inline lets the header define
  // it without a matching definition in a source file.
  static inline kx::Ref<GamePlayPannelScript> instance_;
  float toastLeft_ = 0.0f;
  float iconWidth_ = 18.0f;
  bool levelShown_ = false;
};

class GameOverPannel : public kx::Component {
  KX_COMPONENT(GameOverPannel)
 public:
  std::string fullStar = "range/star", emptyStar = "range/star_empty";
  std::vector<kx::Ref<kx::ui::Image>> starImg, effectStarImg;
  kx::Ref<kx::SceneObject> Buttons, rewardItem, NextLevelButton;
  kx::Ref<kx::ui::Text> reqiredTxt, reward, scoreText, topScoreText, CurrentLevel, Status;
  kx::Ref<kx::ui::Button> restartButton, nextButton, levelsButton;

  // Runs the summary once; later calls show the same result.
  void GameOver();
  void SetStar(int star);
  void ReStart();
  void LevelChooserScene();
  // Returns a reference into this component, so copy the result if it must outlive the panel.
  // Before GameOver has run there is no summary in it, just the default values.
  const GameOverResult& Result() const { return result_; }

  void VisitFields(kx::FieldVisitor& v) override;
  void DumpState(nlohmann::json& state) const override;

 protected:
  void OnCreate() override;
  void OnEnable() override;
  void OnFrame() override;

 private:
  GameOverResult result_;
  bool done_ = false;
  float buttonsIn_ = -1.0f;  // real seconds until the buttons show
  bool leaving_ = false;
};

class PausePannelScript : public kx::Component {
  KX_COMPONENT(PausePannelScript)
 public:
  kx::Ref<kx::ui::Button> resumeButton, restartButton, levelsButton;
  void RestartBtn();
  void ResumeBtn();
  void MainMenu();
  void VisitFields(kx::FieldVisitor& v) override;

 protected:
  void OnCreate() override;
};

class UIManagerScript : public kx::Component {
  KX_COMPONENT(UIManagerScript)
 public:
  static UIManagerScript* Instance() { return instance_.Get(); }
  kx::Ref<kx::SceneObject> playPannel, gameOverPannel, pausePannelGO;
  std::string popupText = "range/popup_text";  // floating score text template
  kx::Ref<kx::SceneObject> popupParent;

  void Pause();
  bool Paused() const;
  void GameOverLocal();
  void Reload();
  void MainMenu();
  // A rising, fading text near the aim point.
  void CreateFloatingText(const std::string& text);
  int FloatingCreated() const { return floatingCreated_; }
  const std::string& LastFloatingText() const { return lastFloating_; }

  void VisitFields(kx::FieldVisitor& v) override;
  void DumpState(nlohmann::json& state) const override;

 protected:
  void OnCreate() override;
  void OnDestroy() override;
  void OnFrame() override;

 private:
  static inline kx::Ref<UIManagerScript> instance_;
  kx::ListenerId backHandler_ = 0;
  // Each text carries its own age, so several can be on screen at once, each at a different point
  // of its rise and fade.
  struct Floating {
    kx::Ref<kx::SceneObject> object;
    float age = 0.0f;
  };
  std::vector<Floating> floating_;
  int floatingCreated_ = 0;
  std::string lastFloating_;
  bool leaving_ = false;
};

}  // namespace range
