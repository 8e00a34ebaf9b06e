#pragma once
// One running game: its scenes and objects, the frame loop and the engine services.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <typeindex>
#include <vector>

#include "engine/core/event.h"
#include "engine/core/random.h"
#include "engine/core/time.h"
#include "engine/input/input.h"
#include "engine/prefs/preference_store.h"
#include "engine/routine/scheduler.h"
#include "engine/scene/scene.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/step_list.h"
#include "engine/scene/world_system.h"

namespace kx {

class ContentStore;

struct WorldOptions {
  Clock* clock = nullptr;         // a SystemClock when empty
  std::string contentDir;         // content/ of the source tree when empty
  std::string dataDir;            // memory-only preferences when empty
  std::uint64_t seed = 1;
  int screenWidth = 1920;
  int screenHeight = 1080;
  bool debug = false;
};

class World {
 public:
  explicit World(WorldOptions options = {});
  ~World();
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  const WorldOptions& Options() const { return options_; }
  Time& GetTime() { return time_; }
  Input& GetInput() { return input_; }
  Random& GetRandom() { return random_; }
  Clock& GetClock() { return *clock_; }
  Scheduler& GetScheduler() { return scheduler_; }
  PreferenceStore& Prefs() { return *prefs_; }
  ContentStore& Content() { return *content_; }
  const std::string& DataDir() const { return options_.dataDir; }
  bool IsDebug() const { return options_.debug; }

  // Engine services, made on first use.
  template <class T>
  T& System() {
    auto it = systemIndex_.find(std::type_index(typeid(T)));
    if (it != systemIndex_.end()) return static_cast<T&>(*systems_[it->second]);
    systems_.push_back(std::make_unique<T>(*this));
    systemIndex_[std::type_index(typeid(T))] = systems_.size() - 1;
    return static_cast<T&>(*systems_.back());
  }
  template <class T>
  T* FindSystem() {
    auto it = systemIndex_.find(std::type_index(typeid(T)));
    return it == systemIndex_.end() ? nullptr : static_cast<T*>(systems_[it->second].get());
  }

  // Objects. New objects belong to the active scene.
  SceneObject* CreateObject(const std::string& name, SceneObject* parent = nullptr);
  // Deep-copies the original (declared fields; references inside it are remapped to the copy).
  SceneObject* Instantiate(const SceneObject& original, SceneObject* parent = nullptr, bool worldPoseStays = false);
  SceneObject* Instantiate(const SceneObject& original, const Vec3& position, const Quat& rotation, SceneObject* parent = nullptr);
  // Deferred to the end of the frame, or to the end of the frame in which the scaled delay ran out.
  void Destroy(SceneObject* object, float delaySeconds = 0.0f);
  void Destroy(Component* component, float delaySeconds = 0.0f);
  // Detached, unfindable and silent at once; memory is reclaimed at the end of the frame.
  void DestroyImmediate(SceneObject* object);
  void DestroyImmediate(Component* component);

  std::vector<SceneObject*> Roots() const;  // of every loaded scene, persistent ones first
  SceneObject* FindObject(const std::string& name) const;  // active objects, depth first
  template <class T>
  T* FindObjectOfType(bool includeInactive = false) const {
    for (SceneObject* root : Roots())
      if (auto* t = root->GetComponentInChildren<T>(includeInactive)) return t;
    return nullptr;
  }
  template <class T>
  std::vector<T*> FindObjectsOfType(bool includeInactive = false) const {
    std::vector<T*> out;
    for (SceneObject* root : Roots()) {
      auto part = root->GetComponentsInChildren<T>(includeInactive);
      out.insert(out.end(), part.begin(), part.end());
    }
    return out;
  }

  // Scenes.
  using SceneBuilder = std::function<void(World&, Scene&)>;
  // A scene made by code (tests, tools); scenes in content/scenes come from scenes/scene_list.json.
  void RegisterScene(const std::string& name, SceneBuilder builder);
  int SceneCountInBuild() const { return static_cast<int>(buildOrder_.size()); }
  int SceneIndex(const std::string& name) const;
  std::string SceneName(int buildIndex) const;
  Scene* ActiveScene() const { return activeScene_; }
  Scene* PersistentScene() const { return persistent_.get(); }
  // Inside a frame the load happens at the end of the frame; outside, at once.
  void LoadScene(const std::string& name, LoadSceneMode mode = LoadSceneMode::Single);
  void LoadScene(int buildIndex, LoadSceneMode mode = LoadSceneMode::Single);
  std::shared_ptr<SceneLoadOperation> LoadSceneAsync(const std::string& name, LoadSceneMode mode = LoadSceneMode::Single);
  bool IsLoadingScene() const { return !pendingLoads_.empty() || !asyncLoads_.empty(); }
  // Raised after a loaded scene's creation and when-enabled steps, before its first frame.
  Event<Scene*, LoadSceneMode> SceneLoaded;

