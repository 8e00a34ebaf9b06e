/*
 * Builds the current level on the first frame that allows it, then drives weapon changes and the
 * time limit from OnFrame. StartLevel is retried each frame until it reports that it is settled,
 * and only then do the later steps run. Ammunition lives in two places: the equipped SniperScript
 * uses it, and weponSetList keeps it while a weapon is put away, with StepChange copying between
 * them. The end of the level travels through the static OnGameOver event, which this component
 * also listens to in order to set isGameOver.
 */
#include "range/range_level_manager.h"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "app/game_manager.h"
#include "app/loading_panel.h"
#include "app/shared_ui_manager.h"
#include "engine/content/component_registry.h"
#include "engine/content/content_store.h"
#include "engine/core/log.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/world.h"
#include "range/range_hud.h"
#include "range/range_sniper.h"
#include "range/range_targets.h"

KX_REGISTER_COMPONENT(range::LevelManager);

namespace range {

namespace {
// Accepts null, so optional scene objects may stay unset, and leaves an object alone when it is
// already in the wanted state.
void Show(kx::SceneObject* o, bool on) {
  if (o && o->ActiveSelf() != on) o->SetActive(on);
}
kx::Vec3 PositionOf(const kx::Ref<kx::SceneObject>& o) { return o ? o->GetTransform().Position() : kx::Vec3(0.0f); }

// Moves (x, y) towards the target by at most step; z stays.
bool StepTowards(kx::Transform& t, kx::Vec2 target, float step, float within) {
  kx::Vec3 p = t.Position();
  kx::Vec2 d = target - kx::Vec2(p.x, p.y);
  const float len = std::sqrt(d.x * d.x + d.y * d.y);
  // Being close enough counts as arrived without moving, so the caller places the object exactly
  // if that matters.
  if (len <= within) return true;
  // Scales the offset down to the step, or takes all of it when the target is nearer, so it can't
  // overshoot. At 40 units a second and a 0.02 s frame the step is 0.8, and a distance of 12
  // shrinks to 11.2.
  const kx::Vec2 move = len <= step ? d : d * (step / len);
  t.SetPosition({p.x + move.x, p.y + move.y, p.z});
  // Tests the distance left after the move, so arrival is reported in the same frame: 0.85 away
  // with a step of 0.8 leaves 0.05, which is within 0.1.
  return len - std::min(step, len) <= within;
}
}  // namespace

void LevelManager::VisitFields(kx::FieldVisitor& v) {
  v("gamePlayPannelScript", gamePlayPannelScript);
  v("cityEnvironmentTragetTrans", cityEnvironmentTragetTrans);
  v("tragetManagerTragetTrans", tragetManagerTragetTrans);
  v("gunTragetTrans", gunTragetTrans);
  v("camTransform", camTransform);
  v("outsideVec", outsideVec);
  v("lerbRateForChange", lerbRateForChange);
  v("waitForChange", waitForChange);
  v("idlePosForAcc", idlePosForAcc);
  v("sensitivityForAccel", sensitivityForAccel);
  v("switchWeapon", switchWeapon);
  v("cameraPreview", cameraPreview);
  v("previewPlane", previewPlane);
}

void LevelManager::Validate(kx::ValidationReport& report) {
  if (!camTransform) report.Error("camTransform is not set");
  // Written as a negated comparison so that NaN is reported too, not just zero and negative rates.
  if (!(lerbRateForChange > 0.0f)) report.Error("lerbRateForChange must be above 0");
}

void LevelManager::OnCreate() {
  instance_ = kx::Ref<LevelManager>(this);
  isGameOver = false;
  OnGameOver.Add(this, [this] { OnGameOverLoc(); });
}

void LevelManager::OnDestroy() {
  // The event is static and outlives this component; a listener left behind would call through a
  // dead this pointer.
  OnGameOver.RemoveOwner(this);
  // Clears the slot only if it still points here, so a manager created later keeps its
  // registration.
  if (instance_.Get() == this) instance_ = {};
}

void LevelManager::OnGameOverLoc() { isGameOver = true; }

WeponSet* LevelManager::CurrentSet() {
  if (weponSetList.empty()) return nullptr;
  // currentWeponInt only counts up, so the remainder turns it into an index: with two sets, a
  // count of 3 selects set 1.
  return &weponSetList[static_cast<std::size_t>(currentWeponInt) % weponSetList.size()];
}

bool LevelManager::OtherSetsEmpty() const {
  if (weponSetList.empty()) return true;
  const std::size_t current = static_cast<std::size_t>(currentWeponInt) % weponSetList.size();
  for (std::size_t i = 0; i < weponSetList.size(); ++i)
    if (i != current && !weponSetList[i].Empty()) return false;
  return true;
}

// False means "try again next frame"; true means the start is settled, including the failure case,
// where noLevel_ keeps OnFrame idle and the error is logged just once.
bool LevelManager::StartLevel() {
  GameManager* gm = GameManager::Instance();
  if (!gm) return false;
  // After a paced load the level waits for the loading panel's Continue.
  if (SharedUIManager* shared = SharedUIManager::Instance())
    if (LoadingPanel* panel = shared->GetLoadingPanel(); panel && panel->Owner().ActiveInHierarchy()) return false;
  started_ = true;
  level_ = gm->CurrentLevelOrFirst();
  if (!level_ || level_->guns.empty()) {
    kx::Log::Error(level_ ? "Range: level " + std::to_string(level_->levelDetails.levelNo) + " has no weapon" : "Range: no level to play");
    noLevel_ = true;
    return true;
  }
  SetupTheLevel();
  // Raised after the scenery, targets and first weapon are set up but before timer is loaded, so a
  // listener that needs the limit should read gamePlayTime.
  OnLevelStart.Raise(isTimerMode_);
  bulletsFired = 0;
  if (isTimerMode_) timer = gamePlayTime;
  Show(switchWeapon.Get(), weponSetList.size() > 1);
  return true;
}

void LevelManager::SetupTheLevel() {
  kx::World& world = GetWorld();
  const Level& lvl = *level_;
  if (kx::SceneObject* scenery = world.Content().Template(lvl.environmentSetup.cityBackgroundPref)) {
    kx::SceneObject* made = world.Instantiate(*scenery, cityEnvironmentTragetTrans.Get());
    made->GetTransform().SetPosition(PositionOf(cityEnvironmentTragetTrans));
    made->GetTransform().SetLocalScale(kx::Vec3(1.0f));
  } else {
    kx::Log::Error("Range: the scenery '" + lvl.environmentSetup.cityBackgroundPref + "' cannot be made");
  }
  kx::SceneObject* layout = world.CreateObject("Targets", tragetManagerTragetTrans.Get());
  layout->GetTransform().SetPosition(PositionOf(tragetManagerTragetTrans));
  TragetManagerScript* targets = layout->AddComponent<TragetManagerScript>();
  targets->Init(ToInit(lvl.tragetSettings), lvl.layout);
  targets_ = kx::Ref<TragetManagerScript>(targets);

  if (kx::SceneObject* cam = camTransform.Get())
    cam->GetTransform().SetPosition({lvl.environmentSetup.mainCameraPos.x, lvl.environmentSetup.mainCameraPos.y, -333.0f});
  gamePlayTime = lvl.gamePlaySettings.gamePlayTime;
  isTimerMode_ = !lvl.gamePlaySettings.noTime;
  weponSetList.clear();
  for (const GunShooting& g : lvl.guns) weponSetList.push_back(MakeWeponSet(g));
  isStart = false;  // the sets hold each weapon's starting ammunition
  // Index 0 exists because StartLevel turns away a level without guns, and it matches the initial
  // currentWeponInt.
  SetUpTheGunFromWeponSet(weponSetList[0], PositionOf(gunTragetTrans));
  Show(cameraPreview.Get(), lvl.environmentSetup.enableCamPreview);
  Show(previewPlane.Get(), lvl.environmentSetup.enableCamPreview);
}

// Creates the weapon, gives it the set's settings and rounds, then refreshes the HUD. On failure
// it returns null before touching the HUD or weapon_, so callers must handle null.
SniperScript* LevelManager::SetUpTheGunFromWeponSet(WeponSet& set, const kx::Vec3& pos) {
  kx::World& world = GetWorld();
  kx::SceneObject* original = set.gun ? world.Content().Template(set.gun->gunPref) : nullptr;
  if (!original) {
    kx::Log::Error("Range: the weapon '" + (set.gun ? set.gun->gunPref : std::string()) + "' cannot be made");
    return nullptr;
  }
  kx::SceneObject* made = world.Instantiate(*original, pos, kx::Quat(1.0f, 0.0f, 0.0f, 0.0f));
  const kx::Vec3 scale = set.gun->sniperSettings.gunProperites.gunScale;
  // The configured scale counts only if all three axes are positive; otherwise the template's own
  // scale stays.
  if (scale.x > 0.0f && scale.y > 0.0f && scale.z > 0.0f) made->GetTransform().SetLocalScale(scale);
  SniperScript* sniper = made->GetComponent<SniperScript>();
  if (!sniper) {
    kx::Log::Error("Range: the weapon '" + set.gun->gunPref + "' has no SniperScript");
    world.Destroy(made);
    return nullptr;
  }
  sniper->Init(ToInit(set.gun->sniperSettings));
  sniper->isContinues = set.gun->continuous;
  // Zero or less means the level sets no interval, and the weapon keeps its own.
  if (set.gun->timeBetweenFire > 0.0f) sniper->timeBetweenFire = set.gun->timeBetweenFire;
  sniper->SetAmmunition(set.currentBulletsCount, set.avaliableBulletWithoutLoad);
  if (GamePlayPannelScript* hud = gamePlayPannelScript.Get()) {
    hud->Init({set.gun->bulletSettings}, sniper->bulletPref, sniper->bulletIconWidth, sniper->bulletsPerRound);
    hud->SetBulletPannel(sniper->bulletsPerRound);
    hud->UpdateBulletUI(set.currentBulletsCount);
    hud->UpdateBulletText();
  }
  weapon_ = kx::Ref<SniperScript>(sniper);
  return sniper;
}

// Only starts the change; StepChange carries it out over the following frames. Requests are
// ignored with a single weapon, during a change or a reload, after game over and before the start.
void LevelManager::ChangeWepon() {
  if (weponSetList.size() <= 1 || isChangingWepon || isGameOver || !started_) return;
  SniperScript* w = weapon_.Get();
  if (!w || w->isReloading) return;
  isChangingWepon = true;
  changePhase_ = 1;
  kx::SceneObject* cam = camTransform.Get();
  if (cam) {
    // Remembers the camera's offset from the weapon for reattaching later. A camera that isn't the
    // weapon's child gets a centred offset with only the depth difference: camera z -333 and
    // weapon z 0 give (0, 0, -333).
    cameraLocal_ = cam->Parent() == &w->Owner() ? cam->GetTransform().LocalPosition() : kx::Vec3(0.0f, 0.0f, cam->GetTransform().Position().z - w->GetTransform().Position().z);
    // The camera must leave the weapon before the slide, since the old weapon is destroyed halfway
    // through the change.
    cam->SetParent(nullptr, true);
  }
  const kx::Vec3 p = w->GetTransform().Position();
  changeHome_ = {p.x, p.y};
}

// Advances the change by one frame. With the default fields each slide covers 12 units at 40 a
// second, about 0.3 s, and the wait between them adds another 0.3 s.
void LevelManager::StepChange(float dt) {
  const kx::Vec2 out = changeHome_ + outsideVec;
  const float step = lerbRateForChange * dt;
  SniperScript* w = weapon_.Get();
  switch (changePhase_) {
    case 1:
      // A missing weapon counts as arrived, so the change can't stall and leave isChangingWepon
      // set.
      if (!w || StepTowards(w->GetTransform(), out, step, 0.1f)) {
        changePhase_ = 2;
        changeWait_ = waitForChange;
      }
      break;
    case 2: {
      changeWait_ -= dt;
      if (changeWait_ > 0.0f) break;
      WeponSet* put = CurrentSet();
      // The rounds must be saved before the weapon is destroyed and before currentWeponInt moves
      // on, while CurrentSet still means the outgoing weapon.
      if (w && put) {
        put->currentBulletsCount = w->currentBulletsInRound;
        put->avaliableBulletWithoutLoad = w->avaliableBullets;
        weaponScale_ = w->GetTransform().LocalScale();
        GetWorld().Destroy(&w->Owner());
      }
      currentWeponInt += 1;
      // The new weapon starts at the outside point. The local w still refers to the old one, so
      // sliding in waits for the next call, which fetches weapon_ again.
      SniperScript* next = CurrentSet() ? SetUpTheGunFromWeponSet(*CurrentSet(), {out.x, out.y, 0.0f}) : nullptr;
      if (next) next->GetTransform().SetLocalScale(weaponScale_);
      changePhase_ = 3;
      break;
    }
    case 3:
      if (!w || StepTowards(w->GetTransform(), changeHome_, step, 0.1f)) {
        if (w) {
          const kx::Vec3 p = w->GetTransform().Position();
          // Removes the remaining gap of up to 0.1. The next change takes its home from this
          // position, so leftover gaps would otherwise add up.
          w->GetTransform().SetPosition({changeHome_.x, changeHome_.y, p.z});
          if (kx::SceneObject* cam = camTransform.Get()) {
            cam->SetParent(&w->Owner(), false);
            cam->GetTransform().SetLocalPosition(cameraLocal_);
          }
        }
        changePhase_ = 0;
        isChangingWepon = false;
      }
      break;
    default: break;
  }
}

void LevelManager::OnFrame() {
  if (!started_ && !StartLevel()) return;
  if (noLevel_) return;
  const float dt = GetWorld().GetTime().DeltaTime();
  // Runs regardless of isGameOver, so a change already under way still finishes and the camera
  // gets reattached.
  if (changePhase_ != 0) StepChange(dt);
  if (!isGameOver && isTimerMode_) {
    if (timer > 0.0f) {
      timer -= dt;
      OnTimerUpdate.Raise(timer);
    }
    // Ends the level once less than a frame is left: 0.03 s minus a 0.02 s frame leaves 0.01,
    // which is below 0.02.
    if (timer < dt) RequetToFinishLevel();
  }
}

void LevelManager::ChangeInputTypeFun() { ChangeInputMethod.Raise(); }

void LevelManager::RequetToFinishLevel() {
  // Lets the event go out once per level, however many callers ask for the end.
  if (finished_) return;
  finished_ = true;
  OnGameOver.Raise();
}

void LevelManager::RequestToNextLevel() {
  GameManager* gm = GameManager::Instance();
  if (!gm || !level_) return;
  const int next = level_->levelDetails.levelNo + 1;
  // Checked before the current level is changed, so a refusal leaves the selection as it was. The
  // result serves only as a yes or no; the level selected is the present number plus one, 5 after
  // 4.
  if (!gm->GetNextLevel(level_->levelDetails.levelNo)) return;
  gm->SetCurrentLevel(gm->CurrentLevelGroupId(), next);
  GameManager::LoadScene(GetWorld().ActiveScene() ? GetWorld().ActiveScene()->Name() : "ShootingRange", true);
}

void LevelManager::GoToMain() { GameManager::LoadScene("LevelChooser", true); }

void LevelManager::DumpState(nlohmann::json& state) const {
  state["started"] = started_;
  if (level_) state["level"] = level_->levelDetails.levelNo;
  if (GameManager* gm = GameManager::Instance()) state["group"] = gm->CurrentLevelGroupId();
  state["score"] = score;
  state["timer"] = timer;
  state["isGameOver"] = isGameOver;
  state["isChangingWepon"] = isChangingWepon;
  state["currentWeponInt"] = currentWeponInt;
  state["bulletsFired"] = bulletsFired;
  state["totalTraget"] = totalTraget;
  state["shootedTraget"] = shootedTraget;
  nlohmann::json sets = nlohmann::json::array();
  // These are the counts stored in the sets, which StepChange updates when a weapon is put away.
  for (const WeponSet& s : weponSetList)
    sets.push_back({{"gun", s.gun ? s.gun->gunId : 0}, {"magazine", s.currentBulletsCount}, {"reserve", s.avaliableBulletWithoutLoad}});
  state["weponSets"] = std::move(sets);
}

}  // namespace range
