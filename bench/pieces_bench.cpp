// Point queries over a gun's worth of colliders, a frame of effects and clips, and building
// a scene with many roots.
#include <benchmark/benchmark.h>

#include "engine/animation/clip_player.h"
#include "engine/content/content_store.h"
#include "engine/core/time.h"
#include "engine/particles/particle_system.h"
#include "engine/physics/collider2d.h"
#include "engine/physics/physics2d.h"
#include "engine/physics/rigidbody.h"
#include "engine/scene/world.h"
#include "support/bench_world.h"

namespace {

using PiecesWorld = kxbench::BenchWorld;

// 200 rotated boxes and circles spread over the screen; queries at varying points.
void BM_OverlapPointTwoHundredColliders(benchmark::State& state) {
  PiecesWorld b;
  kx::World& world = *b.world;
  for (int i = 0; i < 200; ++i) {
    kx::SceneObject* o = world.CreateObject("C" + std::to_string(i));
    o->GetTransform().SetPosition({static_cast<float>(i % 20) - 10.0f, static_cast<float>(i / 20) - 5.0f, static_cast<float>(i % 3)});
    o->GetTransform().SetLocalEulerAngles({0, 0, static_cast<float>(i * 7)});
    if (i % 2) {
      o->AddComponent<kx::BoxCollider2D>()->size = {1.5f, 0.5f};
    } else {
      o->AddComponent<kx::CircleCollider2D>()->radius = 0.6f;
    }
  }
  auto& physics = world.System<kx::Physics2D>();
  int i = 0;
  for (auto _ : state) {
    kx::Vec2 p(static_cast<float>(i % 40) * 0.5f - 10.0f, static_cast<float>(i % 20) * 0.5f - 5.0f);
    benchmark::DoNotOptimize(physics.OverlapPoint(p));
    ++i;
  }
}
BENCHMARK(BM_OverlapPointTwoHundredColliders)->Unit(benchmark::kMicrosecond);

// Continuous-fire effects: flash and smoke re-triggered every frame, 30 ejected cases in
// flight, a recoil clip restarting on a gun-sized tree.
void BM_FrameOfFiringEffects(benchmark::State& state) {
  PiecesWorld b;
  kx::World& world = *b.world;
  kx::AnimationClip recoil;
  recoil.name = "bench_recoil";
  recoil.length = 0.15f;
  recoil.curves.push_back({"Recoil", kx::ClipProperty::PositionX, kx::Curve::Linear(0.0f, 0.0f, 0.15f, -0.3f), {}});
  recoil.curves.push_back({"Recoil", kx::ClipProperty::EulerZ, kx::Curve::Linear(0.0f, 0.0f, 0.15f, 5.0f), {}});
  world.System<kx::Animation>().Register(recoil);
  kx::SceneObject* gun = world.CreateObject("Gun");
  world.CreateObject("Recoil", gun);
  auto* player = gun->AddComponent<kx::ClipPlayer>();
  player->AddClip("bench_recoil");
  auto* flash = world.CreateObject("Flash")->AddComponent<kx::ParticleSystem>();
  flash->burstCount = 12;
  auto* smoke = world.CreateObject("Smoke")->AddComponent<kx::ParticleSystem>();
  smoke->burstCount = 20;
  smoke->lifetime = 1.5f;
  smoke->maxParticles = 400;
  for (int i = 0; i < 30; ++i) {
    auto* body = world.CreateObject("Case" + std::to_string(i))->AddComponent<kx::Rigidbody2D>();
    body->velocity = {2.0f, 3.0f};
    body->angularVelocity = 600.0f;
  }
  const float dt = 1.0f / 45.0f;
  for (auto _ : state) {
    player->Stop();
    player->Play("bench_recoil");
    flash->Play();
    smoke->Play();
    b.clock.Advance(dt);
    world.Step(dt);
  }
}
BENCHMARK(BM_FrameOfFiringEffects)->Unit(benchmark::kMicrosecond);

// A scene description of N roots, each with a child, a graphic and a button whose target is
// another root's graphic; building it should grow linearly with N.
void BM_BuildSceneWithManyRoots(benchmark::State& state) {
  PiecesWorld b;
  const int count = static_cast<int>(state.range(0));
  kx::Json objects = kx::Json::array();
  for (int i = 0; i < count; ++i) {
    kx::Json button = {{"type", "Button"}, {"targetGraphic", {{"object", "R" + std::to_string(i / 2)}, {"component", "Image"}}}};
    objects.push_back({{"name", "R" + std::to_string(i)},
                       {"components", kx::Json::array({{{"type", "Image"}}, button})},
                       {"children", kx::Json::array({{{"name", "Child"}}})}});
  }
  for (auto _ : state) {
    kx::BuildResult built = b.world->Content().BuildObjects(objects, "bench", true);
    benchmark::DoNotOptimize(built.roots.size());
  }
  state.SetComplexityN(count);
}
BENCHMARK(BM_BuildSceneWithManyRoots)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity();

}  // namespace