  // The frame loop.
  void Step(float unscaledDelta);
  bool InFrame() const { return inFrame_; }
  void SetApplicationPaused(bool paused);
  void Quit();
  bool QuitRequested() const { return quitRequested_; }

  // Template objects: dormant trees that never run lifecycle steps (loaded content).
  SceneObject* AdoptTemplate(std::unique_ptr<SceneObject> root);
  // Places a dormant tree into a scene (or under a parent) and runs its creation steps.
  SceneObject* Spawn(std::unique_ptr<SceneObject> dormantRoot, SceneObject* parent, bool keepWorldPose);
  std::unique_ptr<SceneObject> NewDormant(const std::string& name);

 private:
  friend class SceneObject;
  friend class Component;
  friend class ReferenceFrameLoop;  // the loop that visits every component, kept to compare against

  void RegisterComponent(Component& component);
  void ActivateComponent(Component& component);
  void OnObjectsActivated(const std::vector<SceneObject*>& objects);
  void OnObjectsDeactivated(const std::vector<SceneObject*>& objects);
  void DisableComponent(Component& component);
  void EnableComponent(Component& component);
  void RunCreation(SceneObject& root);
  void ClearTemplateFlag(SceneObject& root);
  void ApplyDeferredDestructions();
  void ApplySceneLoads();
  void ProgressAsyncLoads();
  void DoLoadScene(const std::string& name, LoadSceneMode mode, const std::shared_ptr<SceneLoadOperation>& op);
  void BuildScene(const std::string& name, Scene& scene);
  std::unique_ptr<SceneObject> Detach(SceneObject& object);
  void CompactLive();
  // Puts the component in, or takes it out of, each pass list as its flags now say.
  void Relist(Component& component);
  void SetListed(Component& component, StepPass pass, bool listed);
  void RunFirstFrames();
  template <class StepFn>
  void RunSteps(StepPass pass, const char* name, StepFn&& step);
  void LogStepFailure(Component& component, const char* step, const char* what);
  template <class F>
  void Guarded(Component& component, const char* step, F&& f);

  WorldOptions options_;
  std::unique_ptr<Clock> ownedClock_;
  Clock* clock_;
  Time time_;
  Input input_;
  Random random_;
  Scheduler scheduler_;
  std::unique_ptr<PreferenceStore> prefs_;
  std::unique_ptr<ContentStore> content_;

  std::vector<std::unique_ptr<WorldSystem>> systems_;
  std::map<std::type_index, std::size_t> systemIndex_;

  std::unique_ptr<Scene> persistent_;
  std::vector<std::unique_ptr<Scene>> scenes_;
  Scene* activeScene_ = nullptr;
  std::vector<std::unique_ptr<SceneObject>> templates_;
  std::map<std::string, SceneBuilder> builders_;
  std::vector<std::string> buildOrder_;
  int nextSceneHandle_ = 1;

  std::vector<Component*> live_;  // creation order; null where destroyed
  // Per pass, the components it visits: started (or, for the first-frame pass, awaiting their
  // first frame), enabled, active and not being destroyed; a step found empty leaves its list.
  StepList passLists_[kStepPassCount];
  std::uint64_t nextCreationOrder_ = 0;
  bool liveHasHoles_ = false;

  struct PendingDestroy {
    Ref<Object> target;
    bool isObject;
    float delay;    // scaled seconds
    float elapsed;  // scaled time of the frames after the request
    std::int64_t requestFrame;
  };
  std::vector<PendingDestroy> pendingDestroys_;
  std::vector<std::unique_ptr<SceneObject>> objectGraveyard_;
  std::vector<std::unique_ptr<Component>> componentGraveyard_;

  struct PendingLoad {
    std::string name;
    LoadSceneMode mode;
    std::shared_ptr<SceneLoadOperation> op;
  };
  std::vector<PendingLoad> pendingLoads_;
  std::vector<PendingLoad> asyncLoads_;

  bool inFrame_ = false;
  bool quitRequested_ = false;
  bool tearingDown_ = false;
  double fixedAccumulator_ = 0.0;
};

}  // namespace kx
