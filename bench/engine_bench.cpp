// The frame loop with a populated scene, and instantiating a large template.
#include <benchmark/benchmark.h>

#include "core/frame_routine.h"
#include "engine/content/component_registry.h"
#include "engine/core/time.h"
#include "engine/scene/world.h"
#include "support/bench_world.h"
#include "support/reference_loop.h"

namespace {

// Measures a frame over a populated world, and copying a template tree. Each benchmark builds its
// own world; the frame benchmarks step it once before timing, then move the manual clock and the
// world on by the same 1/45 s per iteration. Two of them fill the world alike and differ in the
// loop that steps it, so their times can be compared. The third adds parents and running motions.
class Spin : public kx::Component {
  KX_COMPONENT(Spin)
 public:
  float speed = 30.0f;
  void VisitFields(kx::FieldVisitor& v) override { v("speed", speed); }

 protected:
  void OnFrame() override {
    kx::Transform& t = GetTransform();
    t.SetLocalRotation(t.LocalRotation() * kx::maths::AngleAxis(speed * GetWorld().GetTime().DeltaTime(), {0, 0, 1}));
  }
};
KX_REGISTER_COMPONENT(Spin);

// Overrides no step, so it adds components without adding work: the reference loop still makes a
// guarded virtual call on each one in every pass.
class Idle : public kx::Component {
  KX_COMPONENT(Idle)
};
KX_REGISTER_COMPONENT(Idle);

using kxbench::BenchWorld;

// Drifts its object every frame.
class Mover : public kx::Component {
  KX_COMPONENT(Mover)
 public:
  kx::Vec3 velocity{1.0f, 0.5f, 0.0f};
  void VisitFields(kx::FieldVisitor& v) override { v("velocity", velocity); }

 protected:
  void OnFrame() override { GetTransform().Translate(velocity * GetWorld().GetTime().DeltaTime()); }
};
KX_REGISTER_COMPONENT(Mover);

// 1,000 root objects, each with a mover and three components with only empty steps.
std::vector<kx::SceneObject*> PopulateMovers(kx::World& world) {
  std::vector<kx::SceneObject*> movers;
  for (int i = 0; i < 1000; ++i) {
    kx::SceneObject* o = world.CreateObject("Mover" + std::to_string(i));
    o->AddComponent<Mover>()->velocity = {0.001f * static_cast<float>(i), 1.0f, 0.0f};
    for (int k = 0; k < 3; ++k) o->AddComponent<Idle>();
    movers.push_back(o);
  }
  return movers;
}

// Frames the last mover has moved in, a check that both loops do the same work.
void CountMovedFrames(benchmark::State& state, const std::vector<kx::SceneObject*>& movers, float dt) {
  // Relies on the y speed of 1 set in PopulateMovers: y grows by dt a frame, so 90 frames at 1/45
  // s give 2.0, and 2.0 / dt is 90.
  state.counters["moved_frames"] = static_cast<double>(movers.back()->GetTransform().LocalPosition().y / dt);
}

void BM_FrameWithThousandMovers(benchmark::State& state) {
  BenchWorld b;
  kx::World& world = *b.world;
  auto movers = PopulateMovers(world);
  const float dt = 1.0f / 45.0f;
  world.Step(dt);
  for (auto _ : state) {
    b.clock.Advance(dt);
    world.Step(dt);
  }
  CountMovedFrames(state, movers, dt);
}
BENCHMARK(BM_FrameWithThousandMovers)->Unit(benchmark::kMicrosecond);

// The same frame through the loop that visits every component in every pass.
void BM_FrameWithThousandMoversReferenceLoop(benchmark::State& state) {
  BenchWorld b;
  kx::World& world = *b.world;
  auto movers = PopulateMovers(world);
  const float dt = 1.0f / 45.0f;
  // Starts the components through the world's own step, so the reference loop finds none left to
  // start and its timed frames hold no first-frame calls.
  world.Step(dt);
  kx::ReferenceFrameLoop reference(world);
  for (auto _ : state) {
    b.clock.Advance(dt);
    reference.Step(dt);
  }
  CountMovedFrames(state, movers, dt);
}
BENCHMARK(BM_FrameWithThousandMoversReferenceLoop)->Unit(benchmark::kMicrosecond);

// Keeps 500 motions running: each restarts when it ends.
void StartMotion(kx::World& world, kx::SceneObject* host, int i) {
  auto* helper = FrameRoutine::Create(world, host, true);
  // Passing i + 1 changes the length at each restart, from 0.5 s up to 0.99 s and round again,
  // which spreads the endings over many frames.
  helper->MoveTowards(0.0f, 1.0f, [host](float v) { host->GetTransform().SetLocalPosition({v, 0, 0}); },
                      [&world, host, i] { StartMotion(world, host, i + 1); }, 0.5f + 0.01f * static_cast<float>(i % 50));
}

void BM_FrameWithThousandObjects(benchmark::State& state) {
  BenchWorld b;
  kx::World& world = *b.world;
  std::vector<kx::SceneObject*> objects;
  for (int i = 0; i < 1000; ++i) {
    // Makes 100 roots with nine children each: object 37 goes under object 30.
    kx::SceneObject* parent = i % 10 == 0 ? nullptr : objects[static_cast<size_t>(i - i % 10)];
    kx::SceneObject* o = world.CreateObject("Object" + std::to_string(i), parent);
    o->AddComponent<Spin>();
    o->AddComponent<Idle>();
    o->AddComponent<Idle>();
    objects.push_back(o);
  }
  for (int i = 0; i < 500; ++i) StartMotion(world, objects[static_cast<size_t>(i * 2)], i);
  const float dt = 1.0f / 45.0f;
  world.Step(dt);
  for (auto _ : state) {
    b.clock.Advance(dt);
    world.Step(dt);
  }
  state.counters["routines"] = static_cast<double>(world.GetScheduler().RunningCount());
}
BENCHMARK(BM_FrameWithThousandObjects)->Unit(benchmark::kMicrosecond);

void BM_InstantiateTwoHundredObjectTemplate(benchmark::State& state) {
  BenchWorld b;
  kx::World& world = *b.world;
  auto root = world.NewDormant("Template");
  std::vector<kx::SceneObject*> all{root.get()};
  for (int i = 1; i < 200; ++i) {
    auto child = world.NewDormant("Part" + std::to_string(i));
    kx::SceneObject* raw = child.release();
    // Builds a tree with up to four children per node: parts 1 to 4 go under the root, 5 to 8
    // under part 1, and 199 under part 49.
    raw->SetParent(all[static_cast<size_t>((i - 1) / 4)], false);
    raw->AddComponent<Spin>();
    all.push_back(raw);
  }
  kx::SceneObject* prefab = world.AdoptTemplate(std::move(root));
  for (auto _ : state) {
    kx::SceneObject* copy = world.Instantiate(*prefab);
    benchmark::DoNotOptimize(copy);
    // Destroying the copy and the zero-length frame after it stay out of the time, and copies do
    // not pile up between iterations.
    state.PauseTiming();
    world.DestroyImmediate(copy);
    world.Step(0.0f);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_InstantiateTwoHundredObjectTemplate)->Unit(benchmark::kMicrosecond);

}  // namespace
