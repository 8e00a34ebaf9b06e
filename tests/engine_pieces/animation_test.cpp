// Curves, clip files, the clip player's play/stop/continue rules and the animator.
#include <gtest/gtest.h>

#include <limits>

#include "engine/animation/animation_clip.h"
#include "engine/animation/animator.h"
#include "engine/animation/clip_player.h"
#include "engine/core/log.h"
#include "engine/render/renderers.h"
#include "support/test_world.h"

using kx::Curve;
using kx::CurveMode;
using kx::Vec3;
using kxtest::TempDir;
using kxtest::TestWorld;

namespace {

// Tests animation at three levels: curves evaluated alone, clips parsed from JSON, and players and
// animators that step clips through a world. ClipFixture writes clip files and builds a small
// object tree for the last group. A curve's path is resolved from the object holding the player,
// and a curve without a path acts on that object itself. Time moves only when the world is
// stepped, so poses and times are read after Step, except where a test checks that a call takes
// effect at once.
TEST(Curve, EvaluatesEachModeAndHoldsOutsideItsKeys) {
  Curve lin({{0.0f, 0.0f}, {0.5f, 2.0f}, {1.0f, -1.0f}}, CurveMode::Linear);
  EXPECT_EQ(lin.Evaluate(-1.0f), 0.0f);
  // The expectation repeats the interpolation as start plus difference times fraction, here 0 + 2
  // * 0.5 = 1. Exact equality relies on Evaluate rounding the same way, so reordering its
  // arithmetic could fail this line.
  EXPECT_EQ(lin.Evaluate(0.25f), 0.0f + (2.0f - 0.0f) * ((0.25f - 0.0f) / 0.5f));
  EXPECT_EQ(lin.Evaluate(0.75f), 2.0f + (-1.0f - 2.0f) * ((0.75f - 0.5f) / 0.5f));
  EXPECT_EQ(lin.Evaluate(0.5f), 2.0f);
  EXPECT_EQ(lin.Evaluate(5.0f), -1.0f);

  Curve step({{0.0f, 1.0f}, {1.0f, 0.0f}}, CurveMode::Constant);
  // A constant curve holds the earlier key until the next key's time is reached, and that time
  // already belongs to the new key.
  EXPECT_EQ(step.Evaluate(0.99f), 1.0f);
  EXPECT_EQ(step.Evaluate(1.0f), 0.0f);

  // Flat ends: an S-curve through the middle point.
  Curve ease = Curve::EaseInOut(0.0f, 0.0f, 2.0f, 1.0f);
  EXPECT_EQ(ease.Evaluate(1.0f), 0.5f);
  // A straight line would give exactly 0.1 here. A cubic with flat ends gives 3 * 0.01 - 2 * 0.001
  // = 0.028, and the value at 1.8 mirrors it.
  EXPECT_LT(ease.Evaluate(0.2f), 0.1f);
  EXPECT_GT(ease.Evaluate(1.8f), 0.9f);

  // Smooth: the middle key's tangent is the slope between its neighbours.
  Curve smooth({{0.0f, 0.0f}, {1.0f, 1.0f}, {2.0f, 2.0f}}, CurveMode::Smooth);
  // The tolerance leaves room for the end key's tangent. On a cubic Hermite segment with a middle
  // tangent of 1, the midpoint is 1.5 + (1 - m) / 8 for an end tangent m: 1.5 when m is 1 and
  // 1.625 when it is flat.
  EXPECT_NEAR(smooth.Evaluate(1.5f), 1.5f + (0.125f - 0.125f), 0.2f);
  EXPECT_EQ(smooth.Evaluate(1.0f), 1.0f);

  Curve empty;
  EXPECT_EQ(empty.Evaluate(3.0f), 0.0f);
  Curve added;
  // Keys are added in reverse order and must be kept sorted by time; the midpoint of 3 and 5 is
  // then 4.
  added.AddKey(1.0f, 5.0f);
  added.AddKey(0.0f, 3.0f);
  EXPECT_EQ(added.StartTime(), 0.0f);
  EXPECT_EQ(added.Evaluate(0.5f), 4.0f);
}

TEST(Curve, TimesAndKeysThatAreNotNumbersStayInsideTheKeys) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  Curve one({{0.5f, 7.0f}}, CurveMode::Linear);
  // NaN compares false with every number, so a range check or key search can miss it. The result
  // must still be a key's value, here that of the first key, in each mode.
  EXPECT_EQ(one.Evaluate(nan), 7.0f);
  for (CurveMode mode : {CurveMode::Linear, CurveMode::Smooth, CurveMode::Constant, CurveMode::Custom}) {
    Curve c({{0.0f, 1.0f}, {1.0f, 2.0f}, {2.0f, 3.0f}}, mode);
    EXPECT_EQ(c.Evaluate(nan), 1.0f);
  }
  // A key added at a time that is not a number lands last; times before it hold the last key.
  Curve added({{0.0f, 1.0f}, {1.0f, 2.0f}}, CurveMode::Linear);
  added.AddKey(nan, 9.0f);
  // The two ordinary keys still interpolate to 1.5. Past the key at 1 the next key's time is NaN,
  // so a fraction cannot be formed and the last value, 9, is returned.
  EXPECT_EQ(added.Evaluate(0.5f), 1.0f + (2.0f - 1.0f) * 0.5f);
  EXPECT_EQ(added.Evaluate(1.5f), 9.0f);
}

