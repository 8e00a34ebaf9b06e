/*
 * Owns the scenes, their objects and the frame loop that drives component steps. New trees start
 * dormant, are registered and then activated, which runs their creation and enabling steps; flags
 * on each component decide through Relist which pass lists it sits in. Step runs the passes in a
 * fixed order, then applies queued destructions and scene loads. Since component steps may destroy
 * or create almost anything, loops work on snapshots of Refs and retest them, and destroyed memory
 * waits in the graveyards until the frame ends.
 */
#include "engine/scene/world.h"

#include <algorithm>

#include "engine/content/content_store.h"
#include "engine/core/files.h"
#include "engine/core/log.h"

namespace kx {

namespace {
void CollectSubtree(SceneObject& object, std::vector<SceneObject*>& out) {
  out.push_back(&object);
  for (SceneObject* child : object.Children()) CollectSubtree(*child, out);
}

// Steps can add or remove components while a caller iterates, so it walks this copy and tests each
// Ref before use.
std::vector<Ref<Component>> SnapshotComponents(const SceneObject& object) {
  std::vector<Ref<Component>> out;
  out.reserve(object.Components().size());
  for (const auto& c : object.Components()) out.emplace_back(c.get());
  return out;
}
}  // namespace

World::World(WorldOptions options) : options_(std::move(options)), random_(options_.seed) {
  // A clock passed in the options is borrowed and must outlive the world; otherwise the world owns
  // a system clock.
  if (options_.clock) {
    clock_ = options_.clock;
  } else {
    ownedClock_ = std::make_unique<SystemClock>();
    clock_ = ownedClock_.get();
  }
  if (options_.contentDir.empty()) options_.contentDir = "content";
  std::string prefsPath;
  if (!options_.dataDir.empty()) {
    files::EnsureDirectory(options_.dataDir);
    prefsPath = files::Join(options_.dataDir, "prefs.json");
  }
  prefs_ = std::make_unique<PreferenceStore>(prefsPath);
  content_ = std::make_unique<ContentStore>(*this, options_.contentDir);
  input_.SetScreenSize(options_.screenWidth, options_.screenHeight);
  scheduler_.SetTime(&time_);
  persistent_ = std::make_unique<Scene>("DontDestroyOnLoad", -1, 0);
  buildOrder_ = content_->SceneBuildOrder();
  // An empty scene exists from the start, so activeScene_ is set before the first load. Index -1
  // marks it as outside the build order.
  scenes_.push_back(std::make_unique<Scene>("Untitled", -1, nextSceneHandle_++));
  activeScene_ = scenes_.back().get();
}

World::~World() {
  // Objects go first, while the scheduler, systems and preferences that their destruction steps
  // may use still exist. Preferences are saved last, so values written by those steps are kept.
  tearingDown_ = true;
  for (auto& scene : scenes_)
    for (SceneObject* root : scene->Roots()) DestroyImmediate(root);
  for (SceneObject* root : persistent_->Roots()) DestroyImmediate(root);
  scheduler_.StopEverything();
  objectGraveyard_.clear();
  componentGraveyard_.clear();
  templates_.clear();
  scenes_.clear();
  systems_.clear();
  prefs_->Save();
}

void World::LogStepFailure(Component& component, const char* step, const char* what) {
  std::string message = std::string(step) + " of " + component.TypeName() + " on '" + component.Owner().Path() + "' failed";
  if (what) message += std::string(": ") + what;
  Log::Error(message);
}

// Turns an exception from a component step into a log entry, so one failing component does not
// stop the caller's loop over the others.
template <class F>
void World::Guarded(Component& component, const char* step, F&& f) {
  try {
    f();
  } catch (const std::exception& e) {
    LogStepFailure(component, step, e.what());
  } catch (...) {
    LogStepFailure(component, step, nullptr);
  }
}

// ---- Objects ----

std::unique_ptr<SceneObject> World::NewDormant(const std::string& name) {
  auto object = std::make_unique<SceneObject>(*this, name);
  object->template_ = true;
  object->floating_ = true;
  return object;
}

SceneObject* World::AdoptTemplate(std::unique_ptr<SceneObject> root) {
  SceneObject* raw = root.get();
  raw->floating_ = false;
  templates_.push_back(std::move(root));
  return raw;
}

void World::ClearTemplateFlag(SceneObject& root) {
  // Turns a dormant tree into a live one without running any step. The subtree is collected parent
  // first, so a parent's components get lower creation orders than those of its children. The
  // active flag is cleared so that the later activation counts as a change.
  std::vector<SceneObject*> all;
  CollectSubtree(root, all);
  for (SceneObject* o : all) {
    o->template_ = false;
    o->activeInHierarchy_ = false;
    for (const auto& c : o->components_) RegisterComponent(*c);
  }
}

SceneObject* World::Spawn(std::unique_ptr<SceneObject> dormantRoot, SceneObject* parent, bool keepWorldPose) {
  if (!dormantRoot) return nullptr;
  // From here until SetParent finds an owner, only this raw pointer holds the tree; floating_
  // records that, and lets Detach wrap the pointer again.
  SceneObject* raw = dormantRoot.release();
  raw->floating_ = true;
  ClearTemplateFlag(*raw);
  if (parent && parent->IsDestroyed()) parent = nullptr;
  // Parenting runs the creation steps of the active part of the tree.
  raw->SetParent(parent, keepWorldPose);
  // Still floating means that nothing took ownership. The tree goes to the graveyard, not straight
  // to deletion, and the caller gets null.
  if (raw->floating_) {
    Log::Error("No scene to place '" + raw->Name() + "' in");
    std::unique_ptr<SceneObject> owned(raw);
    owned->floating_ = false;
    objectGraveyard_.push_back(std::move(owned));
    return nullptr;
  }
  return raw;
}

SceneObject* World::CreateObject(const std::string& name, SceneObject* parent) {
  return Spawn(NewDormant(name), parent, false);
}

SceneObject* World::Instantiate(const SceneObject& original, SceneObject* parent, bool worldPoseStays) {
  std::vector<std::string> errors;
  auto copy = CloneDormant(*this, original, &errors);
  for (const auto& e : errors) Log::Error("Instantiate '" + original.Name() + "': " + e);
  // The copy has no parent yet, so its local pose is its world pose. Writing the original's world
  // position and rotation there lets SetParent convert them for the new parent. Otherwise the
  // cloned local pose is kept as it is, relative to the new parent.
  if (worldPoseStays) {
    copy->GetTransform().SetLocalPosition(original.GetTransform().Position());
    copy->GetTransform().SetLocalRotation(original.GetTransform().Rotation());
  }
  return Spawn(std::move(copy), parent, worldPoseStays);
}

SceneObject* World::Instantiate(const SceneObject& original, const Vec3& position, const Quat& rotation, SceneObject* parent) {
  std::vector<std::string> errors;
  auto copy = CloneDormant(*this, original, &errors);
  for (const auto& e : errors) Log::Error("Instantiate '" + original.Name() + "': " + e);
  // Position and rotation are world values: they are set while the copy is parentless, and Spawn
  // is told to keep the world pose.
  copy->GetTransform().SetLocalPosition(position);
  copy->GetTransform().SetLocalRotation(rotation);
  return Spawn(std::move(copy), parent, true);
}

// Takes the object out of whichever list owns it (none when floating, else parent, scene or
// templates) and hands ownership to the caller. Dropping the result deletes the tree; null means
// that no list held it.
std::unique_ptr<SceneObject> World::Detach(SceneObject& object) {
  if (object.floating_) {
    object.floating_ = false;
    return std::unique_ptr<SceneObject>(&object);
  }
  auto take = [&](std::vector<std::unique_ptr<SceneObject>>& list) -> std::unique_ptr<SceneObject> {
    auto it = std::find_if(list.begin(), list.end(), [&](const auto& p) { return p.get() == &object; });
    if (it == list.end()) return nullptr;
    auto owned = std::move(*it);
    list.erase(it);
    return owned;
  };
  std::unique_ptr<SceneObject> owned;
  if (object.parent_) {
    owned = take(object.parent_->children_);
    object.parent_ = nullptr;
  } else if (object.scene_) {
    owned = take(object.scene_->roots_);
    object.scene_ = nullptr;
  } else {
    owned = take(templates_);
  }
  return owned;
}

void World::Destroy(SceneObject* object, float delaySeconds) {
  if (!object || object->IsDestroyed()) return;
  // Without a delay the whole subtree is marked now, so it drops out of the pass lists at once,
  // although its destruction steps wait for ApplyDeferredDestructions. With a delay it keeps
  // running until the time is up.
  if (delaySeconds <= 0.0f) {
    std::vector<SceneObject*> all;
    CollectSubtree(*object, all);
    for (SceneObject* o : all) {
      o->markedForDestroy_ = true;
      for (const auto& c : o->components_) {
        c->markedForDestroy_ = true;
        Relist(*c);
      }
    }
  }
  pendingDestroys_.push_back({Ref<Object>(object), true, std::max(0.0f, delaySeconds), 0.0f, time_.FrameCount()});
}

void World::Destroy(Component* component, float delaySeconds) {
  if (!component || component->IsDestroyed()) return;
  if (delaySeconds <= 0.0f) {
    component->markedForDestroy_ = true;
    Relist(*component);
  }
  pendingDestroys_.push_back({Ref<Object>(component), false, std::max(0.0f, delaySeconds), 0.0f, time_.FrameCount()});
}

void World::DestroyImmediate(SceneObject* object) {
  // The destroying_ test stops a destruction step from starting the same destruction again.
  if (!object || object->IsDestroyed() || object->destroying_) return;
  std::vector<SceneObject*> all;
  CollectSubtree(*object, all);
  // Steps below may destroy parts of the tree on their own, so the loops go through Refs, not the
  // raw pointers.
  std::vector<Ref<SceneObject>> refs(all.begin(), all.end());
  for (SceneObject* o : all) {
    o->destroying_ = true;
    o->markedForDestroy_ = true;
    for (const auto& c : o->components_) {
      c->markedForDestroy_ = true;
      Relist(*c);
    }
  }
  // When-disabled steps, then destruction steps.
  for (auto& ref : refs) {
    if (!ref) continue;
    for (auto& c : SnapshotComponents(*ref)) {
      if (!c) continue;
      c->StopAllRoutines();
      DisableComponent(*c);
    }
  }
  for (auto& ref : refs) {
    if (!ref) continue;
    for (auto& c : SnapshotComponents(*ref)) {
      // Components whose OnCreate never ran, such as those on objects that were never active, get
      // no OnDestroy either.
      if (!c || !c->created_ || c->destroying_) continue;
      c->destroying_ = true;
      Guarded(*c, "OnDestroy", [&] { c->OnDestroy(); });
    }
  }
  // A step may have destroyed an ancestor and this tree with it; then the work below is already
  // done.
  if (object->IsDestroyed()) return;
  // Whatever the steps added to the tree goes with it, silently.
  all.clear();
  CollectSubtree(*object, all);
  for (SceneObject* o : all) {
    for (const auto& c : o->components_) {
      scheduler_.StopAll(c.get());
      // The slot is emptied, not erased, because the other components hold their own index into
      // live_. Comparing the pointer as well protects a slot that belongs to another component.
      if (c->liveIndex_ < live_.size() && live_[c->liveIndex_] == c.get()) {
        live_[c->liveIndex_] = nullptr;
        liveHasHoles_ = true;
      }
      c->liveIndex_ = static_cast<std::size_t>(-1);
      c->enabledCalled_ = false;
      c->MarkDestroyed();
      Relist(*c);
    }
    o->activeInHierarchy_ = false;
    o->MarkDestroyed();
  }
  auto owned = Detach(*object);
  // Memory is kept until the end of Step, since a step of this very object may be further up the
  // call stack.
  if (owned) objectGraveyard_.push_back(std::move(owned));
}

void World::DestroyImmediate(Component* component) {
  if (!component || component->IsDestroyed() || component->destroying_) return;
  // Set before any step runs, so that a nested call for the same component returns at the top.
  component->destroying_ = true;
  component->markedForDestroy_ = true;
  Relist(*component);
  component->StopAllRoutines();
  DisableComponent(*component);
  if (component->created_) Guarded(*component, "OnDestroy", [&] { component->OnDestroy(); });
  // OnDisable or OnDestroy may have destroyed the owning object, which also finishes this
  // component.
  if (component->IsDestroyed()) return;
  scheduler_.StopAll(component);
  if (component->liveIndex_ < live_.size() && live_[component->liveIndex_] == component) {
    live_[component->liveIndex_] = nullptr;
    liveHasHoles_ = true;
  }
  component->MarkDestroyed();
  Relist(*component);
  SceneObject& owner = component->Owner();
  auto& list = owner.components_;
  auto it = std::find_if(list.begin(), list.end(), [&](const auto& p) { return p.get() == component; });
  if (it != list.end()) {
    // The component may be destroying itself from one of its own steps, so it leaves the owner's
    // list now but is deleted later.
    componentGraveyard_.push_back(std::move(*it));
    list.erase(it);
  }
}

std::vector<SceneObject*> World::Roots() const {
  std::vector<SceneObject*> out = persistent_->Roots();
  for (const auto& s : scenes_) {
    auto roots = s->Roots();
    out.insert(out.end(), roots.begin(), roots.end());
  }
  return out;
}

// Depth-first search in hierarchy order, persistent roots first. An inactive object hides its
// whole subtree. Roots and children are pushed in reverse, so the first one is popped first: for A
// with children B and C the visits go A, B, C.
SceneObject* World::FindObject(const std::string& name) const {
  std::vector<SceneObject*> stack;
  auto roots = Roots();
  for (auto it = roots.rbegin(); it != roots.rend(); ++it) stack.push_back(*it);
  while (!stack.empty()) {
    SceneObject* o = stack.back();
    stack.pop_back();
    if (!o->ActiveInHierarchy()) continue;
    if (o->Name() == name) return o;
    for (size_t i = o->ChildCount(); i-- > 0;) stack.push_back(o->Child(i));
  }
  return nullptr;
}

// ---- Lifecycle ----

void World::RegisterComponent(Component& component) {
  // The counter only rises. It sorts the step lists and also serves as the limit of a pass: a
  // component registered while a pass runs gets an order at or above the limit and is not visited
  // by it.
  component.creationOrder_ = nextCreationOrder_++;
  component.liveIndex_ = live_.size();
  live_.push_back(&component);
}

// Runs OnCreate once in a component's life, then OnEnable if it is enabled on an active object. A
// disabled component on an active object is therefore created but not enabled.
void World::ActivateComponent(Component& component) {
  if (component.IsDestroyed() || component.destroying_ || component.owner_->template_) return;
  if (!component.created_) {
    component.created_ = true;
    Guarded(component, "OnCreate", [&] { component.OnCreate(); });
  }
  // OnCreate may have destroyed the component, disabled it or deactivated its object, so the state
  // is read afresh.
  if (component.IsDestroyed() || component.destroying_) return;
  if (component.enabled_ && component.owner_->activeInHierarchy_ && !component.enabledCalled_) {
    // Set before the step, so that a nested activation cannot call OnEnable twice.
    component.enabledCalled_ = true;
    Relist(component);
    Guarded(component, "OnEnable", [&] { component.OnEnable(); });
  }
}

void World::OnObjectsActivated(const std::vector<SceneObject*>& objects) {
  std::vector<Ref<SceneObject>> refs(objects.begin(), objects.end());
  for (auto& o : refs) {
    // A step of an earlier object may have destroyed or deactivated this one; the same test is
    // repeated before each component.
    if (!o || !o->activeInHierarchy_) continue;
    for (auto& c : SnapshotComponents(*o))
      if (c && o && o->activeInHierarchy_) ActivateComponent(*c);
  }
}

void World::OnObjectsDeactivated(const std::vector<SceneObject*>& objects) {
  std::vector<Ref<SceneObject>> refs(objects.begin(), objects.end());
  for (auto& o : refs) {
    // Skips objects that a step has switched on again in the meantime.
    if (!o || o->activeInHierarchy_) continue;
    for (auto& c : SnapshotComponents(*o)) {
      if (!c) continue;
      c->StopAllRoutines();
      DisableComponent(*c);
    }
  }
}

void World::DisableComponent(Component& component) {
  // Pairs each OnDisable with an earlier OnEnable: a component that was never enabled, or is
  // already disabled, gets no call.
  if (!component.enabledCalled_) return;
  component.enabledCalled_ = false;
  Relist(component);
  Guarded(component, "OnDisable", [&] { component.OnDisable(); });
}

void World::EnableComponent(Component& component) {
  // On an inactive object nothing happens yet; OnObjectsActivated picks the component up when the
  // object becomes active.
  if (component.owner_->activeInHierarchy_) ActivateComponent(component);
}

void World::CompactLive() {
  if (!liveHasHoles_) return;
  // Closes the gaps in place and keeps the order: A, null, B becomes A, B, and B's liveIndex_
  // changes from 2 to 1.
  size_t out = 0;
  for (size_t i = 0; i < live_.size(); ++i) {
    if (!live_[i]) continue;
    live_[out] = live_[i];
    live_[out]->liveIndex_ = out;
    ++out;
  }
  live_.resize(out);
  liveHasHoles_ = false;
}

// Derives list membership from the component's flags, so it must be called after a change to any
// flag read here. A running component is in the FirstFrame list until started_ is set and in the
// three others afterwards, so enabling it again does not repeat OnFirstFrame.
void World::Relist(Component& component) {
  const bool running = component.enabledCalled_ && !component.markedForDestroy_ && !component.destroying_ &&
                       !component.IsDestroyed();
  SetListed(component, StepPass::FirstFrame, running && !component.started_);
  SetListed(component, StepPass::FixedStep, running && component.started_);
  SetListed(component, StepPass::Frame, running && component.started_);
  SetListed(component, StepPass::LateFrame, running && component.started_);
}

void World::SetListed(Component& component, StepPass pass, bool listed) {
  const std::uint8_t bit = StepPassBit(pass);
  // A bit in emptySteps_ keeps the component out of that pass whatever its other flags say.
  if (component.emptySteps_ & bit) listed = false;
  // listed_ mirrors the lists bit by bit, which makes repeated calls cheap. For Frame, with value
  // 2, the bit is 1 << 2 = 4.
  if (listed == ((component.listed_ & bit) != 0)) return;
  StepList& list = passLists_[static_cast<std::size_t>(pass)];
  if (listed) {
    list.Insert(component, component.creationOrder_);
    component.listed_ |= bit;
  } else {
    list.Remove(component.creationOrder_);
    component.listed_ &= static_cast<std::uint8_t>(~bit);
  }
}

// ---- Frame loop ----

// Runs one step of the components in the pass's list, in creation order: those created before
// the pass began and, when reached, still started, enabled, active and not being destroyed.
template <class StepFn>
void World::RunSteps(StepPass pass, const char* name, StepFn&& step) {
  const std::uint8_t bit = StepPassBit(pass);
  passLists_[static_cast<std::size_t>(pass)].Run(
      nextCreationOrder_,
      [&](Component& c) {
        step(c);
        // Tested after the call, so a component whose bit is set during the step leaves the list
        // after this one visit.
        if (c.emptySteps_ & bit) SetListed(c, pass, false);
      },
      [&](Component& c, const char* what) { LogStepFailure(c, name, what); });
}

// First-frame steps of the components that became active and enabled before the pass began.
void World::RunFirstFrames() {
  passLists_[static_cast<std::size_t>(StepPass::FirstFrame)].Run(
      nextCreationOrder_,
      [&](Component& c) {
        // Marked and relisted before the call: the component joins the Frame list in time for this
        // same frame, and an exception in OnFirstFrame does not make it run again.
        c.started_ = true;
        Relist(c);
        c.OnFirstFrame();
      },
      [&](Component& c, const char* what) { LogStepFailure(c, "OnFirstFrame", what); });
}

void World::Step(float unscaledDelta) {
  // While this is set, LoadScene only queues, so scenes are not replaced in the middle of a pass.
  inFrame_ = true;
  time_.BeginFrame(unscaledDelta);
  scheduler_.SetFrame(time_.FrameCount());
  input_.BeginFrame(time_.UnscaledDeltaTime());

  // Fixed steps follow scaled time; a long stall runs at most a few of them.
  fixedAccumulator_ += time_.DeltaTime();
  const float fixed = time_.FixedDeltaTime();
  int steps = 0;
  // With a fixed step of 0.02 and 0.05 accumulated, two steps run and about 0.01 carries over to
  // the next frame.
  while (fixed > 0.0f && fixedAccumulator_ >= fixed && steps < 8) {
    fixedAccumulator_ -= fixed;
    ++steps;
    for (std::size_t si = 0; si < systems_.size(); ++si) systems_[si]->FixedStep(fixed);
    RunSteps(StepPass::FixedStep, "OnFixedStep", [](Component& c) { c.OnFixedStep(); });
    scheduler_.ResumeFixedStep();
  }
  // Drops the backlog after a stall so that later frames need not catch up: with 1.0 accumulated
  // and steps of 0.02, eight steps use 0.16 and the rest is discarded.
  if (steps == 8) fixedAccumulator_ = 0.0;

  RunFirstFrames();
  RunSteps(StepPass::Frame, "OnFrame", [](Component& c) { c.OnFrame(); });

  scheduler_.ResumeFrameWaits(time_.DeltaTime(), time_.UnscaledDeltaTime());

  for (std::size_t si = 0; si < systems_.size(); ++si) systems_[si]->Animate(time_.DeltaTime(), time_.UnscaledDeltaTime());

  RunSteps(StepPass::LateFrame, "OnLateFrame", [](Component& c) { c.OnLateFrame(); });

  for (std::size_t si = 0; si < systems_.size(); ++si) systems_[si]->Render();
  scheduler_.ResumeEndOfFrame();

  // Destructions come before loads. Async loads advance before ApplySceneLoads, so one that is
  // ready now is carried out in this frame.
  ApplyDeferredDestructions();
  ProgressAsyncLoads();
  ApplySceneLoads();
  for (std::size_t si = 0; si < systems_.size(); ++si) systems_[si]->EndFrame();

  CompactLive();
  // The passes of this frame are over, so the objects and components destroyed during them can be
  // freed.
  objectGraveyard_.clear();
  componentGraveyard_.clear();
  if (prefs_->Dirty()) prefs_->Save();
  inFrame_ = false;
}

void World::ApplyDeferredDestructions() {
  std::vector<PendingDestroy> waiting;
  // Index loop: destruction steps may ask for more destructions.
  for (size_t i = 0; i < pendingDestroys_.size(); ++i) {
    // A copy, because a destruction step may append to pendingDestroys_ and reallocate it.
    PendingDestroy p = pendingDestroys_[i];
    Object* target = p.target.Get();
    if (!target) continue;
    if (p.delay > 0.0f) {
      // The frame of the request does not count. With a delay of 0.5 and frames of 0.2, elapsed
      // reaches 0.2, 0.4 and 0.6, so the target goes in the third frame after the request. Scaled
      // time is used.
      if (time_.FrameCount() > p.requestFrame) p.elapsed += time_.DeltaTime();
      if (p.elapsed < p.delay) {
        waiting.push_back(p);
        continue;
      }
    }
    if (p.isObject) DestroyImmediate(static_cast<SceneObject*>(target));
    else DestroyImmediate(static_cast<Component*>(target));
  }
  // Requests added during the loop were handled by it too, so only the unexpired ones remain.
  pendingDestroys_ = std::move(waiting);
}

void World::SetApplicationPaused(bool paused) {
  // The count is fixed up front, so components registered by a pause step are not told. Disabled
  // components are told, as long as they were created.
  size_t n = live_.size();
  for (size_t i = 0; i < n && i < live_.size(); ++i) {
    Component* c = live_[i];
    if (c && c->created_) Guarded(*c, "OnApplicationPause", [&] { c->OnApplicationPause(paused); });
  }
  if (paused) prefs_->Save();
}

void World::Quit() {
  quitRequested_ = true;
  prefs_->Save();
}

// ---- Scenes ----

void World::RegisterScene(const std::string& name, SceneBuilder builder) {
  // Registering a name again replaces its builder but keeps its build index.
  builders_[name] = std::move(builder);
  if (std::find(buildOrder_.begin(), buildOrder_.end(), name) == buildOrder_.end()) buildOrder_.push_back(name);
}

int World::SceneIndex(const std::string& name) const {
  auto it = std::find(buildOrder_.begin(), buildOrder_.end(), name);
  return it == buildOrder_.end() ? -1 : static_cast<int>(it - buildOrder_.begin());
}

std::string World::SceneName(int buildIndex) const {
  if (buildIndex < 0 || buildIndex >= static_cast<int>(buildOrder_.size())) return {};
  return buildOrder_[static_cast<size_t>(buildIndex)];
}

void World::LoadScene(const std::string& name, LoadSceneMode mode) {
  if (inFrame_) {
    pendingLoads_.push_back({name, mode, nullptr});
    return;
  }
  DoLoadScene(name, mode, nullptr);
}

void World::LoadScene(int buildIndex, LoadSceneMode mode) {
  std::string name = SceneName(buildIndex);
  if (name.empty()) {
    Log::Error("Scene index " + std::to_string(buildIndex) + " is not in the build");
    return;
  }
  LoadScene(name, mode);
}

std::shared_ptr<SceneLoadOperation> World::LoadSceneAsync(const std::string& name, LoadSceneMode mode) {
  auto op = std::make_shared<SceneLoadOperation>();
  op->sceneName = name;
  op->mode = mode;
  asyncLoads_.push_back({name, mode, op});
  return op;
}

void World::ProgressAsyncLoads() {
  std::vector<PendingLoad> still;
  for (auto& load : asyncLoads_) {
    if (load.op->progress < 0.9f) {
      // The first pass only raises progress, so a load needs at least two frames. While
      // allowSceneActivation is false it stays at this value.
      load.op->progress = 0.9f;  // the description is read; activation waits for the next frame
      still.push_back(load);
      continue;
    }
    if (!load.op->allowSceneActivation) {
      still.push_back(load);
      continue;
    }
    pendingLoads_.push_back(load);
  }
  asyncLoads_ = std::move(still);
}

void World::ApplySceneLoads() {
  // The queue is moved out first: a load requested while these scenes are being built lands in the
  // emptied queue and waits for the next frame.
  auto loads = std::move(pendingLoads_);
  pendingLoads_.clear();
  for (auto& load : loads) DoLoadScene(load.name, load.mode, load.op);
}

void World::DoLoadScene(const std::string& name, LoadSceneMode mode, const std::shared_ptr<SceneLoadOperation>& op) {
  // Checked before anything is destroyed, so an unknown name leaves the current scenes untouched.
  bool known = builders_.count(name) || SceneIndex(name) >= 0;
  if (!known) {
    Log::Error("Scene '" + name + "' is not in the build");
    if (op) {
      op->failed = true;
      op->isDone = true;
    }
    return;
  }
  if (mode == LoadSceneMode::Single) {
    // Only scenes_ is emptied; objects under persistent_ survive a single-mode load.
    for (auto& scene : scenes_)
      for (SceneObject* root : scene->Roots()) DestroyImmediate(root);
    scenes_.clear();
    activeScene_ = nullptr;
  }
  scenes_.push_back(std::make_unique<Scene>(name, SceneIndex(name), nextSceneHandle_++));
  Scene* scene = scenes_.back().get();
  Scene* previousActive = activeScene_;
  // The new scene is the active one while it is being built; an additive load then gives the role
  // back to the previous scene.
  activeScene_ = scene;
  BuildScene(name, *scene);
  if (mode == LoadSceneMode::Additive && previousActive) activeScene_ = previousActive;
  if (op) {
    op->progress = 1.0f;
    op->isDone = true;
  }
  try {
    SceneLoaded.Raise(scene, mode);
  } catch (const std::exception& e) {
    Log::Error("A scene-loaded listener failed: " + std::string(e.what()));
  }
}

void World::BuildScene(const std::string& name, Scene& scene) {
  // A registered builder takes precedence over a JSON file of the same name. If the file cannot be
  // used, the error is logged and the scene stays empty.
  if (auto it = builders_.find(name); it != builders_.end()) {
    it->second(*this, scene);
    return;
  }
  std::string relative = "scenes/" + name + ".json";
  std::string error;
  auto doc = content_->ReadJson(relative, &error);
  if (!doc) {
    Log::Error(error);
    return;
  }
  if (!doc->is_object() || !doc->contains("objects")) {
    Log::Error(content_->PathOf(relative) + ": a scene needs an 'objects' list");
    return;
  }
  BuildResult built = content_->BuildObjects((*doc)["objects"], content_->PathOf(relative), true);
  for (const auto& e : built.errors) Log::Error(e);
  // Every root is in place before any creation step runs.
  std::vector<SceneObject*> roots;
  for (auto& root : built.roots) {
    SceneObject* raw = root.get();
    ClearTemplateFlag(*raw);
    raw->floating_ = false;
    raw->scene_ = &scene;
    scene.roots_.push_back(std::move(root));
    roots.push_back(raw);
  }
  for (SceneObject* raw : roots) {
    // The steps of an earlier root may have destroyed this one. It is still in the graveyard, so
    // the pointer can be read.
    if (raw->IsDestroyed()) continue;
    std::vector<SceneObject*> changed;
    // Roots have no parent to hold them back, hence true; their own active flag then decides.
    raw->UpdateActiveInHierarchy(true, changed);
    OnObjectsActivated(changed);
  }
}

}  // namespace kx
