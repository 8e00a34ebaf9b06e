/*
 * Runs one scene load at a time and paces what the loading panel shows. LoadScene validates the
 * request, prepares the panel and starts the LoadTheScene routine, which holds back activation
 * until the pacing time is nearly over, then waits for the registered waiters and reports the end.
 * Waiters may be added before or during a load and are cleared when it ends, whether it succeeds
 * or fails.
 */
#include "app/scene_loader.h"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "app/loading_panel.h"
#include "app/shared_ui_manager.h"
#include "engine/content/component_registry.h"
#include "engine/core/log.h"
#include "engine/scene/world.h"

KX_REGISTER_COMPONENT(SceneLoader);

namespace {
constexpr float kActivateScene = 0.98f;
}  // namespace

IWaiter* SceneLoader::WaiterEntry::Get() const {
  // An untracked waiter is returned unchecked, so it must outlive the load. A tracked one is
  // handed out only while its life token is alive.
  if (!tracked) return waiter;
  auto l = life.lock();
  return l && l->alive ? waiter : nullptr;
}

SceneLoader::ISceneLoaderListner* SceneLoader::listner() const {
  SharedUIManager* shared = SharedUIManager::Instance();
  LoadingPanel* panel = shared ? shared->GetLoadingPanel() : nullptr;
  if (!panel && !warnedNoPanel_) {
    warnedNoPanel_ = true;
    kx::Log::Warning("SceneLoader: no loading panel; scenes load without one");
  }
  return panel;
}

bool SceneLoader::LoadScene(const std::string& name, const std::string& loadingStr, bool WithAds, float extraDelay) {
  SceneLoader* self = Instance();
  if (!self) {
    kx::Log::Error("SceneLoader: no instance to load '" + name + "'");
    return false;
  }
  if (self->loading_) {
    kx::Log::Warning("SceneLoader: '" + self->scene_ + "' is still loading; '" + name + "' is not loaded");
    return false;
  }
  kx::World& world = self->GetWorld();
  if (world.SceneIndex(name) < 0) {
    kx::Log::Error("SceneLoader: scene '" + name + "' is not in the build");
    return false;
  }
  // The negated comparison also catches NaN, for which every ordering test is false; isfinite
  // catches infinity.
  if (!(extraDelay >= 0.0f) || !std::isfinite(extraDelay)) {
    kx::Log::Warning("SceneLoader: extra delay " + std::to_string(extraDelay) + " read as 0");
    extraDelay = 0.0f;
  }
  // Nothing is changed before this point, so a refused request leaves the time scale, the panel
  // and a running load as they were.
  world.GetTime().SetTimeScale(1.0f);
  if (ISceneLoaderListner* l = self->listner()) l->Init(loadingStr, WithAds);
  auto operation = world.LoadSceneAsync(name);
  self->loading_ = true;
  self->scene_ = name;
  self->StartRoutine(self->LoadTheScene(std::move(operation), WithAds, extraDelay));
  return true;
}

void SceneLoader::AddWaiter(IWaiter* waiter) {
  SceneLoader* self = Instance();
  if (!self || !waiter) return;
  WaiterEntry entry{waiter, {}, false};
  if (auto* o = dynamic_cast<const kx::Object*>(waiter)) {
    entry.life = o->Life();
    entry.tracked = true;
  }
  self->_waiters.push_back(std::move(entry));
}

// Entries of destroyed objects stay in the list until the load ends, so they are filtered out here
// rather than counted by size.
std::size_t SceneLoader::WaiterCount() const {
  return static_cast<std::size_t>(std::count_if(_waiters.begin(), _waiters.end(), [](const WaiterEntry& e) { return e.Get() != nullptr; }));
}

bool SceneLoader::AnyWaiterHolds() {
  for (const WaiterEntry& e : _waiters)
    if (IWaiter* w = e.Get(); w && w->HaveToWait()) return true;
  return false;
}

kx::Routine SceneLoader::LoadTheScene(std::shared_ptr<kx::SceneLoadOperation> operation, bool WithAds, float extraDelay) {
  kx::World& world = GetWorld();
  float mProgressAt90 = -1.0f;
  bool activationAllowed = false;
  operation->allowSceneActivation = false;
  elapsedTime = 0.0f;
  showingProgress_ = 0.0f;
  maxLoadingAtStart_ = world.GetRandom().Range(15.0f, 50.0f) / 100.0f;
  // A zero delay picks a random time of at least 0.1 s, so the division by minTimeLoader below
  // never meets zero.
  minTimeLoader = extraDelay != 0.0f ? extraDelay : world.GetRandom().Range(0.1f, 0.3f);
  phase_ = "loading";

  while (!operation->isDone) {
    float t = elapsedTime / minTimeLoader;
    float p = operation->progress;
    bool report = true;
    if (p < 0.9f) {
      // Progress that runs ahead of the clock is capped. With a cap of 0.3 and p at 0.6, t = 0.2
      // shows 0.3 and t = 0.7 shows 0.6. The outer max keeps the bar from moving back.
      showingProgress_ = t > p ? std::max(showingProgress_, p) : std::max(showingProgress_, std::min(p, maxLoadingAtStart_));
    } else {
      if (mProgressAt90 < 0.0f) mProgressAt90 = t;
      if (t >= kActivateScene) {
        if (!activationAllowed) {
          operation->allowSceneActivation = true;
          activationAllowed = true;
          phase_ = "activating";
        }
        report = false;
      } else {
        // From 0.9 on, time drives the bar from the cap to full. With a cap of 0.3, 0.9 reached at
        // t = 0.4 and t now 0.7, x is 0.5 and the bar shows 0.65. The divisor stays above zero
        // because mProgressAt90 is below 0.98 here.
        float x = std::clamp((t - mProgressAt90) / (1.0f - mProgressAt90), 0.0f, 1.0f);
        showingProgress_ = std::max(showingProgress_, maxLoadingAtStart_ + (1.0f - maxLoadingAtStart_) * x);
      }
    }
    if (report)
      if (ISceneLoaderListner* l = listner()) l->UpdateProgress(std::clamp(showingProgress_, 0.0f, 1.0f));
    elapsedTime += world.GetTime().DeltaTime();
    co_await kx::NextFrame{};
  }

  if (operation->failed) {
    kx::Log::Error("SceneLoader: scene '" + scene_ + "' could not be loaded");
    phase_ = "failed";
    loading_ = false;
    _waiters.clear();
    if (ISceneLoaderListner* l = listner()) l->OnLoadFailed(scene_);
    co_return;
  }

  phase_ = "waiting";
  auto released = kx::WaitUntil{[this] { return !AnyWaiterHolds(); }};
  co_await released;
  co_await kx::WaitRealSeconds{extraDelay * 0.25f};

  // The waiters and the loading flag are reset before the listener is called, so a load or waiter
  // it starts from OnFinished is neither refused nor wiped.
  _waiters.clear();
  showingProgress_ = 1.0f;
  phase_ = "finished";
  loading_ = false;
  if (ISceneLoaderListner* l = listner()) {
    l->UpdateProgress(1.0f);
    l->OnFinished(WithAds);
  }
}

void SceneLoader::DumpState(nlohmann::json& state) const {
  state["loading"] = loading_;
  state["scene"] = scene_;
  state["phase"] = phase_;
  state["elapsedTime"] = elapsedTime;
  state["minTimeLoader"] = minTimeLoader;
  state["showingProgress"] = showingProgress_;
  state["waiters"] = WaiterCount();
}