TEST(AnimationClip, ParsesFilesAndRejectsDamagedOnes) {
  std::string error;
  auto clip = kx::AnimationClip::FromJson(kx::Json::parse(R"({"loop": true, "curves": [
      {"path": "A/B", "property": "localEulerAngles.z", "keys": [[0, 0], [0.4, 30]], "tangents": "smooth"},
      {"property": "active", "keys": [[0, 1], [0.2, 0]]}]})"), "spin", &error);
  ASSERT_TRUE(clip) << error;
  EXPECT_EQ(clip->length, 0.4f);  // from the last key when not given
  EXPECT_TRUE(clip->loop);
  ASSERT_EQ(clip->curves.size(), 2u);
  EXPECT_EQ(clip->curves[0].path, "A/B");
  EXPECT_EQ(clip->curves[0].property, kx::ClipProperty::EulerZ);
  // This curve names no tangents. An on/off property is stepped, as blending 1 into 0 would have
  // no meaning.
  EXPECT_EQ(clip->curves[1].curve.mode, CurveMode::Constant);

  // Each input has a single fault: a root that is not an object, a negative length, an unknown
  // property, no keys, a key value that is text, and an unknown tangent mode.
  for (const char* bad : {R"([])", R"({"length": -1})", R"({"curves": [{"property": "colour", "keys": [[0, 1]]}]})",
                          R"({"curves": [{"property": "scale.x", "keys": []}]})",
                          R"({"curves": [{"property": "scale.x", "keys": [[0, "x"]]}]})",
                          R"({"curves": [{"property": "scale.x", "keys": [[0, 1]], "tangents": "wavy"}]})"}) {
    SCOPED_TRACE(bad);
    // Cleared so that a message left by the previous input cannot satisfy the search below.
    error.clear();
    EXPECT_FALSE(kx::AnimationClip::FromJson(kx::Json::parse(bad), "bad", &error));
    EXPECT_NE(error.find("clip 'bad'"), std::string::npos);
  }
}

// A gun-like tree: Root/Recoil/Flash. The recoil clip kicks Recoil back and flashes.
struct ClipFixture : ::testing::Test {
  ClipFixture() {
    // One curve points at an object that is not in the tree, so tests playing this clip also show
    // that an unresolved path does not disturb the other curves.
    dir.Write("clips/recoil.json", R"({"length": 0.4, "curves": [
        {"path": "Recoil", "property": "position.x", "keys": [[0, 0], [0.1, -1], [0.4, 0]]},
        {"path": "Recoil", "property": "localEulerAngles.z", "keys": [[0, 0], [0.1, 10], [0.4, 0]]},
        {"path": "Recoil/Flash", "property": "active", "keys": [[0, 1], [0.1, 0]]},
        {"path": "Missing/Path", "property": "scale.x", "keys": [[0, 2]]}]})");
    dir.Write("clips/idle.json", R"({"length": 1.0, "loop": true, "curves": [
        {"property": "scale.y", "keys": [[0, 1], [1, 2]]}]})");
    dir.Write("clips/broken.json", R"({"length": "long"})");
    dir.Write("clips/reload.json", R"({"length": 0.3, "curves": [
        {"path": "Recoil", "property": "sprite", "keys": [[0, "mag_full"], [0.2, "mag_empty"]]},
        {"path": "Recoil", "property": "color.a", "keys": [[0, 1], [0.3, 0]]}]})");
    w = std::make_unique<TestWorld>("", dir.path);
    root = (**w).CreateObject("Root");
    recoil = (**w).CreateObject("Recoil", root);
    flash = (**w).CreateObject("Flash", recoil);
    // Flash starts inactive so that the clip's first key, active = 1, has a visible effect. The
    // path must therefore also resolve to an inactive object.
    flash->SetActive(false);
  }
  void Step(float dt, int frames = 1) { w->Step(dt, frames); }
  // Declared before the world, so the folder is removed only after the world is destroyed.
  TempDir dir;
  std::unique_ptr<TestWorld> w;
  kx::SceneObject* root;
  kx::SceneObject* recoil;
  kx::SceneObject* flash;
};

