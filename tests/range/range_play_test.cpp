// The shooting range end to end on the shipped scene: the chooser, scripted drags and taps, the
// summary and what it records; and the range's rules one by one on a running level.
#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/content/content_store.h"
#include "engine/physics/collider2d.h"
#include "engine/physics/physics2d.h"
#include "range/range_run.h"
#include "storage/data_manager.h"
#include "storage/pref_manager.h"
#include "storage/pref_manager_gs.h"

using rangetest::RangeRun;
using shelltest::Shell;

namespace {

// A level started directly (no chooser), seeded, on a fresh store.
struct Level {
  // Members are built in this order and destroyed in reverse: the folder outlives the shell, and
  // the shell outlives the helper that refers to it.
  kxtest::TempDir dir;
  Shell s;
  RangeRun r{s};
  Level(int group, int level, int width = 1920, int height = 1080) : s(dir.path, width, height) {
    s->LoadScene("ShootingRange");  // brings the persistent managers
    GameManager::Instance()->SetCurrentLevel(group, level);
    // Loaded a second time so that the scene starts with the level just chosen; the choice could
    // not be made earlier, since GameManager came with the first load.
    s->LoadScene("ShootingRange");
    EXPECT_TRUE(r.WaitForPlay());
  }
};

range::UIManagerScript* UIManagerScript() { return range::UIManagerScript::Instance(); }

// Returns the number in front of " POINTS!", with which the text has to end. In "GREAT SHOT 25
// POINTS!", 21 characters long, the search for a space runs back from index 12, the last digit,
// and finds index 10, so reading starts at 11 and gives 25. "12.5 POINTS!" has no space there, so
// reading starts at 0.
float PopupPoints(const std::string& text) {
  const auto at = text.rfind(' ', text.size() - std::string(" POINTS!").size() - 1);
  return std::strtof(text.c_str() + (at == std::string::npos ? 0 : at + 1), nullptr);
}

std::vector<std::string> Popups(Shell& s) {
  std::vector<std::string> out;
  if (kx::SceneObject* p = s.At("Canvas/Popups"))
    for (kx::SceneObject* c : p->Children())
      if (auto* t = c->Find("Label") ? c->Find("Label")->GetComponent<kx::ui::Text>() : nullptr) out.push_back(t->GetText());
  return out;
}

TEST(RangePlay, ChooseALevelScoreByZoneFinishAndReplayKeepingTheBest) {
  kxtest::TempDir dir;
  Shell s(dir.path, 1920, 1080);
  RangeRun r(s);
  s->LoadScene("LevelChooser");
  s.Step(3);
  s.Tap("Chooser/Groups/Row/Group1");
  s.Step(2);
  s.Tap("Chooser/Levels/Scroll/Content/Level1");
  ASSERT_TRUE(r.WaitForPlay());
  EXPECT_EQ(s.Scene(), "ShootingRange");
  EXPECT_EQ(r.Text("Canvas/HUD/Top/Level"), "LEVEL 1");
  EXPECT_EQ(r.Text("Canvas/HUD/Top/ScoreBox/Required"), "/ 242");
  EXPECT_EQ(r.Text("Canvas/HUD/Count"), "x20");
  EXPECT_FALSE(r.Active("Canvas/HUD/Switch")) << "one weapon";

  // Every round at the best zone of the nearest target; the score is the sum of the zones hit.
  float sum = 0.0f;
  int hits = 0;
  while (r.Playing()) {
    // Both counters are taken before the shot, so a hit shows up as one more target hit and
    // exactly one more toast.
    const int before = UIManagerScript()->FloatingCreated();
    const int shot = r.Lm()->shootedTraget;
    if (!r.ShootNearest()) continue;
    s.Step(2);
    if (r.Lm()->shootedTraget == shot) continue;
    ASSERT_EQ(UIManagerScript()->FloatingCreated(), before + 1);
    const std::string toast = UIManagerScript()->LastFloatingText();
    // The sum is read from the toasts, independently of the level's score, so the two can be
    // checked against each other.
    sum += PopupPoints(toast);
    ++hits;
    EXPECT_FLOAT_EQ(r.Lm()->score, sum) << toast;
    EXPECT_EQ(r.Text("Canvas/HUD/Top/ScoreBox/Score"), range::ShortFloat(sum));
  }
  EXPECT_GE(hits, 15) << "the careful shooter hits nearly every round";
  ASSERT_TRUE(s.StepUntil([&] { return r.Active("Canvas/GameOver/Card/Buttons"); }, 200));
  const auto& result = r.Summary()->Result();
  const range::Level& level = *GameManager::Instance()->GetLevel(1, 1);
  EXPECT_EQ(result.score, static_cast<int>(sum));
  EXPECT_EQ(result.stars, GameManager::GetStarForPoints(level, result.score));
  EXPECT_GE(result.stars, 1);
  EXPECT_EQ(r.Text("Canvas/GameOver/Card/Status"), "COMPLETED");
  EXPECT_EQ(r.Text("Canvas/GameOver/Card/Score/Value"), range::ShortFloat(sum));
  EXPECT_EQ(r.Text("Canvas/GameOver/Card/Needed/Value"), "242");
  EXPECT_EQ(PrefManagerGS::GetTopScore(1, 1), result.score);
  EXPECT_FALSE(PrefManagerGS::IsLevelLocked(2, 1)) << "the next level opens";
  EXPECT_EQ(PrefManager::GetRewardedAmountToLevel(1, 1), range::RewardForStars(result.stars));
  EXPECT_TRUE(r.Active("Canvas/GameOver/Card/Reward"));
  EXPECT_TRUE(r.Active("Canvas/GameOver/Card/Buttons/Next"));
  for (int i = 0; i < static_cast<int>(r.Summary()->starImg.size()); ++i)
    EXPECT_EQ(r.Summary()->starImg[static_cast<std::size_t>(i)]->sprite, i < result.stars ? "range/star" : "range/star_empty");
  EXPECT_FALSE(r.Active("Canvas/HUD/Top/Timer") && r.Text("Canvas/HUD/Top/Timer").find('-') != std::string::npos);
  // Copied, because result refers to the live summary and would change along with it. Were the
  // summary to run again, the reward would already be recorded and the amount shown would drop to
  // 0.
  const int shown = result.rewardShown;
  r.Summary()->GameOver();
  EXPECT_EQ(r.Summary()->Result().rewardShown, shown) << "the summary runs once";

  // Retry, and spend every round on the sky: the best stays.
  const int best = result.score;
  s.Tap("Canvas/GameOver/Card/Buttons/Restart");
  ASSERT_TRUE(s.StepUntil([&] { return s.Panel() && s.Panel()->ContinueShown(); }, 900));
  // Twenty more frames without pressing Continue, to show that the level does not start by itself
  // once loading is done.
  s.Step(20);
  EXPECT_FALSE(r.Lm()->Started()) << "the level waits for the loading panel's Continue";
  ASSERT_TRUE(r.WaitForPlay());
  EXPECT_EQ(r.Lm()->score, 0.0f);
  while (r.Playing()) {
    r.AimAt({-20.0f, 20.0f});
    // Waiting on both sides of the shot lets a reload finish, so the loop ends by spending the
    // rounds and does not fire into a reload.
    r.WaitReady();
    r.Fire();
    r.WaitReady();
  }
  ASSERT_TRUE(s.StepUntil([&] { return r.Active("Canvas/GameOver/Card/Buttons"); }, 200));
  EXPECT_EQ(r.Text("Canvas/GameOver/Card/Status"), "FAILED");
  EXPECT_EQ(r.Summary()->Status->color.r, 1.0f);
  EXPECT_EQ(r.Summary()->Status->color.g, 0.0f);
  EXPECT_EQ(r.Summary()->Result().stars, 0);
  for (auto& effect : r.Summary()->effectStarImg) EXPECT_FALSE(effect->Owner().ActiveSelf()) << "no star pops in";
  EXPECT_EQ(PrefManagerGS::GetTopScore(1, 1), best);
  EXPECT_FALSE(r.Active("Canvas/GameOver/Card/Reward"));
  // Level 2 is already open from the first run, yet a failed run does not offer it.
  EXPECT_FALSE(r.Active("Canvas/GameOver/Card/Buttons/Next"));

  // Back to the chooser: the same group's levels, level 1 with its stars.
  s.Tap("Canvas/GameOver/Card/Buttons/Levels");
  // The condition also acts: on each frame it presses Continue if the loading panel offers it, as
  // the scene would otherwise stay waiting. The tile is asked for too, because the scene's name
  // alone does not prove that the list is built.
  ASSERT_TRUE(s.StepUntil([&] {
    if (LoadingPanel* p = s.Panel(); p && p->ContinueShown()) p->OnBtnContinueClick();
    return s.Scene() == "LevelChooser" && s.At("Chooser/Levels/Scroll/Content/Level1");
  }, 900));
  s.Step(3);
  EXPECT_EQ(r.Text("Chooser/TopBar/Title"), "SELECT LEVEL");
}

TEST(RangePlay, TheNextGroupOpensWhenTheLastLevelBeatsItsOneStarMark) {
  Level l(1, 8);
  // The level is started directly, so the locks before it are opened by hand; this does not open
  // group 2, which needs the score.
  for (int n = 2; n <= 8; ++n) ASSERT_TRUE(PrefManagerGS::UnlockTheLevel(n, 1));
  EXPECT_TRUE(GameManager::Instance()->IsLevelGroupLocked(2));
  EXPECT_FALSE(l.r.Active("Canvas/HUD/Top/Timer")) << "a level without a time limit";
  ASSERT_TRUE(l.r.Bot());
  const auto& result = l.r.Summary()->Result();
  EXPECT_GT(result.score, 142) << "the bot beats the one-star mark";
  EXPECT_FALSE(GameManager::Instance()->IsLevelGroupLocked(2));
  EXPECT_FALSE(result.hasNextLevel) << "the last level of its group";
  EXPECT_FALSE(l.r.Active("Canvas/GameOver/Card/Buttons/Next"));
}

TEST(RangePlay, ZoneToastsAndHealthTargetsPayWhatHealthIsLeft) {
  struct Case {
    float points;
    bool perfect, head;
    const char* text;
  };
  const Case cases[] = {{25, true, true, "GREAT SHOT 25 POINTS!"}, {12.5f, false, false, "12.5 POINTS!"},
                        {30, false, true, "HEAD SHOT 30 POINTS!"}, {20, true, false, "PERFECT 20 POINTS!"}};
  for (const Case& c : cases) EXPECT_EQ(range::PointsToast(c.points, c.perfect, c.head), c.text);

  Level l(1, 1);
  range::TragetManagerScript* m = l.r.Targets();
  ASSERT_NE(m, nullptr);
  // Set before the plate is created under this manager, so that it starts with 50 health: the
  // first hit of 30 pays 30, the second pays the 20 left, and the third pays nothing.
  m->targetHealth = 50.0f;
  kx::SceneObject* plate = l.s->Instantiate(*l.s->Content().Template("range/target_steel_plate"), &m->Owner());
  l.s.Step();
  auto* h = plate->GetComponent<range::HTargetShootedScript>();
  ASSERT_NE(h, nullptr);
  const float start = l.r.Lm()->score;
  h->TakeDamage(30, false, false);
  EXPECT_FLOAT_EQ(l.r.Lm()->score - start, 30.0f);
  EXPECT_FALSE(h->isDead());
  h->TakeDamage(30, false, false);
  EXPECT_FLOAT_EQ(l.r.Lm()->score - start, 50.0f);
  EXPECT_TRUE(h->isDead());
  h->TakeDamage(30, false, false);
  EXPECT_FLOAT_EQ(l.r.Lm()->score - start, 50.0f) << "a downed target scores no more";
  h->TimeUp();
  EXPECT_FALSE(h->TimingOut()) << "nor times out";
  const auto texts = Popups(l.s);
  ASSERT_GE(texts.size(), 2u);
  // The 30 and the 20 are the last two toasts, so the hit on the downed plate added none.
  EXPECT_EQ(texts[texts.size() - 2], "30 POINTS!");
  EXPECT_EQ(texts.back(), "20 POINTS!");
  // A Ref turns null once its object is destroyed, whereas the plain pointer would dangle after
  // the fall.
  const kx::Ref<kx::SceneObject> plateRef(plate);
  l.s.Step(30);
  EXPECT_EQ(plateRef.Get(), nullptr) << "removed at the end of its fall";
}

TEST(RangePlay, TimeOutsBelongToTheirOwnTargetAndZeroMeansNever) {
  {
    Level none(1, 1);
    // The tests count 45 frames to a second, so this is 8 s.
    none.s.Step(45 * 8);
    EXPECT_EQ(none.r.Lm()->totalTraget, 1) << "no time-out: the first target stays";
    EXPECT_EQ(none.r.Targets()->LiveTargets().size(), 1u);
  }
  Level l(1, 3);  // time-out 4.8 s
  ASSERT_EQ(l.r.Targets()->LiveTargets().size(), 1u);
  range::ShootedScript* first = l.r.Targets()->LiveTargets().front();
  const kx::Ref<range::ShootedScript> ref(first);
  // 4.7 s are 211 frames, just short of the time-out; the 8 frames after them make 219, about 4.87
  // s, just past it.
  l.s.Step(static_cast<int>(4.7f * 45));
  EXPECT_FALSE(first->TimingOut());
  l.s.Step(8);
  EXPECT_TRUE(!ref.Get() || ref->TimingOut()) << "times out 4.8 s after it appeared";
  l.s.Step(30);
  EXPECT_EQ(ref.Get(), nullptr);
  EXPECT_GE(l.r.Lm()->totalTraget, 2) << "the next wave follows";
  EXPECT_EQ(l.r.Lm()->score, 0.0f);
}

TEST(RangePlay, WeaponSwitchKeepsEachMagazineRefusesDoubleTapsAndReturnsTheScope) {
  Level l(2, 5);  // marksman rifle 5/20 and assault rifle 30/90
  ASSERT_TRUE(l.r.Active("Canvas/HUD/Switch"));
  for (int i = 0; i < 3; ++i) {
    l.r.Fire();
    l.r.WaitReady();
  }
  EXPECT_EQ(l.r.Gun()->currentBulletsInRound, 2);
  kx::SceneObject* cam = l.s->FindObject("MainCamera");
  const kx::Vec3 camLocal = cam->GetTransform().LocalPosition();
  l.s.Tap("Canvas/HUD/Switch");
  l.s.Tap("Canvas/HUD/Switch");  // a second tap while the change runs is ignored
  // Stops in the middle of the change: the assault rifle, the one with isContinues set, is already
  // the current gun but has not finished sliding in.
  ASSERT_TRUE(l.s.StepUntil([&] { return l.r.Lm()->isChangingWepon && l.r.Gun() && l.r.Gun()->isContinues; }, 200));
  const int fired = l.r.Lm()->bulletsFired;
  l.r.Fire(3);  // sliding in: cannot fire
  EXPECT_EQ(l.r.Lm()->bulletsFired, fired);
  ASSERT_TRUE(l.r.WaitReady());
  EXPECT_EQ(l.r.Lm()->currentWeponInt, 1);
  EXPECT_EQ(cam->Parent(), &l.r.Gun()->Owner());
  EXPECT_EQ(cam->GetTransform().LocalPosition(), camLocal) << "the view is centred on the scope again";
  EXPECT_EQ(l.r.Text("Canvas/HUD/Count"), "x90");

  l.s.Tap("Canvas/HUD/Switch");
  ASSERT_TRUE(l.s.StepUntil([&] { return !l.r.Lm()->isChangingWepon && l.r.Gun() && !l.r.Gun()->isContinues; }, 300));
  EXPECT_EQ(l.r.Gun()->currentBulletsInRound, 2);
  EXPECT_EQ(l.r.Gun()->avaliableBullets, 15);
  // The count adds magazine and reserve: 2 + 15 = 17, so the three rounds fired before the change
  // stay spent.
  EXPECT_EQ(l.r.Text("Canvas/HUD/Count"), "x17");
  EXPECT_EQ(l.r.Lm()->currentWeponInt, 2);

  l.r.Gun()->SetAmmunition(0, 0);
  l.s.Step(90);
  EXPECT_FALSE(l.r.Lm()->isGameOver) << "the other weapon still has rounds";
  l.s.Tap("Canvas/HUD/Switch");
  ASSERT_TRUE(l.r.WaitReady());
  l.r.Gun()->SetAmmunition(0, 0);
  ASSERT_TRUE(l.s.StepUntil([&] { return l.r.Lm()->isGameOver; }, 10)) << "every set is empty";
}

TEST(RangePlay, ShortTapsDoNotAimDragsMoveBySensitivityWithinTheView) {
  Level l(1, 1);
  range::ToughScriptForSnipper* scope = l.r.Scope();
  const kx::Vec2 from = l.r.AimPoint();
  kx::Input& in = l.s->GetInput();
  in.PressFinger(1, {700, 500});
  l.s.Step();
  in.MoveFinger(1, {900, 600});
  l.s.Step();
  in.ReleaseFinger(1, {900, 600});
  l.s.Step(2);
  EXPECT_NEAR(l.r.AimPoint().x, from.x, 0.15f) << "a quick tap leaves the scope";

  const kx::Vec3 w0 = scope->GetTransform().Position();
  in.PressFinger(1, {700, 500});
  // The same finger held for 8 frames before it moves counts as a drag, where the single frame
  // above did not.
  l.s.Step(8);
  const kx::Vec3 a = l.r.InputCamera()->ScreenToWorldPoint({700, 500, 0});
  // The finger moves 67.5 by 33.75 pixels; the input camera turns this into world units, and the
  // scope moves 1.2 times as far, which is the sensitivity.
  const kx::Vec3 b = l.r.InputCamera()->ScreenToWorldPoint({767.5f, 533.75f, 0});
  in.MoveFinger(1, {767.5f, 533.75f});
  l.s.Step();
  const kx::Vec3 w1 = scope->GetTransform().Position();
  EXPECT_NEAR(w1.x - w0.x, (b.x - a.x) * 1.2f, 1e-3f);
  EXPECT_NEAR(w1.y - w0.y, (b.y - a.y) * 1.2f, 1e-3f);
  in.MoveFinger(1, {5000, -5000});
  l.s.Step();
  // Each bounds pair holds the lower limit in x and the upper in y, so a drag far to the right and
  // down stops at the upper x and the lower y.
  EXPECT_FLOAT_EQ(scope->GetTransform().Position().x, scope->minAndManX.y);
  EXPECT_FLOAT_EQ(scope->GetTransform().Position().y, scope->minAndMaxY.x);
  in.ReleaseFinger(1, {5000, -5000});
  l.s.Step();

  // A finger that went down on the fire button never drags, however long it is held.
  const kx::Vec3 before = scope->GetTransform().Position();
  const kx::Vec2 fire = l.s.Centre("Canvas/HUD/Fire");
  in.PressFinger(0, fire);
  l.s.Step(10);
  in.MoveFinger(0, fire - kx::Vec2(400, 200));
  l.s.Step(2);
  in.ReleaseFinger(0, fire - kx::Vec2(400, 200));
  l.s.Step();
  EXPECT_NEAR(scope->GetTransform().Position().x, before.x, 0.06f) << "no drag, only the recoil's kick";
  EXPECT_LT(scope->GetTransform().Position().y - before.y, 0.3f);
  EXPECT_EQ(l.r.Lm()->bulletsFired, 1) << "a held single-shot weapon fires once";

  struct Clamp {
    float v;
    kx::Vec2 bounds;
    float out;
  };
  // No value can satisfy both limits of {2, -4}, so the result there is (2 + -4) / 2 = -1.
  for (const Clamp& c : {Clamp{5, {-1, 1}, 1}, Clamp{-5, {-1, 1}, -1}, Clamp{0.5f, {-1, 1}, 0.5f}, Clamp{3, {2, -4}, -1}})
    EXPECT_FLOAT_EQ(range::ToughScriptForSnipper::ClampAxis(c.v, c.bounds), c.out) << "reversed bounds give the midpoint";
}

TEST(RangePlay, DropAndFlightDelayAndAHitOnAVanishedTarget) {
  kxtest::TestWorld w;
  auto* gun = w->CreateObject("Gun")->AddComponent<range::SniperScript>();
  struct Case {
    float d, v;
    bool drop, delay;
    float dropOut, delayOut;
  };
  // The expected delays are a fifth of distance over speed: 500 / 1000 = 0.5 gives 0.1, and 800 /
  // 900 = 0.889 gives 0.178. The drops grow with the square of that time: (0.889 / 0.5) squared is
  // about 3.16, and 0.08175 times 3.16 is about 0.258. A speed of 0 gives 0 for both, with no
  // division by zero.
  for (const Case& c : {Case{500, 1000, true, true, 0.08175f, 0.1f}, Case{800, 900, true, true, 0.25840f, 0.17778f}, Case{500, 1000, false, false, 0, 0},
                        Case{500, 0, true, true, 0, 0}}) {
    gun->shootDistance = c.d;
    gun->bulletSpeed = c.v;
    gun->isSimulateDroppinBullet = c.drop;
    gun->isSimulateTimeDelayForShot = c.delay;
    EXPECT_NEAR(gun->BulletDrop(), c.dropOut, 1e-4f) << c.d << "/" << c.v;
    EXPECT_NEAR(gun->FlightDelay(), c.delayOut, 1e-4f);
  }

  Level l(4, 1);  // the long-range sniper, with drop and delay
  range::ShootedScript* t = nullptr;
  ASSERT_TRUE(l.s.StepUntil([&] { return (t = l.r.Nearest()) != nullptr; }, 200));
  range::Points* zone = RangeRun::BestZone(*t);
  const kx::Vec3 p = zone->Owner().GetTransform().Position();
  // Aimed above the zone by the drop, so the round would land on it if the target were still
  // there; a score of 0 then comes from the target being gone.
  l.r.AimAt({p.x, p.y + l.r.Gun()->BulletDrop()});
  l.r.WaitReady();
  l.r.Fire();
  EXPECT_EQ(l.r.Lm()->bulletsFired, 1);
  t->DestroyTraget();  // gone while the bullet flies
  l.s.Step(20);
  EXPECT_EQ(l.r.Lm()->score, 0.0f);
  EXPECT_EQ(l.r.Lm()->shootedTraget, 0);
}

TEST(RangePlay, EmptyMagazineReloadAndTheLastRoundEndsTheLevelOnRealTime) {
  Level l(1, 1);
  range::SniperScript* gun = l.r.Gun();
  gun->SetAmmunition(0, 12);
  for (int i = 0; i < 3; ++i) {
    l.r.Fire();
    EXPECT_EQ(l.r.Text("Canvas/HUD/Toast"), "Bullet empty!Reload the Gun");
  }
  EXPECT_EQ(l.r.Lm()->bulletsFired, 0);

  gun->SetAmmunition(1, 12);
  gun->lerbRateForReload = 0.0f;  // a motion that can never arrive snaps after a bound
  l.r.Fire();
  ASSERT_TRUE(l.s.StepUntil([&] { return gun->isReloading; }, 60)) << "the last round of the magazine reloads by itself";
  ASSERT_TRUE(l.r.WaitReady());
  // Reloading moves 5 of the 12 reserve rounds into the magazine and leaves 7.
  EXPECT_EQ(gun->currentBulletsInRound, 5);
  EXPECT_EQ(gun->avaliableBullets, 7);

  gun->SetAmmunition(1, 0);
  bool overRaised = false;
  range::LevelManager::OnGameOver.Add(l.r.Lm(), [&] { overRaised = true; });
  l.r.Fire();
  ASSERT_TRUE(l.s.StepUntil([&] { return l.r.Lm()->isGameOver; }, 40));
  l.s.Back();
  EXPECT_FALSE(l.r.Active("Canvas/Pause")) << "no pause once the level is over";
  // The event follows isGameOver by one second of real time: 30 frames are 0.67 s, too early, and
  // 50 are 1.11 s. The time scale of 0 shows that game time plays no part.
  l.s->GetTime().SetTimeScale(0.0f);
  l.s.Step(30);
  EXPECT_FALSE(overRaised);
  l.s.Step(20);
  EXPECT_TRUE(overRaised) << "a second of real time later, even at time scale 0";
  EXPECT_TRUE(l.r.Active("Canvas/GameOver"));
  EXPECT_FALSE(l.r.Scope()->Enabled());
}

TEST(RangePlay, HudTimerBulletsPauseAndBack) {
  Level l(1, 1);
  range::GamePlayPannelScript* hud = range::GamePlayPannelScript::Instance();
  // Seconds are cut down to whole ones, and a timer slightly below 0 shows 0, without a minus
  // sign.
  for (auto [t, shown] : {std::pair{9.7f, "TIME LEFT: 9"}, {0.4f, "TIME LEFT: 0"}, {-0.012f, "TIME LEFT: 0"}}) {
    hud->OnTimerUpdate(t);
    EXPECT_EQ(l.r.Text("Canvas/HUD/Top/Timer"), shown);
  }
  // Five icons of 18 with a gap of 5 after each but the last: 23 * 5 - 5 = 110.
  EXPECT_FLOAT_EQ(hud->totalWidth, (18.0f + 5.0f) * 5.0f - 5.0f) << "the panel holds its icons";
  hud->maxCount = 30;
  // Above maxCount no icons are drawn at all, rather than the first 30.
  hud->SetBulletPannel(31);
  EXPECT_TRUE(hud->bulletList.empty());
  hud->SetBulletPannel(5);
  EXPECT_EQ(hud->bulletList.size(), 5u);

  l.s.Back();
  EXPECT_EQ(l.s->GetTime().TimeScale(), 0.0f);
  EXPECT_TRUE(l.r.Active("Canvas/Pause"));
  const float timer = l.r.Lm()->timer;
  l.s.Step(20);
  EXPECT_EQ(l.r.Lm()->timer, timer) << "time stands while paused";
  l.s.Back();
  EXPECT_EQ(l.s->GetTime().TimeScale(), 1.0f);
  EXPECT_FALSE(l.r.Active("Canvas/Pause"));
  l.s.Tap("Canvas/HUD/Pause");
  // Restart is pressed while time stands still, so it has to set the scale back to 1 or the new
  // level would be frozen from the start.
  l.s.Tap("Canvas/Pause/Card/Restart");
  l.s.Step(3);
  EXPECT_EQ(l.s->GetTime().TimeScale(), 1.0f);
  ASSERT_TRUE(l.r.WaitForPlay());
  EXPECT_EQ(l.r.Lm()->bulletsFired, 0) << "a fresh level";
}

}  // namespace
