#pragma once
// The shooting range driven like a player: finger drags that move the scope (through the input
// camera), taps on the HUD's buttons, and a bot that aims at the best zone of the nearest live
// target and fires until the level is over.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "app/game_manager.h"
#include "app/shell_fixture.h"
#include "engine/animation/animator.h"
#include "engine/camera/camera.h"
#include "engine/scene/scene_object.h"
#include "engine/ui/graphic.h"
#include "range/range_hud.h"
#include "range/range_level_manager.h"
#include "range/range_sniper.h"
#include "range/range_targets.h"

namespace rangetest {

inline constexpr int kAimFinger = 1;
inline constexpr int kTapFinger = 0;

struct RangeRun {
  shelltest::Shell& s;
  explicit RangeRun(shelltest::Shell& shell) : s(shell) {}

  range::LevelManager* Lm() const { return range::LevelManager::Instance(); }
  range::SniperScript* Gun() const { return range::SniperScript::Instance(); }
  range::ToughScriptForSnipper* Scope() const { return range::ToughScriptForSnipper::Instance(); }
  range::TragetManagerScript* Targets() const { return range::TragetManagerScript::Instance(); }
  range::GameOverPannel* Summary() const {
    kx::SceneObject* o = s.At("Canvas/GameOver");
    return o ? o->GetComponent<range::GameOverPannel>() : nullptr;
  }
  std::string Text(const std::string& path) const {
    kx::SceneObject* o = s.At(path);
    auto* t = o ? o->GetComponentInChildren<kx::ui::Text>(true) : nullptr;
    return t ? t->GetText() : "<none>";
  }
  bool Active(const std::string& path) const {
    kx::SceneObject* o = s.At(path);
    return o && o->ActiveInHierarchy();
  }
  bool Playing() const { return Lm() && Lm()->Started() && Gun() && !Lm()->isGameOver; }
  // Steps until the level runs (after a paced load, Continue is tapped).
  bool WaitForPlay(int limit = 900) {
    return s.StepUntil([&] {
      if (LoadingPanel* p = s.Panel(); p && p->ContinueShown()) p->OnBtnContinueClick();
      return Playing() && Scope() && Scope()->interactable;
    }, limit);
  }
  kx::Vec2 AimPoint() const {
    range::SniperScript* g = Gun();
    if (!g) return {};
    kx::SceneObject* c = g->centerTrans.Get();
    const kx::Vec3 p = c ? c->GetTransform().Position() : g->GetTransform().Position();
    return {p.x, p.y};
  }
  kx::Camera* InputCamera() const { return kx::Camera::FindByTag(*s.world, "InputCamera"); }

  // Holds a finger away from the HUD, waits out the click time, then drags so the aim point
  // reaches the goal (clamped by the scope's bounds), correcting twice.
  void AimAt(kx::Vec2 goal) {
    kx::Camera* cam = InputCamera();
    range::ToughScriptForSnipper* scope = Scope();
    if (!cam || !scope) return;
    const kx::Vec2 start(0.42f * static_cast<float>(s.world->Options().screenWidth), 0.55f * static_cast<float>(s.world->Options().screenHeight));
    kx::Input& in = s.world->GetInput();
    in.PressFinger(kAimFinger, start);
    for (int i = 0; i < 12 && !scope->isMove; ++i) s.Step();
    kx::Vec3 finger = cam->ScreenToWorldPoint({start.x, start.y, 0.0f});
    for (int pass = 0; pass < 3 && Scope(); ++pass) {
      const kx::Vec2 err = goal - AimPoint();
      if (std::abs(err.x) < 0.02f && std::abs(err.y) < 0.02f) break;
      finger += kx::Vec3(err.x, err.y, 0.0f) / std::max(Scope()->sensvity, 0.01f);
      const kx::Vec3 screen = cam->WorldToScreenPoint(finger);
      in.MoveFinger(kAimFinger, {screen.x, screen.y});
      s.Step();
    }
    const kx::Vec3 last = cam->WorldToScreenPoint(finger);
    in.ReleaseFinger(kAimFinger, {last.x, last.y});
    s.Step();
  }
  // One press of the fire button (a continuous weapon fires while it is held).
  void Fire(int holdFrames = 1) {
    const kx::Vec2 at = s.Centre("Canvas/HUD/Fire");
    s.world->GetInput().PressFinger(kTapFinger, at);
    s.Step(holdFrames);
    s.world->GetInput().ReleaseFinger(kTapFinger, at);
    s.Step();
  }
  bool WaitReady(int limit = 400) {
    return s.StepUntil([&] { return !Playing() || (Gun() && Gun()->Ready() && !Lm()->isChangingWepon); }, limit);
  }