TEST_F(ClipFixture, ClipsLoadOncePerWorldAndMissingOnesAreLoggedOnce) {
  auto& anim = (**w).System<kx::Animation>();
  // Equal pointers show that the second request returns the clip already loaded.
  EXPECT_EQ(anim.Clip("recoil"), anim.Clip("recoil"));
  kx::LogCapture log;
  EXPECT_EQ(anim.Clip("nope"), nullptr);
  // Failures are remembered too: the repeated request returns null again without a second log
  // entry.
  EXPECT_EQ(anim.Clip("nope"), nullptr);
  EXPECT_EQ(anim.Clip("broken"), nullptr);
  EXPECT_EQ(log.Count("Animation clip 'nope'"), 1u);
  EXPECT_EQ(log.Count("Animation clip 'broken' is damaged"), 1u);
}

TEST_F(ClipFixture, PlayStopContinueAndEndRules) {
  auto* player = root->AddComponent<kx::ClipPlayer>();
  ASSERT_TRUE(player->AddClip("recoil"));
  ASSERT_TRUE(player->AddClip("idle"));
  EXPECT_FALSE(player->IsPlaying());

  ASSERT_TRUE(player->Play("recoil"));
  EXPECT_EQ(player->GetTime("recoil"), 0.0f);  // nothing advances before the animation phase
  Step(0.05f);
  EXPECT_EQ(player->GetTime("recoil"), 0.05f);
  // Halfway to the key at 0.1 s, x is -0.5 and the angle is 5, while the stepped active curve
  // still holds 1.
  EXPECT_EQ(recoil->GetTransform().LocalPosition().x, 0.0f + (-1.0f - 0.0f) * ((0.05f - 0.0f) / 0.1f));
  EXPECT_NEAR(recoil->GetTransform().LocalEulerAngles().z, 5.0f, 1e-4f);
  EXPECT_TRUE(flash->ActiveSelf());

  // Playing the playing clip continues without rewinding.
  player->Play("recoil");
  Step(0.05f);
  // Doubling 0.05f gives exactly 0.1f, so the time lands on the key and the active curve switches
  // to 0.
  EXPECT_EQ(player->GetTime("recoil"), 0.05f + 0.05f);
  EXPECT_FALSE(flash->ActiveSelf());

  // Another clip stops this one, which keeps its time; playing it again resumes there.
  player->Play("idle");
  EXPECT_FALSE(player->IsPlaying("recoil"));
  EXPECT_EQ(player->GetTime("recoil"), 0.1f);
  Step(0.05f);
  EXPECT_EQ(player->GetTime("recoil"), 0.1f);
  player->Play("recoil");
  Step(0.05f);
  EXPECT_EQ(player->GetTime("recoil"), 0.1f + 0.05f);

  // Stop rewinds every state; time is writable while stopped and playing starts there.
  player->Stop();
  EXPECT_FALSE(player->IsPlaying());
  EXPECT_EQ(player->GetTime("recoil"), 0.0f);
  EXPECT_EQ(player->GetTime("idle"), 0.0f);
  player->SetTime("recoil", 0.3f);
  player->Play("recoil");
  Step(0.05f);
  EXPECT_EQ(player->GetTime("recoil"), 0.3f + 0.05f);

  // Reaching the end applies the last pose, stops and rewinds to exactly 0.
  Step(0.1f);
  EXPECT_FALSE(player->IsPlaying());
  EXPECT_EQ(player->GetTime("recoil"), 0.0f);
  EXPECT_EQ(recoil->GetTransform().LocalPosition().x, 0.0f);

  kx::LogCapture log;
  EXPECT_FALSE(player->Play("none"));
  EXPECT_TRUE(log.Contains("no clip named 'none'"));
  player->RemoveClip("recoil");
  EXPECT_FALSE(player->HasClip("recoil"));
}

