#pragma once
// Range targets: the hit zones (`Points`), the target kinds (`ShootedScript` and its two health
// kinds) and the layout's `TragetManagerScript`, which spawns waves at static and moving points
// and removes targets when their hit or time-up animation ends.
#include <string>
#include <vector>

#include "engine/core/event.h"
#include "engine/core/maths.h"
#include "engine/core/object.h"
#include "engine/scene/component.h"
#include "range/range_data.h"
#include "range/wave_spawner.h"

namespace kx {
class Animator;
class SceneObject;
}  // namespace kx

namespace range {

// Object layers of the range's shootable colliders.
inline constexpr int kTargetLayer = 8;
inline constexpr int kWallLayer = 9;
inline constexpr const char* kShootTragetTag = "ShootTraget";
inline constexpr const char* kWallTag = "Wall";

// "GREAT SHOT 25 POINTS!", "12.5 POINTS!": the prefix by zone, points in shortest form.
std::string PointsToast(float points, bool isPerfect, bool isHeadShot);

class ShootedScript : public kx::Component {
  KX_COMPONENT(ShootedScript)
 public:
  kx::Event<kx::SceneObject*> OnShooted;
  kx::Event<> OnDestroyed;
  kx::Ref<kx::Animator> anim;

  bool isDead() const { return isDead_; }
  // Scores the hit (nothing once dead).
  virtual void TakeDamage(float points, bool isPerfect, bool isHeadShot);
  virtual void TargetDead();
  // At the end of the "Shooted" or "TimeUp" animation: removed once.
  void DestroyTraget();
  void DisableColliders();
  // Starts the time-up animation unless the target is already down.
  void TimeUp();
  bool TimingOut() const { return timingOut_; }

  void VisitFields(kx::FieldVisitor& v) override;
  void DumpState(nlohmann::json& state) const override;

 protected:
  void OnCreate() override;
  void UpdateUI(float points, bool isPerfect, bool isHeadShot);
  void AddScore(float points);
  bool isDead_ = false;

 private:
  bool destroyed_ = false;
  bool timingOut_ = false;
};

// A target with health: it pays out what health it has left and falls at 0. Its bar is a child
// "HealthBar/Fill" scaled along x.
class HTargetShootedScript : public ShootedScript {
  KX_COMPONENT(HTargetShootedScript)
 public:
  float health = 0.0f;
  bool showHpOnHit = true;
  kx::Ref<kx::SceneObject> healthBar;  // shown after the first hit
  kx::Ref<kx::SceneObject> healthFill;

  float currentHealth() const { return currentHealth_; }
  void TakeDamage(float points, bool isPerfect, bool isHeadShot) override;
  void VisitFields(kx::FieldVisitor& v) override;
  void DumpState(nlohmann::json& state) const override;

 protected:
  void OnFirstFrame() override;
  void UpdateBar();
  // Health from the layout's manager, once, before the first hit or frame.
  void EnsureHealth();
  float currentHealth_ = 0.0f;
  bool healthReady_ = false;
  bool depleted_ = false;
};

// Health that never falls: at 0 it counts a hit and later hits score 0.
class HTargetShootedScriptUndestroy : public HTargetShootedScript {
  KX_COMPONENT(HTargetShootedScriptUndestroy)
 public:
  void TakeDamage(float points, bool isPerfect, bool isHeadShot) override;
};

// A hit zone on a collider of a target.
class Points : public kx::Component {
  KX_COMPONENT(Points)
 public:
  float points = 0.0f;
  bool isHeadShot = false;
  bool isPerfect = false;
  // The shot landed here: the target on the zone's root takes it.
  void AddPoints();
  void VisitFields(kx::FieldVisitor& v) override;
};

class TragetManagerScript : public kx::Component {
  KX_COMPONENT(TragetManagerScript)
 public:
  static TragetManagerScript* Instance() { return instance_.Get(); }

  int maxTragetsAtATime = 0;
  float timeOutForTraget = 0.0f;
  float speedOfTraget = 1.0f;
  float scaleOfTraget = 1.0f;
  float selectableProForMove = 0.0f;
  float targetHealth = 0.0f;
  float bulletHoleScale = 1.0f;
  int totalCountForProbality = 0;  // the layout's starting count

  // Settings and the spawn points (world positions) of the level.
  void Init(const TragetInitObj& t, const TargetLayout& layout);
  void InstiateTraget();
  int currentTragetCount() const { return spawner_ ? spawner_->CurrentTragetCount() : 0; }
  // The live targets not yet down, for bots and tests.
  std::vector<ShootedScript*> LiveTargets() const;

  void VisitFields(kx::FieldVisitor& v) override;
  void DumpState(nlohmann::json& state) const override;

 protected:
  void OnCreate() override;
  void OnDestroy() override;
  void OnFrame() override;

 private:
  struct Live {
    kx::Ref<ShootedScript> target;
    WaveSpawner::Spawn spawn;
    float timeUpAt = -1.0f;    // level time of the time-out; < 0 = none
    float moveFrom = -1.0f;    // level time it starts moving (moving points)
    bool moving = false;
    bool removed = false;
  };
  void Spawn(const WaveSpawner::Spawn& s);
  void Removed(std::size_t index);

  static inline kx::Ref<TragetManagerScript> instance_;
  TargetLayout layout_;
  std::unique_ptr<WaveSpawner> spawner_;
  std::vector<Live> live_;
  int pendingRemovals_ = 0;
  int spawned_ = 0;
  float clock_ = 0.0f;
  bool initialised_ = false;
};

}  // namespace range
