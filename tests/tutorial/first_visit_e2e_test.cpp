// The first visit to the workshop, played by following the hand: the build tutorial, then the
// shooting tutorial, then nothing on the next visit.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "builder/itemable_part_builder.h"
#include "support/seen_tutorials.h"
#include "storage/resource_manager.h"
#include "tutorial_fixture.h"

using tutorialtest::FirstVisit;

// Plays the visit in process and checks the order of the steps, the effect on the gun and the
// flags left behind.
TEST(FirstVisitE2E, FollowingTheHandSwapsAPartRepaintsOneThenShoots) {
  FirstVisit v;
  v.Step(2);
  ASSERT_TRUE(v.Showing());
  EXPECT_EQ(v.BuildStep(), "build") << "the workshop opens in simulation mode: the build button first";
  EXPECT_EQ(v.State()["spotlight"]["target"]["name"], "Build");

  Build::GunBuildTutorialController* build = v.Manager()->_gunBuildTutorialController.Get();
  ItemablePartBuilder* swap = build->SwapSlot();
  ItemablePartBuilder* paint = build->PaintSlot();
  ASSERT_NE(swap, nullptr);
  ASSERT_NE(paint, nullptr);
  // Taken before the first touch; the comparisons at the end need the parts the gun started with.
  const auto swapBefore = swap->Selected(), paintBefore = paint->Selected();

  std::vector<std::string> steps;
  int fired = 0;
  v.Gun()->Fired.Add([&] { ++fired; });
  const int limit = static_cast<int>(200.0f / guntest::kDt);
  // The limit ends the loop if the tutorial gets stuck, and the assertion after it then prints the
  // state it stopped in.
  for (int i = 0; i < limit && v.Showing(); ++i) {
    std::string step = v.BuildStep();
    // A step lasts many rounds but is noted only when it changes. A step that comes back later is
    // noted again, which is why "slot tile commit" appears twice below: once for the swapped part,
    // once for the paintable one.
    if (!step.empty() && (steps.empty() || steps.back() != step)) steps.push_back(step);
    v.Step(4);
    v.FollowHand();
  }
  ASSERT_FALSE(v.Showing()) << "stuck at " << v.State().dump();
  std::string walked;
  for (auto& s : steps) walked += s + " ";
  EXPECT_EQ(walked, "build slot tile commit back slot tile commit pattern colourTile swatch apply finish ");
  EXPECT_NE(swap->Selected(), swapBefore) << "a part was swapped";
  EXPECT_NE(paint->Selected(), paintBefore) << "a paintable variant was fitted";
  EXPECT_EQ(v.manager->CurrentMode(), Mode::SimulationMode);
  EXPECT_GE(fired, 1) << "the shooting tutorial ends with a shot";
  EXPECT_TRUE(ResourceManager::IsBasicTutorialCompleted());
  EXPECT_TRUE(Build::GunSimulatorTutorialController::HasLoadTutorialComplete());
  EXPECT_TRUE(Build::GunSimulatorTutorialController::HasSafetySwitchTutorialComplete());
  v.ExpectNothingLeftLocked();
}

namespace {
using Json = nlohmann::json;

// The first component state of `type` anywhere in the dump.
Json StateOfType(const Json& objects, const std::string& type) {
  // Depth first: an object's own components are looked at before its children. Null means not
  // found, so the search goes on with the next sibling.
  for (const Json& o : objects) {
    for (const Json& c : o.at("components"))
      if (c.at("type") == type) return c.value("state", Json(nullptr));
    if (Json s = StateOfType(o.at("children"), type); !s.is_null()) return s;
  }
  return nullptr;
}

// Runs the game binary on the given data folder and returns the tutorial manager's state from its
// dump. Null stands for a failed run, an unreadable dump or no such component. Paths are quoted
// because they pass through a shell.
Json RunGame(const kxtest::TempDir& dir, const std::string& data, int frames, const std::string& script) {
  const std::string dump = dir.File("dump.json");
  std::string command = std::string("\"") + KALVEX_BINARY + "\" --headless --scene Build --dt 0.03125 --frames " + std::to_string(frames) +
                        (script.empty() ? "" : " --input \"" + script + "\"") + " --dump \"" + dump + "\" --data-dir \"" + data +
                        "\" --mute >/dev/null 2>&1";
  // Both runs of a test write the same dump file, so without this check a failed second run could
  // be judged by the first one's dump.
  if (std::system(command.c_str()) != 0) return nullptr;
  // Exceptions are switched off here; bad JSON comes back as a discarded value instead.
  Json d = Json::parse(std::ifstream(dump), nullptr, false);
  return d.is_discarded() ? Json(nullptr) : StateOfType(d.at("objects"), "Build::TutorialManager");
}
}  // namespace

// The same touches played to the game binary on a fresh data folder: the first visit ends
// with the tutorials recorded as done, and the next visit starts none.
TEST(FirstVisitE2E, TheGameBinaryPlaysTheSameTouchesToTheEndAndTheNextVisitShowsNone) {
  kxtest::TempDir dir;
  std::string script;
  int frames = 0;
  {
    // Lives only in this block: the recorded touches are written out and the in-process world is
    // gone before the binary starts.
    FirstVisit v;
    ASSERT_TRUE(v.PlayAlong(200.0f));
    // Ten frames beyond the recorded visit, so that the run does not stop on its very last frame.
    frames = v.Frame() + 10;
    dir.Write("script.json", v.script.dump());
    script = dir.File("script.json");
  }
  const std::string data = dir.File("data");
  Json first = RunGame(dir, data, frames, script);
  ASSERT_FALSE(first.is_null());
  EXPECT_TRUE(first["firstTimeStarted"].get<bool>());
  EXPECT_FALSE(first["showingTutorial"].get<bool>()) << first.dump();
  EXPECT_TRUE(first["basicTutorialCompleted"].get<bool>());
  EXPECT_FALSE(first["spotlight"]["showing"].get<bool>());

  // The same data folder without any touches. Ninety frames at 0.03125 s are about 2.8 seconds, in
  // which no tutorial, spotlight or hand may appear.
  Json next = RunGame(dir, data, 90, "");
  ASSERT_FALSE(next.is_null());
  EXPECT_FALSE(next["firstTimeStarted"].get<bool>());
  EXPECT_FALSE(next["showingTutorial"].get<bool>());
  EXPECT_FALSE(next["spotlight"]["showing"].get<bool>());
  EXPECT_FALSE(next["hand"]["showing"].get<bool>());
}
