#pragma once
// Paced scene loads behind the shared loading panel: the bar runs for at least a pacing time
// (the extra delay, or 0.1 to 0.3 s), the new scene activates near its end, registered waiters
// may hold the end, and the panel then offers Continue.
#include <memory>
#include <string>
#include <vector>

#include "core/singleton.h"
#include "engine/core/object.h"
#include "engine/routine/routine.h"

namespace kx {
struct SceneLoadOperation;
}

// Holds the end of a paced load while it answers true.
class IWaiter {
 public:
  virtual ~IWaiter() = default;
  virtual bool HaveToWait() const = 0;
};

class SceneLoader : public Singleton<SceneLoader> {
  KX_COMPONENT(SceneLoader)
 public:
  class ISceneLoaderListner {
   public:
    virtual ~ISceneLoaderListner() = default;
    virtual void Init(const std::string& loadingTxt, bool WithAds) = 0;
    virtual void UpdateProgress(float progress) = 0;
    virtual void OnFinished(bool withAds) = 0;
    // The scene could not be loaded; the listener must not leave the player behind a cover.
    virtual void OnLoadFailed(const std::string& scene) = 0;
  };

  float minTimeLoader = 1.0f;
  bool isInit = false;
  float elapsedTime = 0.0f;

  // Starts a paced load. False (logged) with no instance, with a load already running, or for a
  // scene that is not in the build.
  static bool LoadScene(const std::string& name, const std::string& loadingStr, bool WithAds, float extraDelay);
  // A waiter that is a scene object or component is dropped once destroyed.
  static void AddWaiter(IWaiter* waiter);
  void Init() { isInit = true; }

  bool IsLoading() const { return loading_; }
  // The shared loading panel, or null (a load then runs without one, logged once).
  ISceneLoaderListner* listner() const;
  std::size_t WaiterCount() const;

  void DumpState(nlohmann::json& state) const override;

 protected:
  void OnFirstFrame() override { Init(); }

 private:
  struct WaiterEntry {
    IWaiter* waiter;
    std::weak_ptr<kx::LifeToken> life;
    bool tracked;
    IWaiter* Get() const;
  };
  kx::Routine LoadTheScene(std::shared_ptr<kx::SceneLoadOperation> operation, bool WithAds, float extraDelay);
  bool AnyWaiterHolds();

  std::vector<WaiterEntry> _waiters;
  bool loading_ = false;
  std::string scene_;
  std::string phase_ = "idle";
  float showingProgress_ = 0.0f;
  float maxLoadingAtStart_ = 0.0f;
  mutable bool warnedNoPanel_ = false;
};
