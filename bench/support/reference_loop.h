#pragma once
// The frame loop as it was before the per-pass lists, kept to measure against: every pass
// visits every live component with its flag tests and a guarded virtual call per component,
// and the first-frame step scans them all. Step a world with this loop or with World::Step, not
// both: components this loop starts stay in the world's own first-frame list.
#include <exception>
#include <string>

#include "engine/core/log.h"
#include "engine/scene/world.h"

namespace kx {

class ReferenceFrameLoop {
 public:
  explicit ReferenceFrameLoop(World& world) : w_(world) {}

  void Step(float unscaledDelta) {
    w_.inFrame_ = true;
    w_.time_.BeginFrame(unscaledDelta);
    w_.scheduler_.SetFrame(w_.time_.FrameCount());
    w_.input_.BeginFrame(w_.time_.UnscaledDeltaTime());

    w_.fixedAccumulator_ += w_.time_.DeltaTime();
    const float fixed = w_.time_.FixedDeltaTime();
    int steps = 0;
    while (fixed > 0.0f && w_.fixedAccumulator_ >= fixed && steps < 8) {
      w_.fixedAccumulator_ -= fixed;
      ++steps;
      for (std::size_t si = 0; si < w_.systems_.size(); ++si) w_.systems_[si]->FixedStep(fixed);
      ForEachStepped("OnFixedStep", &Component::OnFixedStep);
      w_.scheduler_.ResumeFixedStep();
    }
    if (steps == 8) w_.fixedAccumulator_ = 0.0;

    std::size_t n = w_.live_.size();
    for (std::size_t i = 0; i < n && i < w_.live_.size(); ++i) {
      Component* c = w_.live_[i];
      if (!c || c->started_ || !c->created_ || c->markedForDestroy_ || !c->enabled_ || !c->owner_->ActiveInHierarchy())
        continue;
      c->started_ = true;
      Guarded(*c, "OnFirstFrame", [&] { c->OnFirstFrame(); });
    }

    ForEachStepped("OnFrame", &Component::OnFrame);
    w_.scheduler_.ResumeFrameWaits(w_.time_.DeltaTime(), w_.time_.UnscaledDeltaTime());
    for (std::size_t si = 0; si < w_.systems_.size(); ++si)
      w_.systems_[si]->Animate(w_.time_.DeltaTime(), w_.time_.UnscaledDeltaTime());
    ForEachStepped("OnLateFrame", &Component::OnLateFrame);
    for (std::size_t si = 0; si < w_.systems_.size(); ++si) w_.systems_[si]->Render();
    w_.scheduler_.ResumeEndOfFrame();

    w_.ApplyDeferredDestructions();
    w_.ProgressAsyncLoads();
    w_.ApplySceneLoads();
    for (std::size_t si = 0; si < w_.systems_.size(); ++si) w_.systems_[si]->EndFrame();

    w_.CompactLive();
    w_.objectGraveyard_.clear();
    w_.componentGraveyard_.clear();
    if (w_.prefs_->Dirty()) w_.prefs_->Save();
    w_.inFrame_ = false;
  }

 private:
  template <class F>
  void Guarded(Component& component, const char* step, F&& f) {
    try {
      f();
    } catch (const std::exception& e) {
      Log::Error(std::string(step) + " of " + component.TypeName() + " on '" + component.Owner().Path() + "' failed: " + e.what());
    } catch (...) {
      Log::Error(std::string(step) + " of " + component.TypeName() + " on '" + component.Owner().Path() + "' failed");
    }
  }

  void ForEachStepped(const char* name, void (Component::*step)()) {
    std::size_t n = w_.live_.size();
    for (std::size_t i = 0; i < n && i < w_.live_.size(); ++i) {
      Component* c = w_.live_[i];
      if (c && c->started_ && c->enabled_ && !c->markedForDestroy_ && c->owner_->ActiveInHierarchy())
        Guarded(*c, name, [&] { (c->*step)(); });
    }
  }

  World& w_;
};

}  // namespace kx