  // The zone a careful shooter picks: the one worth most.
  static range::Points* BestZone(range::ShootedScript& t) {
    range::Points* best = nullptr;
    for (range::Points* p : t.Owner().GetComponentsInChildren<range::Points>())
      if (!best || p->points > best->points) best = p;
    return best;
  }
  range::ShootedScript* Nearest() const {
    range::TragetManagerScript* m = Targets();
    if (!m) return nullptr;
    range::ShootedScript* best = nullptr;
    float bestD = std::numeric_limits<float>::max();
    const kx::Vec2 aim = AimPoint();
    for (range::ShootedScript* t : m->LiveTargets()) {
      const kx::Vec3 p = t->Owner().GetTransform().Position();
      const float d = std::hypot(p.x - aim.x, p.y - aim.y);
      if (d < bestD) {
        bestD = d;
        best = t;
      }
    }
    return best;
  }

  // Aims at the nearest live target's best zone and fires once. False when there was nothing
  // to shoot at within the wait.
  bool ShootNearest(int waitFrames = 120) {
    // A target still popping up has its zones low; wait until it stands.
    auto standing = [&] {
      range::ShootedScript* t = Nearest();
      return t && BestZone(*t) && (!t->anim || t->anim->IsInState("Idle"));
    };
    if (!s.StepUntil([&] { return !Playing() || standing(); }, waitFrames)) return false;
    if (!Playing()) return false;
    range::ShootedScript* t = Nearest();
    const kx::Ref<range::ShootedScript> target(t);
    range::Points* zone = BestZone(*t);
    const kx::Vec3 p0 = zone->Owner().GetTransform().Position();
    s.Step();
    if (!target.Get() || !Playing()) return false;
    const kx::Vec3 p1 = zone->Owner().GetTransform().Position();
    const kx::Vec2 v(p1.x - p0.x, p1.y - p0.y);  // per frame
    if (std::hypot(v.x, v.y) > 1e-4f) {
      // A runner: wait for it ahead on its rail with the chest zone, and fire as it arrives.
      for (range::Points* z : t->Owner().GetComponentsInChildren<range::Points>())
        if (z->Owner().Name() == "ChestZone") zone = z;
      const kx::Ref<range::Points> ref(zone);
      const kx::Vec3 q = zone->Owner().GetTransform().Position();
      AimAt({q.x + v.x * 30.0f, q.y + v.y * 30.0f});
      if (!WaitReady()) return false;
      const kx::Vec2 aim = AimPoint();
      const bool arrived = s.StepUntil([&] {
        range::Points* z = ref.Get();
        if (!z || !Playing()) return true;
        const kx::Vec3 c = z->Owner().GetTransform().Position();
        return std::abs(c.x + v.x - aim.x) < 0.08f && std::abs(c.y - aim.y) < 0.15f;
      }, 90);
      if (!arrived || !ref.Get() || !Playing()) return false;
    } else {
      const kx::Ref<range::Points> ref(zone);
      AimAt({p1.x, p1.y});
      if (!ref.Get() || !WaitReady()) return false;
    }
    Fire(Gun() && Gun()->isContinues ? 3 : 1);
    return true;
  }

  // Plays until the game-over summary shows; bounded.
  bool Bot(int maxShots = 400) {
    for (int i = 0; i < maxShots && Playing(); ++i) {
      if (Gun() && Gun()->currentBulletsInRound + Gun()->avaliableBullets == 0 && !Lm()->OtherSetsEmpty()) {
        s.Tap("Canvas/HUD/Switch");
        WaitReady();
        continue;
      }
      if (!ShootNearest()) s.Step();
    }
    return s.StepUntil([&] { return Summary() && Summary()->Owner().ActiveInHierarchy() && Summary()->Result().score >= 0 && Lm()->isGameOver; }, 4000);
  }
};

}  // namespace rangetest