TEST_F(ClipFixture, ClipsSwitchSpritesAndFadeColours) {
  auto* sprite = recoil->AddComponent<kx::SpriteRenderer>();
  auto* player = root->AddComponent<kx::ClipPlayer>();
  ASSERT_TRUE(player->AddClip("reload"));
  player->Play("reload");
  // Sprite keys are names and cannot blend, so mag_full stays until 0.2 s. Alpha is interpolated
  // meanwhile and is about 0.67 at 0.1 s.
  Step(0.1f);
  EXPECT_EQ(sprite->sprite, "mag_full");
  EXPECT_EQ(sprite->color.a, 1.0f + (0.0f - 1.0f) * ((0.1f - 0.0f) / 0.3f));
  Step(0.15f);
  EXPECT_EQ(sprite->sprite, "mag_empty");
  Step(0.1f);  // past the end: the last pose stays
  EXPECT_FALSE(player->IsPlaying());
  EXPECT_EQ(sprite->color.a, 0.0f);

  std::string error;
  // A sprite key needs a name, so a number is rejected at parse time.
  EXPECT_FALSE(kx::AnimationClip::FromJson(
      kx::Json::parse(R"({"curves": [{"property": "sprite", "keys": [[0, 3]]}]})"), "s", &error));
}

TEST_F(ClipFixture, LoopingClipsWrapAndListedClipsPlayAutomatically) {
  // Fields are read on creation, so build the player dormant, as content does.
  auto dormant = (**w).NewDormant("Looper");
  auto* p = static_cast<kx::ClipPlayer*>(dormant->AddComponent(std::make_unique<kx::ClipPlayer>()));
  p->clips = {"idle", "recoil"};
  p->playAutomatically = true;
  kx::SceneObject* looper = (**w).Spawn(std::move(dormant), nullptr, false);
  // Spawn takes over the dormant object, so the player is looked up again on the live one.
  auto* player = looper->GetComponent<kx::ClipPlayer>();
  ASSERT_EQ(player->StateCount(), 2u);
  // Both listed clips become states, but only the first one starts by itself.
  EXPECT_TRUE(player->IsPlaying("idle"));
  Step(0.25f, 5);  // 1.25 s into a 1 s loop
  EXPECT_TRUE(player->IsPlaying("idle"));
  EXPECT_NEAR(player->GetTime("idle"), 0.25f, 1e-5f);
  // Scale runs from 1 to 2 over the second, so the wrapped time of 0.25 gives 1.25.
  EXPECT_NEAR(looper->GetTransform().LocalScale().y, 1.25f, 1e-5f);

  // Unscaled players ignore the time scale.
  (**w).GetTime().SetTimeScale(0.0f);
  Step(0.25f);
  EXPECT_NEAR(player->GetTime("idle"), 0.25f, 1e-5f);
  // The flag is read while playing, so the change applies on the next step without a new Play.
  player->useUnscaledTime = true;
  Step(0.25f);
  EXPECT_NEAR(player->GetTime("idle"), 0.5f, 1e-5f);

  // A disabled player is not stepped; a destroyed one leaves nothing behind.
  player->SetEnabled(false);
  Step(0.25f);
  EXPECT_NEAR(player->GetTime("idle"), 0.5f, 1e-5f);
  (**w).Destroy(looper);
  // Stepping on after Destroy would expose an animation system that still held the removed player.
  Step(0.25f, 2);
}

TEST_F(ClipFixture, InstantiatedPlayersLoadTheirOwnStates) {
  auto dormant = (**w).NewDormant("Template");
  auto* p = static_cast<kx::ClipPlayer*>(dormant->AddComponent(std::make_unique<kx::ClipPlayer>()));
  p->clips = {"recoil"};
  kx::SceneObject* tmpl = (**w).AdoptTemplate(std::move(dormant));
  kx::SceneObject* a = (**w).Instantiate(*tmpl);
  kx::SceneObject* b = (**w).Instantiate(*tmpl);
  auto* pa = a->GetComponent<kx::ClipPlayer>();
  auto* pb = b->GetComponent<kx::ClipPlayer>();
  ASSERT_TRUE(pa->HasClip("recoil"));
  // Only the first copy is played. The second came from the same template, so playback state
  // shared between copies would show up in it.
  pa->Play("recoil");
  Step(0.05f);
  EXPECT_EQ(pa->GetTime("recoil"), 0.05f);
  EXPECT_FALSE(pb->IsPlaying());
}

