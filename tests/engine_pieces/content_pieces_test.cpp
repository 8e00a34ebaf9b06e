// The pieces authored in content files: a workshop-like scene with a camera, a gun template
// with colliders, a clip, effects and sounds, driven through screen pixels.
#include <gtest/gtest.h>

#include "engine/animation/clip_player.h"
#include "engine/audio/audio.h"
#include "engine/camera/camera.h"
#include "engine/content/content_store.h"
#include "engine/particles/particle_system.h"
#include "engine/physics/collider2d.h"
#include "engine/physics/physics2d.h"
#include "support/test_world.h"

using kx::Vec2;
using kx::Vec3;
using kxtest::TempDir;
using kxtest::TestWorld;

namespace {

constexpr const char* kGun = R"({
  "name": "Gun",
  "components": [{"type": "ClipPlayer", "clips": ["kick"]}],
  "children": [
    {"name": "Recoil", "children": [
      {"name": "Body", "components": [{"type": "BoxCollider2D", "size": [6, 1.5]}]},
      {"name": "Handle", "position": [1, 0.5, -0.5], "rotation": [0, 0, 30],
       "components": [{"type": "PolygonCollider2D", "points": [[-0.5, -0.25], [0.5, -0.25], [0.5, 0.25], [-0.5, 0.25]]}]},
      {"name": "MagGrip", "position": [-1, -1.5, -0.5], "scale": [1, 2, 1],
       "components": [{"type": "CircleCollider2D", "radius": 0.4, "offset": [0, -0.1]}]}
    ]},
    {"name": "Muzzle", "position": [3.2, 0.2, 0],
     "components": [{"type": "ParticleSystem", "burstCount": 6, "lifetime": 0.1},
                    {"type": "AudioSource", "clip": "shot", "volume": 0.7}]}
  ]
})";

constexpr const char* kScene = R"({"objects": [
  {"name": "Main Camera", "position": [0, 0, -20],
   "components": [{"type": "Camera", "orthographic": true, "orthographicSize": 4, "tag": "MainCamera",
                   "viewport": {"x": 0, "y": 0, "w": 1, "h": 1}, "clearColor": [0.1, 0.1, 0.1, 1]}]},
  {"name": "GunPoint", "position": [0.5, 0, 0]}
]})";

struct ContentPieces : ::testing::Test {
  ContentPieces() {
    dir.Write("templates/gun.json", kGun);
    dir.Write("scenes/Workshop.json", kScene);
    dir.Write("scenes/scene_list.json", R"({"scenes": ["Workshop"]})");
    dir.Write("clips/kick.json", R"({"length": 0.2, "curves": [
        {"path": "Recoil", "property": "position.x", "keys": [[0, 0], [0.05, -0.4], [0.2, 0]]}]})");
    w = std::make_unique<TestWorld>("", dir.path);
    (**w).GetInput().SetScreenSize(1280, 720);
    (**w).LoadScene("Workshop");
  }
  kx::World& World() { return **w; }
  // The object a finger at this pixel lands on.
  kx::SceneObject* Under(Vec2 px) {
    kx::Camera* cam = kx::Camera::Main(World());
    Vec3 p = cam->ScreenToWorldPoint(Vec3(px, 20.0f));
    return World().System<kx::Physics2D>().ObjectAtPoint(Vec2(p));
  }
  Vec2 PixelOf(kx::SceneObject* o) {
    Vec3 s = kx::Camera::Main(World())->WorldToScreenPoint(o->GetTransform().Position());
    return Vec2(s);
  }
  TempDir dir;
  std::unique_ptr<TestWorld> w;
};

