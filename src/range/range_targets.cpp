/*
 * Spawns targets in waves, takes the hits on them and turns those into score and on-screen text. A
 * struck zone passes its points to the target above it, which scores them and may die. Death or a
 * timeout disables the colliders and plays a clip, or destroys the target directly if there is no
 * such animation. Destruction is reported to the manager, which frees the spawn point on a later
 * pass of its frame update and asks the spawner whether a new wave is due. The manager does
 * nothing until Init has built the spawner and the level has started.
 */
#include "range/range_targets.h"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "engine/animation/animator.h"
#include "engine/content/component_registry.h"
#include "engine/content/content_store.h"
#include "engine/core/log.h"
#include "engine/physics/collider2d.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/world.h"
#include "range/range_hud.h"
#include "range/range_level_manager.h"

KX_REGISTER_COMPONENT(range::ShootedScript);
KX_REGISTER_COMPONENT(range::HTargetShootedScript);
KX_REGISTER_COMPONENT(range::HTargetShootedScriptUndestroy);
KX_REGISTER_COMPONENT(range::Points);
KX_REGISTER_COMPONENT(range::TragetManagerScript);

namespace range {

std::string PointsToast(float points, bool isPerfect, bool isHeadShot) {
  // Both flags together give one joint prefix instead of two, and a plain hit gets none.
  const char* prefix = isPerfect && isHeadShot ? "GREAT SHOT " : isHeadShot ? "HEAD SHOT " : isPerfect ? "PERFECT " : "";
  return prefix + ShortFloat(points) + " POINTS!";
}

// --- targets ---

void ShootedScript::VisitFields(kx::FieldVisitor& v) { v("anim", anim); }

void ShootedScript::OnCreate() {
  if (!anim) anim = GetComponent<kx::Animator>();
  if (kx::Animator* a = anim.Get())
    a->ClipEnded.Add(this, [this](const std::string& state) {
      // The end of either closing clip is what removes an animated target; TargetDead and TimeUp
      // only start the clip.
      if (state == "Shooted" || state == "TimeUp") DestroyTraget();
    });
  // A dying target stays in the scene while its clip plays, so its colliders are switched off to
  // keep it from being hit again.
  OnShooted.Add(this, [this](kx::SceneObject*) { DisableColliders(); });
}

void ShootedScript::AddScore(float points) {
  LevelManager* lm = LevelManager::Instance();
  if (!lm) return;
  lm->score += points;
  // The display receives the new total, not the points of this hit.
  if (GamePlayPannelScript* hud = GamePlayPannelScript::Instance()) hud->UpdatePointsWon(lm->score);
}

void ShootedScript::UpdateUI(float points, bool isPerfect, bool isHeadShot) {
  if (LevelManager* lm = LevelManager::Instance()) lm->shootedTraget += 1;
  if (UIManagerScript* ui = UIManagerScript::Instance()) ui->CreateFloatingText(PointsToast(points, isPerfect, isHeadShot));
}

// One hit is enough here: the zone's points are scored in full and the target dies.
void ShootedScript::TakeDamage(float points, bool isPerfect, bool isHeadShot) {
  if (isDead_ || destroyed_) return;
  UpdateUI(points, isPerfect, isHeadShot);
  AddScore(points);
  TargetDead();
}

void ShootedScript::TargetDead() {
  if (isDead_) return;
  // Set before the event is raised, so a listener that leads back here returns at once.
  isDead_ = true;
  OnShooted.Raise(&Owner());
  kx::Animator* a = anim.Get();
  if (a && a->HasParameter("Shooted")) a->SetBool("Shooted", true);
  else DestroyTraget();
}

// Removes the target without scoring. isDead_ stays false, and timingOut_ stops a second call.
void ShootedScript::TimeUp() {
  if (isDead_ || timingOut_ || destroyed_) return;
  timingOut_ = true;
  DisableColliders();
  kx::Animator* a = anim.Get();
  if (a && a->HasParameter("TimeUp")) a->SetTrigger("TimeUp");
  else DestroyTraget();
}

void ShootedScript::DestroyTraget() {
  // Death, timeout and the clip's end can each lead here; the flag makes the destruction and its
  // event happen once.
  if (destroyed_) return;
  destroyed_ = true;
  DisableColliders();
  GetWorld().Destroy(&Owner());
  OnDestroyed.Raise();
}

void ShootedScript::DisableColliders() {
  for (kx::Collider2D* c : Owner().GetComponentsInChildren<kx::Collider2D>(true)) c->SetEnabled(false);
}

void ShootedScript::DumpState(nlohmann::json& state) const {
  state["isDead"] = isDead_;
  state["timingOut"] = timingOut_;
}

void HTargetShootedScript::VisitFields(kx::FieldVisitor& v) {
  ShootedScript::VisitFields(v);
  v("health", health);
  v("showHpOnHit", showHpOnHit);
  v("healthBar", healthBar);
  v("healthFill", healthFill);
}

void HTargetShootedScript::OnFirstFrame() { EnsureHealth(); }

// Called from both the first frame and TakeDamage, because a hit may come before the first frame.
// The flag keeps a later call from restoring lost health. A positive targetHealth from the manager
// replaces the authored value, and a health that is not positive becomes 1, which keeps the bar's
// division defined.
void HTargetShootedScript::EnsureHealth() {
  if (healthReady_) return;
  healthReady_ = true;
  if (TragetManagerScript* m = TragetManagerScript::Instance(); m && m->targetHealth > 0.0f) health = m->targetHealth;
  if (!(health > 0.0f)) health = 1.0f;
  currentHealth_ = health;
  if (kx::SceneObject* bar = healthBar.Get()) bar->SetActive(false);
}

void HTargetShootedScript::UpdateBar() {
  if (!showHpOnHit || !(health > 0.0f)) return;
  // The bar stays hidden until the first hit, and a target killed by that hit does not show it.
  // After a hit of 10 on 40 health the fill is scaled to 0.75.
  if (kx::SceneObject* bar = healthBar.Get(); bar && !bar->ActiveSelf()) bar->SetActive(!isDead_);
  if (kx::SceneObject* fill = healthFill.Get()) {
    kx::Vec3 s = fill->GetTransform().LocalScale();
    s.x = std::max(currentHealth_ / health, 0.0f);
    fill->GetTransform().SetLocalScale(s);
  }
}

void HTargetShootedScript::TakeDamage(float points, bool isPerfect, bool isHeadShot) {
  if (isDead_) return;
  EnsureHealth();
  if (points < currentHealth_) {
    currentHealth_ -= points;
  } else {
    // The killing hit scores only the health that was left: 8 points against 5 remaining score 5,
    // so the hits on one target add up to its health.
    points = currentHealth_;
    currentHealth_ = 0.0f;
    TargetDead();
  }
  AddScore(points);
  UpdateUI(points, isPerfect, isHeadShot);
  UpdateBar();
}

void HTargetShootedScript::DumpState(nlohmann::json& state) const {
  ShootedScript::DumpState(state);
  state["health"] = health;
  state["currentHealth"] = currentHealth_;
}

// The target is not killed at zero health. Later hits score 0 but are still shown and still
// counted in shootedTraget.
void HTargetShootedScriptUndestroy::TakeDamage(float points, bool isPerfect, bool isHeadShot) {
  EnsureHealth();
  if (depleted_) {
    points = 0.0f;
  } else if (points < currentHealth_) {
    currentHealth_ -= points;
  } else {
    points = currentHealth_;
    currentHealth_ = 0.0f;
    depleted_ = true;
  }
  AddScore(points);
  UpdateUI(points, isPerfect, isHeadShot);
  UpdateBar();
}

void Points::VisitFields(kx::FieldVisitor& v) {
  v("points", points);
  v("isHeadShot", isHeadShot);
  v("isPerfect", isPerfect);
}

void Points::AddPoints() {
  // The target this zone belongs to (targets live under their layout, not at a scene root).
  if (ShootedScript* s = Owner().GetComponentInParent<ShootedScript>(true)) s->TakeDamage(points, isPerfect, isHeadShot);
}

// --- the layout ---

void TragetManagerScript::VisitFields(kx::FieldVisitor& v) {
  v("maxTragetsAtATime", maxTragetsAtATime);
  v("timeOutForTraget", timeOutForTraget);
  v("speedOfTraget", speedOfTraget);
  v("scaleOfTraget", scaleOfTraget);
  v("selectableProForMove", selectableProForMove);
  v("targetHealth", targetHealth);
  v("bulletHoleScale", bulletHoleScale);
  v("totalCountForProbality", totalCountForProbality);
}

void TragetManagerScript::OnCreate() { instance_ = kx::Ref<TragetManagerScript>(this); }

void TragetManagerScript::OnDestroy() {
  if (instance_.Get() == this) instance_ = {};
}

void TragetManagerScript::Init(const TragetInitObj& t, const TargetLayout& layout) {
  maxTragetsAtATime = t.maxTragetAtTime;
  timeOutForTraget = t.timeOutForTraget;
  speedOfTraget = t.speedOfTheTraget;
  targetHealth = t.targetHP;
  scaleOfTraget = t.scaleOfTraget;
  selectableProForMove = t.selectProbalitiesForMove;
  layout_ = layout;
  // Built after the fields above because it takes the limits from them; the point counts come from
  // the copied layout.
  spawner_ = std::make_unique<WaveSpawner>(static_cast<int>(layout_.simpleSpawnPoints.size()), static_cast<int>(layout_.moveSpawnPoints.size()),
                                           maxTragetsAtATime, selectableProForMove, totalCountForProbality);
  initialised_ = false;
}

void TragetManagerScript::InstiateTraget() {
  if (!spawner_) return;
  for (const WaveSpawner::Spawn& s : spawner_->InstiateTraget(GetWorld().GetRandom())) Spawn(s);
}

namespace {
// Runs from 0 to 1 and back with a period of 2: 0.5 gives 0.5, 1 gives 1, 1.5 gives 0.5 again.
// Negative input counts as 0.
float PingPong(float t) {
  const float m = std::fmod(std::max(t, 0.0f), 2.0f);
  return m <= 1.0f ? m : 2.0f - m;
}
}  // namespace

// s.point indexes the moving or the fixed list depending on s.moving, so the two must be read
// together.
void TragetManagerScript::Spawn(const WaveSpawner::Spawn& s) {
  const std::string& pref = s.moving ? layout_.moveSpawnPoints[static_cast<std::size_t>(s.point)].tragetPref
                                     : layout_.simpleSpawnPoints[static_cast<std::size_t>(s.point)].tragetPref;
  kx::SceneObject* original = GetWorld().Content().Template(pref);
  Live live;
  live.spawn = s;
  live.moving = s.moving;
  if (!original) {
    kx::Log::Error("Range: the target template '" + pref + "' cannot be made");
    live.removed = true;  // frees its point next frame, so the waves go on
    live_.push_back(live);
    ++pendingRemovals_;
    return;
  }
  kx::Vec3 at;
  if (s.moving) {
    const MoveSpawnPoint& m = layout_.moveSpawnPoints[static_cast<std::size_t>(s.point)];
    // The same formula as in OnFrame, driven by the shared clock. With speed 5 and clock 3 the
    // phase is 1.5, which is halfway on the way back.
    at = m.start + (m.end - m.start) * PingPong(clock_ * speedOfTraget / 10.0f);
    live.moveFrom = clock_ + m.waitTime;
  } else {
    at = layout_.simpleSpawnPoints[static_cast<std::size_t>(s.point)].position;
    // A timeout of 0 means the target stays until it is shot. Moving targets are given no timeout.
    if (timeOutForTraget != 0.0f) live.timeUpAt = clock_ + timeOutForTraget;
  }
  kx::SceneObject* target = GetWorld().Instantiate(*original, &Owner());
  target->SetName("Target" + std::to_string(++spawned_));
  target->GetTransform().SetPosition(at);
  target->GetTransform().SetLocalScale(kx::Vec3(scaleOfTraget));
  if (LevelManager* lm = LevelManager::Instance()) lm->totalTraget += 1;
  ShootedScript* shot = target->GetComponent<ShootedScript>();
  // Without this component the zones would have nothing to pass their points to.
  if (!shot) shot = target->AddComponent<ShootedScript>();
  live.target = kx::Ref<ShootedScript>(shot);
  live_.push_back(live);
  const kx::Ref<ShootedScript> ref = live.target;
  // Finds the entry by its target, since indexes into live_ shift when other entries are erased.
  shot->OnDestroyed.Add(this, [this, ref] {
    for (std::size_t i = 0; i < live_.size(); ++i)
      if (!live_[i].removed && live_[i].target.Get() == ref.Get()) Removed(i);
  });
}

// Only marks the entry. TimeUp can lead here while OnFrame is looping over live_, and erasing at
// that moment would break the loop.
void TragetManagerScript::Removed(std::size_t index) {
  live_[index].removed = true;
  ++pendingRemovals_;
}

std::vector<ShootedScript*> TragetManagerScript::LiveTargets() const {
  std::vector<ShootedScript*> out;
  for (const Live& l : live_)
    if (ShootedScript* s = l.target.Get(); s && !l.removed && !s->isDead() && !s->TimingOut() && s->Owner().ActiveInHierarchy()) out.push_back(s);
  return out;
}

void TragetManagerScript::OnFrame() {
  if (!spawner_) return;
  LevelManager* lm = LevelManager::Instance();
  if (lm && !lm->Started()) return;
  // The clock starts with the level, so timeouts and waits do not run down beforehand.
  clock_ += GetWorld().GetTime().DeltaTime();
  if (!initialised_) {
    initialised_ = true;
    InstiateTraget();
    // The weapon reads this value when it leaves a hole on a wall.
    bulletHoleScale = scaleOfTraget;
    return;
  }
  // Removals of the last frame free their points; the next wave follows as the spawner says.
  if (pendingRemovals_ > 0) {
    bool due = false;
    for (std::size_t i = 0; i < live_.size();) {
      if (!live_[i].removed) {
        ++i;
        continue;
      }
      // The call stands on the left so that it runs for each removed entry; with due first, the
      // short circuit would skip it and leave points occupied.
      due = spawner_->DestroyedOne(live_[i].spawn) || due;
      live_.erase(live_.begin() + static_cast<std::ptrdiff_t>(i));
    }
    // Reset before the new wave, because Spawn raises the count again when a template is missing.
    // The wave itself waits until the loop is over, as it adds to live_.
    pendingRemovals_ = 0;
    if (due) InstiateTraget();
  }
  if (spawner_->NeedsWave()) InstiateTraget();  // a wave that placed nothing is tried again

  for (Live& l : live_) {
    ShootedScript* s = l.target.Get();
    if (!s || l.removed) continue;
    if (l.timeUpAt >= 0.0f && clock_ >= l.timeUpAt) {
      // Cleared so that the timeout fires once.
      l.timeUpAt = -1.0f;
      s->TimeUp();
    }
    // A dead target stops where it was hit while its clip plays.
    if (l.moving && l.moveFrom >= 0.0f && clock_ >= l.moveFrom && !s->isDead()) {
      const MoveSpawnPoint& m = layout_.moveSpawnPoints[static_cast<std::size_t>(l.spawn.point)];
      s->Owner().GetTransform().SetPosition(m.start + (m.end - m.start) * PingPong(clock_ * speedOfTraget / 10.0f));
    }
  }
}

void TragetManagerScript::DumpState(nlohmann::json& state) const {
  state["currentTragetCount"] = currentTragetCount();
  state["live"] = LiveTargets().size();
  state["spawned"] = spawned_;
  state["bulletHoleScale"] = bulletHoleScale;
}

}  // namespace range