TEST_F(ClipFixture, AnimatorTakesTransitionsAndKeepsNormalisedTime) {
  auto dormant = (**w).NewDormant("Hand");
  auto* a = static_cast<kx::Animator*>(dormant->AddComponent(std::make_unique<kx::Animator>()));
  // Each state is a name, a clip and a speed. Hidden has no clip but can still be entered and
  // left.
  a->states = {{"Idle", "idle", 1.0f}, {"Tap", "recoil", 2.0f}, {"Hidden", "", 1.0f}};
  a->parameters = {{"Pressed", kx::AnimatorParameterType::Bool, false}, {"Hide", kx::AnimatorParameterType::Trigger, false}};
  // Each row gives source, target, parameter, the value waited for and an exit time. With -1 the
  // parameter alone decides. The last row has no parameter and an exit time of 0, so Hidden is
  // left on the step after it is entered. Any matches whichever state is current.
  a->transitions = {{"Idle", "Tap", "Pressed", true, -1.0f},
                    {"Tap", "Idle", "Pressed", false, -1.0f},
                    {"Any", "Hidden", "Hide", true, -1.0f},
                    {"Hidden", "Idle", "", true, 0.0f}};
  kx::SceneObject* hand = (**w).Spawn(std::move(dormant), nullptr, false);
  kx::Animator* anim = hand->GetComponent<kx::Animator>();
  EXPECT_EQ(anim->CurrentStateName(), "Idle");

  Step(0.25f, 6);  // 1.5 loops of a 1 s clip: normalised time runs past 1
  EXPECT_NEAR(anim->NormalizedTime(), 1.5f, 1e-5f);
  // Normalised time does not wrap, but the pose does: half a loop into the clip gives 1 + 0.5.
  EXPECT_NEAR(hand->GetTransform().LocalScale().y, 1.5f, 1e-5f);

  anim->Play("Idle");  // already there: no restart
  EXPECT_NEAR(anim->NormalizedTime(), 1.5f, 1e-5f);

  anim->SetBool("Pressed", true);
  Step(0.1f);
  EXPECT_EQ(anim->CurrentStateName(), "Tap");
  // The step that takes a transition does not advance the new state, which starts from 0 on the
  // next one.
  EXPECT_EQ(anim->NormalizedTime(), 0.0f);
  Step(0.1f);  // state speed 2 over a 0.4 s clip
  // 0.1 s at speed 2 is 0.2 s of clip time, half of 0.4 s.
  EXPECT_NEAR(anim->NormalizedTime(), 0.5f, 1e-5f);
  Step(0.1f, 3);
  EXPECT_EQ(anim->CurrentStateName(), "Tap");  // a bool holds until changed
  anim->SetBool("Pressed", false);
  Step(0.1f);
  EXPECT_EQ(anim->CurrentStateName(), "Idle");

  // A trigger is consumed by the transition it fires; the exit-time transition follows.
  anim->SetTrigger("Hide");
  Step(0.1f);
  EXPECT_EQ(anim->CurrentStateName(), "Hidden");
  Step(0.1f);
  EXPECT_EQ(anim->CurrentStateName(), "Idle");
  // Had Hide stayed set, the Any row would have sent the animator back to Hidden.
  Step(0.1f, 2);
  EXPECT_EQ(anim->CurrentStateName(), "Idle");

  // Unscaled mode runs while the game is paused.
  (**w).GetTime().SetTimeScale(0.0f);
  const float before = anim->StateTime();
  Step(0.1f);
  EXPECT_EQ(anim->StateTime(), before);
  anim->updateMode = kx::AnimatorUpdateMode::UnscaledTime;
  Step(0.1f);
  EXPECT_NEAR(anim->StateTime(), before + 0.1f, 1e-6f);

  kx::LogCapture log;
  EXPECT_FALSE(anim->Play("Nowhere"));
  // Hide exists but is a trigger, so setting it as a bool is refused by type.
  anim->SetBool("Hide", true);
  EXPECT_TRUE(log.Contains("no bool parameter 'Hide'"));
}

}  // namespace