TEST_F(ContentPieces, TouchesAtCameraPixelsFindTheAuthoredColliders) {
  kx::Camera* cam = kx::Camera::Main(World());
  ASSERT_NE(cam, nullptr);
  EXPECT_EQ(cam->orthographicSize, 4.0f);
  EXPECT_EQ(cam->Aspect(), 1280.0f / 720.0f);

  kx::SceneObject* tmpl = World().Content().Template("gun");
  ASSERT_NE(tmpl, nullptr);
  EXPECT_TRUE(World().Content().TemplateErrors("gun").empty());
  kx::SceneObject* point = World().FindObject("GunPoint");
  kx::SceneObject* gun = World().Instantiate(*tmpl, point->GetTransform().Position(), kx::maths::Identity());
  kx::SceneObject* handle = gun->Find("Recoil/Handle");
  kx::SceneObject* grip = gun->Find("Recoil/MagGrip");
  kx::SceneObject* body = gun->Find("Recoil/Body");

  // The handle and grip lie over the body but nearer the camera.
  EXPECT_EQ(Under(PixelOf(handle)), handle);
  EXPECT_EQ(Under(PixelOf(grip) + Vec2(0, -20)), grip);
  EXPECT_EQ(Under(PixelOf(body) + Vec2(-150, 0)), body);
  EXPECT_EQ(Under(Vec2(5, 5)), nullptr);

  // The handle's collider turns with it: a point along its rotated long axis hits, the same
  // distance along world x misses.
  const Vec3 along = handle->GetTransform().TransformPoint(Vec3(0.45f, 0, 0));
  EXPECT_EQ(World().System<kx::Physics2D>().ObjectAtPoint(Vec2(along)), handle);
  const Vec3 flat = handle->GetTransform().Position() + Vec3(0.45f, -0.2f, 0);  // inside the unrotated outline
  EXPECT_NE(World().System<kx::Physics2D>().ObjectAtPoint(Vec2(flat)), handle);

  // Switching the handle's collider off lets the touch fall through to the body.
  handle->GetComponent<kx::Collider2D>()->SetEnabled(false);
  EXPECT_EQ(Under(PixelOf(handle)), body);

  // A second gun on top of the first: the newer one's body wins where both are at the same z.
  kx::SceneObject* gun2 = World().Instantiate(*tmpl, point->GetTransform().Position(), kx::maths::Identity());
  EXPECT_EQ(Under(PixelOf(body) + Vec2(-150, 0)), gun2->Find("Recoil/Body"));
  World().DestroyImmediate(gun2);
  EXPECT_EQ(Under(PixelOf(body) + Vec2(-150, 0)), body);
}

TEST_F(ContentPieces, AShotPlaysTheClipEffectsAndSoundOfTheClone) {
  kx::SceneObject* gun = World().Instantiate(*World().Content().Template("gun"));
  auto* player = gun->GetComponent<kx::ClipPlayer>();
  ASSERT_TRUE(player->HasClip("kick"));
  kx::SceneObject* muzzle = gun->Find("Muzzle");
  auto* flash = muzzle->GetComponent<kx::ParticleSystem>();
  auto* sound = muzzle->GetComponent<kx::AudioSource>();

  for (int shot = 0; shot < 3; ++shot) {
    player->Stop();
    player->Play("kick");
    flash->Play();
    sound->PlayOneShot();
    w->Step(1.0f / 45.0f);
  }
  EXPECT_LT(gun->Find("Recoil")->GetTransform().LocalPosition().x, 0.0f);
  EXPECT_EQ(flash->PlayCount(), 3);
  EXPECT_EQ(flash->Particles().size(), 18u);
  auto* rec = World().System<kx::Audio>().Recorder();
  ASSERT_NE(rec, nullptr);
  EXPECT_EQ(rec->CountOf("shot"), 3u);
  EXPECT_EQ(rec->Records().back().volume, 0.7f);
  EXPECT_EQ(rec->Records().back().emitter, "Gun/Muzzle");
  w->Step(0.1f, 3);
  EXPECT_FALSE(player->IsPlaying());
  EXPECT_EQ(player->GetTime("kick"), 0.0f);
  EXPECT_EQ(gun->Find("Recoil")->GetTransform().LocalPosition().x, 0.0f);
  EXPECT_FALSE(flash->IsPlaying());
}

}  // namespace
