/*
 * Runs the range scene's interface: the display during play, the pause and game-over panels, and
 * the manager that switches between them. Events from LevelManager set the flow: level start and
 * timer updates reach the play panel, and game over makes UIManagerScript hide it and show the
 * result panel, which records the result as it is enabled. Buttons call into the weapon, the level
 * manager or the scene loader, while the fire button just sets a flag that the play panel polls
 * each frame. Pausing sets the time scale to 0, so toasts, floating texts and the result panel's
 * delays run on unscaled time.
 */
#include "range/range_hud.h"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "app/game_manager.h"
#include "engine/content/component_registry.h"
#include "engine/content/content_store.h"
#include "engine/core/log.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/world.h"
#include "engine/ui/event_system.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/selectable.h"
#include "engine/ui/ui_system.h"
#include "range/range_level_manager.h"
#include "range/range_sniper.h"
#include "storage/number_text.h"

KX_REGISTER_COMPONENT(range::GamePlayPannelScript);
KX_REGISTER_COMPONENT(range::GameOverPannel);
KX_REGISTER_COMPONENT(range::PausePannelScript);
KX_REGISTER_COMPONENT(range::UIManagerScript);

namespace range {

std::string ShortFloat(float v) { return storage::FormatFloat(v); }

namespace {
// Accepts null, so optional scene references can be passed straight in, and leaves an object alone
// when it is already in the wanted state.
void Show(kx::SceneObject* o, bool on) {
  if (o && o->ActiveSelf() != on) o->SetActive(on);
}
// Writes only when the text differs, so callers can repeat the same value, as the timer does
// within one second.
void SetText(const kx::Ref<kx::ui::Text>& t, const std::string& s) {
  if (kx::ui::Text* text = t.Get(); text && text->GetText() != s) text->SetText(s);
}
// Registers the handler under its owner and quietly skips a button that is not set in the scene.
void Bind(const kx::Ref<kx::ui::Button>& b, const kx::Object* owner, std::function<void()> f) {
  if (kx::ui::Button* button = b.Get()) button->onClick.Add(owner, std::move(f));
}
}  // namespace

// --- heads-up display ---

void GamePlayPannelScript::VisitFields(kx::FieldVisitor& v) {
  v("lvlNumberTxt", lvlNumberTxt);
  v("toastTxt", toastTxt);
  v("toastTime", toastTime);
  v("timerText", timerText);
  v("pannelTrans", pannelTrans);
  v("startPos", startPos);
  v("bulletsPanel", bulletsPanel);
  v("totalBulletText", totalBulletText);
  v("inputText", inputText);
  v("reqiredTxt", reqiredTxt);
  v("scoreTxt", scoreTxt);
  v("fireButton", fireButton);
  v("reloadButton", reloadButton);
  v("switchButton", switchButton);
  v("inputButton", inputButton);
  v("pauseButton", pauseButton);
}

// The level events are static members and do not go away with this panel, so OnDestroy must remove
// these handlers; they capture this and would otherwise be called on a destroyed panel.
void GamePlayPannelScript::OnCreate() {
  instance_ = kx::Ref<GamePlayPannelScript>(this);
  LevelManager::OnLevelStart.Add(this, [this](bool timed) { OnGameStart(timed); });
  LevelManager::OnTimerUpdate.Add(this, [this](float t) { OnTimerUpdate(t); });
  if (kx::ui::Button* fire = fireButton.Get()) {
    fire->onPointerDown.Add(this, [this] { PointerDownFuc(); });
    fire->onPointerUp.Add(this, [this] { PointerUpFun(); });
  }
  Bind(reloadButton, this, [this] { Reload(); });
  Bind(switchButton, this, [this] { ToggleButton(); });
  Bind(inputButton, this, [this] { ChangeControl(); });
  Bind(pauseButton, this, [this] { PauseButton(); });
  DeactivateToast();
}

void GamePlayPannelScript::OnDestroy() {
  LevelManager::OnLevelStart.RemoveOwner(this);
  LevelManager::OnTimerUpdate.RemoveOwner(this);
  // Cleared only while it still points here, so a panel that has since taken the slot is not
  // unregistered.
  if (instance_.Get() == this) instance_ = {};
}

// Sets the starting texts. Without a game manager or a level the target reads "/ 0".
void GamePlayPannelScript::OnFirstFrame() {
  UpdateUIforInput();
  GameManager* gm = GameManager::Instance();
  const Level* level = gm ? gm->CurrentLevelOrFirst() : nullptr;
  requaredInt = level ? level->levelDetails.pointsNeededToCompleteLevel : 0.0f;
  SetText(reqiredTxt, "/ " + ShortFloat(requaredInt));
  SetText(scoreTxt, "0");
}

// Must run before SetBulletPannel, which uses the limit, icon width and template stored here.
void GamePlayPannelScript::Init(const InitObj& t, const std::string& iconTemplate, float iconWidth, int bulletsPerRound) {
  maxCount = t.bulletSettings.maxCount;
  iconWidth_ = iconWidth > 0.0f ? iconWidth : 18.0f;
  // The icons sit at a pitch of width + 5.
  totalWidth = std::max((iconWidth_ + 5.0f) * static_cast<float>(bulletsPerRound) - 5.0f, 1.0f);
  if (kx::ui::RectTransform* panel = bulletsPanel.Get()) panel->SetSizeDelta({totalWidth + 2.0f * startPos.x, panel->SizeDelta().y});
  bulletPref = iconTemplate;
}

void GamePlayPannelScript::OnGameStart(bool isTimerMode) {
  if (kx::ui::Text* t = timerText.Get()) Show(&t->Owner(), isTimerMode);
}

void GamePlayPannelScript::OnTimerUpdate(float t) {
  // Negative time shows as 0. So does an infinite or NaN value, which could not be converted to an
  // integer below. 12.9 seconds shows as 12.
  const float left = std::isfinite(t) ? std::max(t, 0.0f) : 0.0f;
  SetText(timerText, "TIME LEFT: " + std::to_string(static_cast<long long>(std::floor(left))));
}

// A new toast replaces the current text and restarts the countdown. With toastTime at 0 or below
// OnFrame does not count down, so the text stays until DeactivateToast is called.
void GamePlayPannelScript::SetTextForToast(const std::string& toast) {
  if (kx::ui::Text* t = toastTxt.Get()) {
    t->SetText(toast);
    Show(&t->Owner(), true);
  }
  toastLeft_ = toastTime;
}

void GamePlayPannelScript::DeactivateToast() {
  if (kx::ui::Text* t = toastTxt.Get()) {
    t->SetText("");
    Show(&t->Owner(), false);
  }
  toastLeft_ = 0.0f;
}

// Rebuilds the icon row for a magazine of count bullets. A count of 0 or less just empties the
// row, and one above maxCount logs an error and leaves it empty.
void GamePlayPannelScript::SetBulletPannel(int count) {
  // Index of the icon that the next shot hides, so 10 bullets start at 9. A negative value means
  // there is none left.
  currentTrack = count - 1;
  for (auto& icon : bulletList)
    if (kx::ui::Image* i = icon.Get()) GetWorld().Destroy(&i->Owner());
  bulletList.clear();
  if (count <= 0) return;
  if (count > maxCount) {
    kx::Log::Error("Bullet Count Exceed\n Please check the maxCount of bullet maxCount:" + std::to_string(maxCount) + " bullet Count:" + std::to_string(count));
    currentTrack = -1;
    return;
  }
  kx::SceneObject* original = bulletPref.empty() ? nullptr : GetWorld().Content().Template(bulletPref);
  if (!original || !pannelTrans) return;
  for (int i = 0; i < count; ++i) {
    kx::SceneObject* icon = GetWorld().Instantiate(*original, pannelTrans.Get());
    icon->SetName("Bullet" + std::to_string(i));
    icon->GetTransform().SetLocalScale(kx::Vec3(1.0f));
    // Icons run to the right from startPos: at width 18 the third one is 46 further along.
    if (kx::ui::RectTransform* rt = kx::ui::FindRect(*icon)) rt->SetAnchoredPosition({startPos.x + (iconWidth_ + 5.0f) * static_cast<float>(i), startPos.y});
    kx::ui::Image* image = icon->GetComponentInChildren<kx::ui::Image>(true);
    // Added even when no image was found, so that a position in the list always matches a bullet
    // number.
    bulletList.emplace_back(image);
  }
}

// Hides the rightmost visible icon and steps left. Icons are hidden rather than destroyed so that
// a reload can show them again.
void GamePlayPannelScript::SetShootOneBulletForBulletUI() {
  // The upper check matters when SetBulletPannel made no icons for lack of a template:
  // currentTrack is then set although the list is empty.
  if (currentTrack < 0 || currentTrack >= static_cast<int>(bulletList.size())) return;
  if (kx::ui::Image* i = bulletList[static_cast<std::size_t>(currentTrack)].Get()) Show(&i->Owner(), false);
  --currentTrack;
}

// Matches the row to a count without rebuilding it. With 10 icons and a count of 4, icons 0 to 3
// show and the next shot hides icon 3; a count above 10 is treated as 10.
void GamePlayPannelScript::UpdateBulletUI(int count) {
  for (std::size_t i = 0; i < bulletList.size(); ++i)
    if (kx::ui::Image* img = bulletList[i].Get()) Show(&img->Owner(), static_cast<int>(i) < count);
  currentTrack = std::min(static_cast<int>(bulletList.size()), count) - 1;
}

// Shows the whole row again. A partly filled magazine needs UpdateBulletUI with its real count.
void GamePlayPannelScript::ReloadForBulletUI() {
  UpdateBulletUI(static_cast<int>(bulletList.size()));
  UpdateBulletText();
}

void GamePlayPannelScript::UpdateBulletText() {
  SniperScript* w = SniperScript::Instance();
  // Loaded and reserve bullets together: 7 in the magazine and 20 spare show as "x27".
  SetText(totalBulletText, "x" + std::to_string(w ? w->currentBulletsInRound + w->avaliableBullets : 0));
}

// The points passed in are ignored; the running total is read from the level manager, so a missed
// call is made up by the next one.
void GamePlayPannelScript::UpdatePointsWon(float) {
  LevelManager* lm = LevelManager::Instance();
  SetText(scoreTxt, ShortFloat(lm ? lm->score : 0.0f));
}

// Called by OnFrame on each unpaused frame while the fire button is held. A continuous weapon is
// asked to shoot each time, and any other gets one shot per press.
void GamePlayPannelScript::Fire() {
  SniperScript* w = SniperScript::Instance();
  if (!w) return;
  if (w->isContinues) {
    w->ContinuesShoot();
  } else {
    // Dropping the flag makes a held button count once; otherwise OnFrame would call Shoot again
    // on the next frame.
    isPointerDown = false;
    w->Shoot();
  }
}

void GamePlayPannelScript::FireContinues() {
  if (SniperScript* w = SniperScript::Instance(); w && w->isContinues) w->ContinuesShoot();
}

void GamePlayPannelScript::PointerDownFuc() { isPointerDown = true; }
void GamePlayPannelScript::PointerUpFun() { isPointerDown = false; }
void GamePlayPannelScript::PauseButton() {
  if (UIManagerScript* ui = UIManagerScript::Instance()) ui->Pause();
}
void GamePlayPannelScript::Reload() {
  if (SniperScript* w = SniperScript::Instance()) w->Reload();
}
void GamePlayPannelScript::ToggleButton() {
  if (LevelManager* lm = LevelManager::Instance()) lm->ChangeWepon();
}
void GamePlayPannelScript::ChangeControl() {
  LevelManager::isAccelerometer = !LevelManager::isAccelerometer;
  UpdateUIforInput();
  if (LevelManager* lm = LevelManager::Instance()) lm->ChangeInputTypeFun();
}
// The label names the input that a tap would switch to, not the one in use.
void GamePlayPannelScript::UpdateUIforInput() { SetText(inputText, LevelManager::isAccelerometer ? "Touch" : "Accler"); }

void GamePlayPannelScript::OnFrame() {
  kx::World& world = GetWorld();
  // The level number is written once, on the first frame after Init has given the panel a width.
  if (!levelShown_ && totalWidth != 0.0f) {
    levelShown_ = true;
    GameManager* gm = GameManager::Instance();
    const Level* level = gm ? gm->CurrentLevel() : nullptr;
    SetText(lvlNumberTxt, "LEVEL " + std::to_string(level ? level->levelDetails.levelNo : 1));
  }
  // Handled before the pause check below, so a toast still runs out while the game is paused.
  if (toastLeft_ > 0.0f) {
    toastLeft_ -= world.GetTime().UnscaledDeltaTime();
    if (toastLeft_ <= 0.0f) DeactivateToast();
  }
  // Exact comparison works because pausing sets the scale to exactly 0. Nothing below runs while
  // paused, so neither the button nor the key can fire.
  if (world.GetTime().TimeScale() == 0.0f) return;
  if (isPointerDown) Fire();
  SniperScript* w = SniperScript::Instance();
  const kx::Input& input = world.GetInput();
  // A continuous weapon fires while F is held; any other fires only on the frame when the key goes
  // down.
  if (w && w->isContinues && input.GetKey(kx::Key::F)) FireContinues();
  else if (w && !w->isContinues && input.GetKeyDown(kx::Key::F)) Fire();
}

void GamePlayPannelScript::DumpState(nlohmann::json& state) const {
  state["bullets"] = bulletList.size();
  state["currentTrack"] = currentTrack;
  state["totalWidth"] = totalWidth;
  state["isPointerDown"] = isPointerDown;
}

// --- game over ---

void GameOverPannel::VisitFields(kx::FieldVisitor& v) {
  v("fullStar", fullStar);
  v("emptyStar", emptyStar);
  v("starImg", starImg);
  v("effectStarImg", effectStarImg);
  v("Buttons", Buttons);
  v("rewardItem", rewardItem);
  v("NextLevelButton", NextLevelButton);
  v("reqiredTxt", reqiredTxt);
  v("reward", reward);
  v("scoreText", scoreText);
  v("topScoreText", topScoreText);
  v("CurrentLevel", CurrentLevel);
  v("Status", Status);
  v("restartButton", restartButton);
  v("nextButton", nextButton);
  v("levelsButton", levelsButton);
}

void GameOverPannel::OnCreate() {
  Bind(restartButton, this, [this] { ReStart(); });
  Bind(levelsButton, this, [this] { LevelChooserScene(); });
  Bind(nextButton, this, [this] {
    if (leaving_) return;
    if (LevelManager* lm = LevelManager::Instance()) {
      // Set before the request so that a second tap, on this or another button of the panel, is
      // ignored.
      leaving_ = true;
      lm->RequestToNextLevel();
    }
  });
}

void GameOverPannel::OnEnable() {
  // Hidden until OnFrame has counted down the delay that GameOver starts.
  Show(Buttons.Get(), false);
  GameOver();
}

// Records the result and fills the panel, once per panel. The level manager, game manager and
// level must all exist; otherwise it returns before done_ is set, so a later enable can try again.
void GameOverPannel::GameOver() {
  if (done_) return;
  LevelManager* lm = LevelManager::Instance();
  GameManager* gm = GameManager::Instance();
  const Level* level = lm ? lm->level() : nullptr;
  if (!gm || !level) return;
  // Set ahead of RecordGameOver, so enabling the panel again cannot record the same game twice.
  done_ = true;
  const float s = lm->score;
  SetText(scoreText, "0");
  SetText(CurrentLevel, "LEVEL " + std::to_string(level->levelDetails.levelNo));
  result_ = RecordGameOver(*gm, *level, s);
  SetText(Status, result_.Status());
  if (!result_.completed) {
    for (const auto* t : {&CurrentLevel, &Status, &scoreText})
      if (kx::ui::Text* text = t->Get()) text->SetColor({1.0f, 0.0f, 0.0f, 1.0f});
  }
  SetText(reqiredTxt, ShortFloat(level->levelDetails.pointsNeededToCompleteLevel));
  // Zero first shows all stars empty. The loop then starts a separate pop for each star won: two
  // stars mean calls with 0, 1 and 2.
  SetStar(0);
  for (int star = 1; star <= result_.stars; ++star) SetStar(star);
  SetText(reward, "+" + std::to_string(result_.rewardShown));
  Show(rewardItem.Get(), result_.rewardShown != 0);
  SetText(scoreText, ShortFloat(s));
  SetText(topScoreText, "BEST " + std::to_string(result_.topScore));
  // Seconds until the buttons appear.
  buttonsIn_ = 1.0f;
}

// Fills the first star images and empties the rest, then animates the effect image of star number
// star, at index star - 1. Zero, or a number beyond the effect images, changes the sprites alone.
void GameOverPannel::SetStar(int star) {
  for (int i = 0; i < static_cast<int>(starImg.size()); ++i)
    if (kx::ui::Image* img = starImg[static_cast<std::size_t>(i)].Get()) img->sprite = i < star ? fullStar : emptyStar;
  if (star <= 0 || star > static_cast<int>(effectStarImg.size())) return;
  kx::ui::Image* effect = effectStarImg[static_cast<std::size_t>(star - 1)].Get();
  if (!effect) return;
  effect->sprite = fullStar;
  Show(&effect->Owner(), true);
  // The star pops in: grows past its size and settles, on real time.
  const float delay = 0.25f * static_cast<float>(star);
  kx::ui::RectTransform* rt = kx::ui::FindRect(effect->Owner());
  if (!rt) return;
  rt->SetScale({0.0f, 0.0f});
  // The tween holds a checked reference, so it does nothing if the star is destroyed while it
  // runs.
  const kx::Ref<kx::ui::RectTransform> ref(rt);
  // The waiting time is part of the tween's length. Star 1 waits 0.25 seconds and star 3 waits
  // 0.75, and each then pops for 0.35, so they appear one after another.
  GetWorld().System<kx::ui::UiSystem>().Tween(this, 0.35f + delay, true, [ref, delay](float t) {
    kx::ui::RectTransform* r = ref.Get();
    if (!r) return;
    const float total = 0.35f + delay;
    // Turns the tween's fraction back into seconds and removes the wait. For star 1 the total is
    // 0.6, so t = 0.5 is 0.3 seconds, 0.05 into the pop, and u is about 0.14. During the wait the
    // clamp holds u at 0.
    const float u = std::clamp((t * total - delay) / 0.35f, 0.0f, 1.0f);
    // Grows to 1.25 at u = 0.7, then falls back to exactly 1 at u = 1. Both branches give 1.25
    // where they meet, so there is no jump.
    const float s = u < 0.7f ? u / 0.7f * 1.25f : 1.25f - (u - 0.7f) / 0.3f * 0.25f;
    r->SetScale({s, s});
  });
}

// The flag takes the loader's answer: if the load is refused it stays false and the buttons keep
// working.
void GameOverPannel::ReStart() {
  if (leaving_) return;
  leaving_ = GameManager::LoadScene("ShootingRange", true);
}

void GameOverPannel::LevelChooserScene() {
  if (leaving_) return;
  leaving_ = GameManager::LoadScene("LevelChooser", true);
}

void GameOverPannel::OnFrame() {
  // A negative value means no countdown is running. It is set back to -1 below so that the buttons
  // are revealed once.
  if (buttonsIn_ < 0.0f) return;
  buttonsIn_ -= GetWorld().GetTime().UnscaledDeltaTime();
  if (buttonsIn_ > 0.0f) return;
  buttonsIn_ = -1.0f;
  Show(Buttons.Get(), true);
  Show(NextLevelButton.Get(), result_.hasNextLevel);
}

void GameOverPannel::DumpState(nlohmann::json& state) const {
  state["done"] = done_;
  state["completed"] = result_.completed;
  state["stars"] = result_.stars;
  state["score"] = result_.score;
  state["topScore"] = result_.topScore;
  state["reward"] = result_.reward;
  state["rewardShown"] = result_.rewardShown;
  state["hasNextLevel"] = result_.hasNextLevel;
}

// --- pause ---

void PausePannelScript::VisitFields(kx::FieldVisitor& v) {
  v("resumeButton", resumeButton);
  v("restartButton", restartButton);
  v("levelsButton", levelsButton);
}

void PausePannelScript::OnCreate() {
  Bind(resumeButton, this, [this] { ResumeBtn(); });
  Bind(restartButton, this, [this] { RestartBtn(); });
  Bind(levelsButton, this, [this] { MainMenu(); });
}

void PausePannelScript::ResumeBtn() {
  GetWorld().GetTime().SetTimeScale(1.0f);
  Show(&Owner(), false);
}

void PausePannelScript::RestartBtn() {
  // Time is restored before the reload is requested, so the world is not left frozen if the
  // request is turned down. MainMenu keeps the same order.
  GetWorld().GetTime().SetTimeScale(1.0f);
  if (UIManagerScript* ui = UIManagerScript::Instance()) ui->Reload();
}

void PausePannelScript::MainMenu() {
  GetWorld().GetTime().SetTimeScale(1.0f);
  if (UIManagerScript* ui = UIManagerScript::Instance()) ui->MainMenu();
}

// --- the scene's UI ---

void UIManagerScript::VisitFields(kx::FieldVisitor& v) {
  v("playPannel", playPannel);
  v("gameOverPannel", gameOverPannel);
  v("pausePannelGO", pausePannelGO);
  v("popupText", popupText);
  v("popupParent", popupParent);
}

void UIManagerScript::OnCreate() {
  instance_ = kx::Ref<UIManagerScript>(this);
  LevelManager::OnGameOver.Add(this, [this] { GameOverLocal(); });
  // The handler returns true when it has used the back press. It resumes if the pause panel is
  // open and otherwise pauses, but leaves the press alone after game over or while something else
  // has changed the time scale.
  backHandler_ = GetWorld().System<kx::ui::UiSystem>().AddBackHandler(this, kx::ui::back_priority::kScene, [this] {
    LevelManager* lm = LevelManager::Instance();
    if (lm && lm->isGameOver) return false;
    kx::SceneObject* pause = pausePannelGO.Get();
    if (pause && pause->ActiveSelf()) {
      if (auto* p = pause->GetComponent<PausePannelScript>()) p->ResumeBtn();
      return true;
    }
    if (GetWorld().GetTime().TimeScale() != 1.0f) return false;
    Pause();
    return true;
  });
}

// Undoes what OnCreate registered. The UI system is looked up in a way that allows for it being
// absent by now, and the game-over event is static, so its handler has to be removed by owner.
void UIManagerScript::OnDestroy() {
  LevelManager::OnGameOver.RemoveOwner(this);
  if (backHandler_)
    if (auto* ui = GetWorld().FindSystem<kx::ui::UiSystem>()) ui->RemoveBackHandler(backHandler_);
  backHandler_ = 0;
  if (instance_.Get() == this) instance_ = {};
}

// Refused after game over, so the pause panel cannot open over the result.
void UIManagerScript::Pause() {
  LevelManager* lm = LevelManager::Instance();
  if (lm && lm->isGameOver) return;
  GetWorld().GetTime().SetTimeScale(0.0f);
  Show(pausePannelGO.Get(), true);
}

// Judged by the panel being visible, not by the time scale, which other code may change as well.
bool UIManagerScript::Paused() const {
  kx::SceneObject* p = pausePannelGO.Get();
  return p && p->ActiveSelf();
}

// Swaps the panels when the level ends. Showing the game-over panel is what starts
// GameOverPannel's recording, through its OnEnable.
void UIManagerScript::GameOverLocal() {
  Show(pausePannelGO.Get(), false);
  Show(playPannel.Get(), false);
  Show(gameOverPannel.Get(), true);
  if (ToughScriptForSnipper* scope = ToughScriptForSnipper::Instance()) scope->SetEnabled(false);
  // A finger may still be on the fire button when its panel is hidden, so the held state is
  // dropped here instead of waiting for the release.
  if (GamePlayPannelScript* hud = GamePlayPannelScript::Instance()) hud->isPointerDown = false;
}

// Loads the active scene again by its own name; the fixed name is used only when there is no
// active scene.
void UIManagerScript::Reload() {
  if (leaving_) return;
  kx::Scene* scene = GetWorld().ActiveScene();
  leaving_ = GameManager::LoadScene(scene ? scene->Name() : "ShootingRange", false);
}

void UIManagerScript::MainMenu() {
  if (leaving_) return;
  leaving_ = GameManager::LoadScene("LevelChooser", false);
}

// The counter and last text are updated even when the template or parent is missing and nothing
// can be shown.
void UIManagerScript::CreateFloatingText(const std::string& text) {
  ++floatingCreated_;
  lastFloating_ = text;
  kx::SceneObject* original = popupText.empty() ? nullptr : GetWorld().Content().Template(popupText);
  if (!original || !popupParent) return;
  kx::SceneObject* made = GetWorld().Instantiate(*original, popupParent.Get());
  // A popup can hold several texts, such as the one named "Shadow", and they must all read the
  // same.
  for (kx::ui::Text* t : made->GetComponentsInChildren<kx::ui::Text>(true)) t->SetText(text);
  floating_.push_back({kx::Ref<kx::SceneObject>(made), 0.0f});
}

void UIManagerScript::OnFrame() {
  constexpr float kLife = 0.9f;
  const float dt = GetWorld().GetTime().UnscaledDeltaTime();
  for (Floating& f : floating_) {
    kx::SceneObject* o = f.object.Get();
    if (!o) continue;
    f.age += dt;
    // Rises 90 units a second, about 81 over the 0.9 second life.
    if (kx::ui::RectTransform* rt = kx::ui::FindRect(*o)) rt->SetAnchoredPosition(rt->AnchoredPosition() + kx::Vec2(0.0f, 90.0f * dt));
    // The factor 1.6 with the clamp keeps the text solid for about the first 0.34 seconds. At
    // 0.675 seconds a quarter of the life is left, giving 1.6 * 0.25 = 0.4.
    const float alpha = std::clamp(1.6f * (1.0f - f.age / kLife), 0.0f, 1.0f);
    for (kx::ui::Text* t : o->GetComponentsInChildren<kx::ui::Text>(true)) t->SetAlpha(alpha * (t->Owner().Name() == "Shadow" ? 0.6f : 1.0f));
    if (f.age >= kLife) GetWorld().Destroy(o);
  }
  // Removed after the loop so that the list does not change while it is walked. The age check
  // drops an expired entry even if its reference still resolves after Destroy, and the other check
  // covers objects destroyed elsewhere.
  std::erase_if(floating_, [](const Floating& f) { return !f.object.Get() || f.age >= kLife; });
}

void UIManagerScript::DumpState(nlohmann::json& state) const {
  nlohmann::json texts = nlohmann::json::array();
  // Lists the first text of each popup still alive, so a shadow copy does not count as a second
  // message.
  for (const Floating& f : floating_)
    if (kx::SceneObject* o = f.object.Get())
      if (kx::ui::Text* t = o->GetComponentInChildren<kx::ui::Text>(true)) texts.push_back(t->GetText());
  state["floating"] = std::move(texts);
  state["paused"] = Paused();
}

}  // namespace range
