/*
 * Turns draws from the caller's generator into actions on one Workshop, with at most one action
 * per call. The finger's state and position are kept between calls, so one object has to serve the
 * whole run. The caller advances the world after each call, and at the end asks whether the finger
 * is still down and lifts it.
 */
#pragma once
// One frame of a seeded soak: a simulator call, a shake, a mode change, or a finger pressed on,
// dragged over or lifted from one of the gun's touch targets.
#include <utility>
#include <vector>

#include "engine/core/random.h"
#include "simulator_fixture.h"

namespace guntest {

class RandomSoakStep {
 public:
  RandomSoakStep(Workshop& w, GunAutoSimulator* sim, std::vector<kx::SceneObject*> targets)
      : w_(w), sim_(sim), targets_(std::move(targets)) {}

  void operator()(kx::Random& random) {
    auto& input = w_.tw->GetInput();
    int roll = random.Range(0, 100);
    switch (roll) {
      case 0: sim_->FireOnce(); break;
      case 1: sim_->TriggerStart(); break;
      case 2: sim_->TriggerEnd(); break;
      case 3:
        if (sim_->CanReload()) sim_->Reload();
        break;
      case 4:
        if (sim_->CanLoad()) sim_->Load();
        break;
      case 5:
        if (sim_->CanSwitch()) sim_->Switch();
        break;
      case 6: InputController::ShakeDetected.Raise(); break;
      case 7: w_.manager->SetCurrentMode(random.Range(0, 2) == 0 ? Mode::BuildMode : Mode::SimulationMode); break;
      default:
        // Rolls 8 to 29 go to the finger and 30 to 99 do nothing. With the finger up all 22 press
        // it; with it down, 8 to 24 drag and 25 to 29 lift.
        if (roll < 30) {
          if (!fingerDown_) {
            // The integer range excludes its upper end, so the size itself is a valid limit; the
            // list must not be empty.
            kx::SceneObject* target = targets_[static_cast<size_t>(random.Range(0, static_cast<int>(targets_.size())))];
            finger_ = w_.ScreenOf(target) + kx::Vec2(random.Range(-10.0f, 10.0f), random.Range(-10.0f, 10.0f));
            input.PressFinger(0, finger_);
            fingerDown_ = true;
          } else if (roll < 25) {
            finger_ += kx::Vec2(random.Range(-60.0f, 60.0f), random.Range(-60.0f, 60.0f));
            input.MoveFinger(0, finger_);
          } else {
            input.ReleaseFinger(0, finger_);
            fingerDown_ = false;
          }
        }
        break;
    }
  }

  bool FingerDown() const { return fingerDown_; }
  kx::Vec2 Finger() const { return finger_; }

 private:
  Workshop& w_;
  GunAutoSimulator* sim_;
  std::vector<kx::SceneObject*> targets_;
  bool fingerDown_ = false;
  kx::Vec2 finger_{0.0f};
};

}  // namespace guntest
