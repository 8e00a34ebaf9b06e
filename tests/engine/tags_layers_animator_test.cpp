// Object tags and layers through the content loader and copies, layer-masked point queries, and
// the animator's play-at-time, clip length and end-of-clip event.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "engine/animation/animator.h"
#include "engine/content/content_store.h"
#include "engine/physics/collider2d.h"
#include "engine/physics/physics2d.h"
#include "support/test_world.h"

namespace {

// Loads objects and clips from a temporary content folder and checks what the engine makes of
// them. Tags and layers are followed from the template's JSON into instantiated copies, dumps and
// masked point queries, while the two clips drive an animator. The files are written before the
// world is built over the folder. The folder is declared first, so it is destroyed after the world
// that uses it.
struct Fixture {
  kxtest::TempDir content;
  std::unique_ptr<kxtest::TestWorld> w;
  Fixture() {
    content.Write("clips/pop.json", R"({"length": 0.5, "loop": false,
      "curves": [{"path": "", "property": "position.y", "keys": [[0, 0], [0.5, 1]]}]})");
    content.Write("clips/sway.json", R"({"length": 2, "loop": true,
      "curves": [{"path": "", "property": "position.x", "keys": [[0, 0], [2, 2]]}]})");
    content.Write("templates/target.json", R"({"name": "Target", "tag": "ShootTraget", "layer": 8,
      "components": [{"type": "BoxCollider2D", "size": [2, 2]}],
      "children": [{"name": "Wall", "tag": "Wall", "layer": 9, "position": [0, 0, 1],
                    "components": [{"type": "BoxCollider2D", "size": [4, 4]}]}]})");
    w = std::make_unique<kxtest::TestWorld>("", content.path);
  }
  // One star reaches the TestWorld and the second calls its own operator* for the kx::World, so
  // tests can write (*f).Method().
  kx::World& operator*() { return **w; }
};

TEST(Tags, LoadedCopiedAndDumpedWithTheirLayers) {
  Fixture f;
  kx::SceneObject* original = (*f).Content().Template("target");
  ASSERT_NE(original, nullptr);
  kx::SceneObject* copy = (*f).Instantiate(*original);
  EXPECT_TRUE(copy->CompareTag("ShootTraget"));
  EXPECT_EQ(copy->Layer(), 8);
  EXPECT_EQ(copy->Find("Wall")->Tag(), "Wall");
  copy->SetTag("Sniper");
  EXPECT_TRUE(copy->CompareTag("Sniper")) << "tags can be set at run time";
  const nlohmann::json dump = kx::DumpObject(*copy);
  EXPECT_EQ(dump["tag"], "Sniper");
  EXPECT_EQ(dump["layer"], 8);
  EXPECT_FALSE(kx::DumpObject(*(*f).CreateObject("Plain")).contains("tag"));

  // Each object carries one fault, a layer of 32 and a numeric tag. Two errors show that the build
  // goes on after the first.
  kx::BuildResult bad = (*f).Content().BuildObjects(nlohmann::json::parse(R"([{"name": "A", "layer": 32}, {"name": "B", "tag": 3}])"), "test", true);
  EXPECT_EQ(bad.errors.size(), 2u);
}

TEST(Layers, PointQueriesKeepOnlyTheMaskedLayers) {
  Fixture f;
  kx::SceneObject* target = (*f).Instantiate(*(*f).Content().Template("target"));
  f.w->Step();
  kx::Physics2D& physics = (*f).System<kx::Physics2D>();
  struct Case {
    kx::LayerMask mask;
    std::vector<std::string> hits;
  };
  // The point (0.5, 0.5) lies in both boxes, which reach 1 and 2 units from the centre. A default
  // mask accepts both layers, yet a mask made only of out-of-range layers matches nothing: if 40
  // wrapped round to 8, Target would be hit. The names are compared in order, Target before Wall.
  const Case cases[] = {
      {kx::LayerMask{}, {"Target", "Wall"}},
      {kx::LayerMask::Of({8, 9}), {"Target", "Wall"}},
      {kx::LayerMask::Of({9}), {"Wall"}},
      {kx::LayerMask::Of({3}), {}},
      {kx::LayerMask::Of({-1, 40}), {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> names;
    for (kx::Collider2D* col : physics.OverlapPointAll({0.5f, 0.5f}, c.mask)) names.push_back(col->Owner().Name());
    EXPECT_EQ(names, c.hits) << c.mask.bits;
  }
  // The point is inside Wall but beyond Target's edge at 1, and the mask leaves Wall out.
  EXPECT_EQ(physics.OverlapPoint({1.5f, 1.5f}, kx::LayerMask::Of({8})), nullptr) << "outside the target";
  target->SetLayer(99);
  EXPECT_EQ(target->Layer(), 0) << "an out-of-range layer falls back to 0";
}

TEST(Animator, PlaysAtANormalisedTimeReportsItsClipAndRaisesTheEndOnce) {
  Fixture f;
  kx::SceneObject* o = (*f).CreateObject("Anim");
  auto* anim = o->AddComponent<kx::Animator>();
  anim->states = {{"pop", "pop", 1.0f}, {"idle", "sway", 1.0f}};
  ASSERT_TRUE(anim->Play("pop"));
  std::vector<std::string> ended;
  anim->ClipEnded.Add(o, [&](const std::string& s) { ended.push_back(s); });
  f.w->Step(0.1f);
  EXPECT_FLOAT_EQ(anim->CurrentClipLength(), 0.5f);
  // The total is now 0.7 s, past the 0.5 s clip.
  f.w->Step(0.1f, 6);
  EXPECT_EQ(ended, std::vector<std::string>{"pop"}) << "once, though time runs on past the end";

  ASSERT_TRUE(anim->Play("pop", 0, 0.5f));
  EXPECT_NEAR(anim->NormalizedTime(), 0.5f, 1e-5f) << "replays the current state from that time";
  EXPECT_NEAR(o->GetTransform().LocalPosition().y, 0.5f, 1e-4f) << "the pose is applied at once";
  // Starting from 0.25 s, three frames reach 0.55 s, so the replay raises a second end.
  f.w->Step(0.1f, 3);
  EXPECT_EQ(ended.size(), 2u);

  // Layer -1 is accepted like layer 0. A quarter of the 2 s clip is 0.5 s, where the curve gives x
  // = 0.5.
  ASSERT_TRUE(anim->Play("idle", -1, 0.25f));
  EXPECT_FLOAT_EQ(anim->CurrentClipLength(), 2.0f);
  EXPECT_NEAR(o->GetTransform().LocalPosition().x, 0.5f, 1e-4f);
  // Three seconds carry the 2 s loop past its wrap point.
  f.w->Step(0.1f, 30);
  EXPECT_EQ(ended.size(), 2u) << "a looping clip never ends";
  EXPECT_FALSE(anim->Play("idle", 1, 0.0f)) << "one layer only";
  EXPECT_FALSE(anim->Play("missing", 0, 0.0f));
  // A negative start time is accepted and reads back as the clip's beginning.
  ASSERT_TRUE(anim->Play("pop", 0, -3.0f));
  EXPECT_FLOAT_EQ(anim->NormalizedTime(), 0.0f);
}

}  // namespace
