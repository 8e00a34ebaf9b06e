// The game binary run headless on each long gun from a touch script, its state read from the
// dump alone: the pump racked, fired and racked again, the tube refilled through the port; the
// sniper's safety off, its bolt worked by hand, a shot, the bolt worked again.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "gun/models/bolt_sniper/sniper.h"
#include "gun/models/pump_shotgun/shot_gun.h"
#include "long_gun_fixture.h"
#include "support/seen_tutorials.h"

namespace {

using Json = nlohmann::json;

struct Script {
  // Events pile up in frame order, because frame is a cursor that the methods below only move
  // forward.
  Json events = Json::array();
  int frame = 20;  // the workshop settles first
  void Touch(const char* type, kx::Vec2 at) {
    events.push_back({{"frame", frame}, {"type", type}, {"finger", 0}, {"x", at.x}, {"y", at.y}});
  }
  // A drag with four moves begun at frame 20 puts the down at 20, the moves at 21 to 24 and the up
  // at 25, and leaves the cursor at 26, so two touches never share a frame.
  void Drag(kx::Vec2 at, kx::Vec2 pixels, int moves = 4) {
    Touch("down", at);
    for (int i = 1; i <= moves; ++i) {
      ++frame;
      Touch("move", at + pixels * (static_cast<float>(i) / static_cast<float>(moves)));
    }
    ++frame;
    Touch("up", at + pixels);
    ++frame;
  }
  // With no moves the loop body, and its division by moves, never runs: down on one frame, up on
  // the next.
  void Tap(kx::Vec2 at) { Drag(at, {0.0f, 0.0f}, 0); }
  void Wait(int frames) { frame += frames; }
};

// The "state" of the first component of `type` on the object at `path`.
Json StateAt(const Json& dump, const std::string& path, const std::string& type) {
  const Json* objects = &dump.at("objects");
  const Json* found = nullptr;
  std::stringstream names(path);
  // Each name in the path goes one level down through the children. A name that is not found gives
  // a JSON null, which callers catch with is_object.
  for (std::string name; std::getline(names, name, '/');) {
    found = nullptr;
    for (const Json& o : *objects)
      if (o.at("name") == name) found = &o;
    if (!found) return nullptr;
    objects = &found->at("children");
  }
  for (const Json& c : found->at("components"))
    if (c.at("type") == type) return c.value("state", Json(nullptr));
  return nullptr;
}

class LongGunsHeadless : public ::testing::Test {
 protected:
  // The same data folder is later passed to the binary, so the tutorials have to be marked as seen
  // before Run.
  LongGunsHeadless() { kxtest::MarkTutorialsSeen(dir_.File("data")); }
  // A copy of the game's content whose catalogue opens `gunId` first (the workshop opens the
  // first gun when started on its own scene).
  void UseGunFirst(const std::string& gunId) {
    std::filesystem::copy(KALVEX_CONTENT_DIR, dir_.File("content"), std::filesystem::copy_options::recursive);
    std::string catalogue = dir_.File("content/catalogue/guns.json");
    Json c = Json::parse(std::ifstream(catalogue));
    Json& list = c.at("gunDetailsList");
    for (std::size_t i = 0; i < list.size(); ++i)
      if (list[i].at("_id") == gunId) {
        // The entry is copied before the erase destroys it, and the break matters because the
        // erase and insert have shifted the list.
        Json gun = list[i];
        list.erase(i);
        list.insert(list.begin(), gun);
        break;
      }
    // The temporary stream closes at the end of this statement, so the catalogue is fully on disk
    // before the binary opens it.
    std::ofstream(catalogue) << c.dump(1);
  }
  Json Run(const Script& script) {
    dir_.Write("script.json", script.events.dump());
    std::string dump = dir_.File("dump.json");
    // The run lasts ten frames past the script's cursor. The sniper script ends at frame 119, so
    // it gets 129 frames of 1/32 second, about four seconds of game time.
    std::string command = std::string("\"") + KALVEX_BINARY + "\" --headless --scene Build --dt 0.03125 --frames " +
                          std::to_string(script.frame + 10) + " --input \"" + dir_.File("script.json") + "\" --dump \"" + dump +
                          "\" --data-dir \"" + dir_.File("data") + "\" --content-dir \"" + dir_.File("content") + "\" --mute >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) return nullptr;
    // Parsing with exceptions off turns a missing or broken dump into a discarded value, which
    // fails is_object just as the null from a failed run does.
    return Json::parse(std::ifstream(dump), nullptr, false);
  }
  kxtest::TempDir dir_;
};

TEST_F(LongGunsHeadless, PumpRackFireRackAndRefillFromTheDump) {
  kx::Vec2 pump, trigger, pull, port;
  {
    // This workshop exists only to turn world positions into pixels. The block closes it before
    // the binary starts, and the script relies on the binary showing the gun at those same pixels.
    guntest::Workshop w("PumpShotgun");
    auto* gun = dynamic_cast<ShotGun*>(w.manager->Gun());
    ASSERT_NE(gun, nullptr);
    pump = w.ScreenOf(gun->Carrier()->handle.Get());
    trigger = w.ScreenOf(gun->Trigger()->_handle.Get());
    pull = w.PixelsOf({-0.2f, 0.0f});
    port = w.ScreenOf(&gun->_loadingPort->Owner());
  }
  UseGunFirst("PumpShotgun");
  Script s;
  // The first round racks and fires; the second only racks, which clears the spent shell and
  // chambers a live one.
  for (int round = 0; round < 2; ++round) {
    s.Tap(pump);
    s.Wait(15);
    s.Tap(pump + kx::Vec2(-60.0f, 0.0f));  // the fore-end rests back, under the finger there
    s.Wait(15);
    if (round == 0) {
      s.Drag(trigger, pull, 2);
      s.Wait(20);
    }
  }
  s.Tap(port);
  // The single tap has to bring in both missing shells, so the wait leaves time for the whole
  // refill before the dump.
  s.Wait(30);
  Json dump = Run(s);
  ASSERT_TRUE(dump.is_object()) << "the binary failed or wrote no dump";
  const std::string root = "Gun_PumpShotgun";
  Json gun = StateAt(dump, root, "ShotGun");
  Json pumpState = StateAt(dump, root + "/Pivot/Recoil/Bolt", "ShotGunHandleBoltCarrier");
  Json portState = StateAt(dump, root + "/Pivot/Recoil/LoadingPort", "ShellLoadingPort");
  ASSERT_TRUE(gun.is_object() && pumpState.is_object() && portState.is_object()) << dump.dump().substr(0, 300);
  EXPECT_EQ(gun.at("chamber"), "live");
  EXPECT_EQ(gun.at("roundsInMagazine"), 6) << "two shells out, two back in";
  EXPECT_EQ(gun.at("pumpBack"), false);
  EXPECT_EQ(gun.at("inTransition"), false);
  EXPECT_EQ(gun.at("reloading"), false);
  EXPECT_EQ(pumpState.at("loaded"), true);
  EXPECT_EQ(pumpState.at("normalized"), 0.0);
  EXPECT_EQ(portState.at("loading"), false);
  EXPECT_EQ(StateAt(dump, root, "ShotGunAutoSimulator").at("canFire"), true);
}

TEST_F(LongGunsHeadless, SniperSafetyBoltShotAndBoltAgainFromTheDump) {
  kx::Vec2 handle, up, back, trigger, pull, safety;
  {
    guntest::Workshop w("BoltSniper");
    auto* gun = dynamic_cast<Sniper*>(w.manager->Gun());
    ASSERT_NE(gun, nullptr);
    handle = w.ScreenOf(gun->Bolt()->handle.Get());
    up = w.PixelsOf({0.0f, 1.2f});
    back = w.PixelsOf({-1.8f, 0.0f});
    trigger = w.ScreenOf(gun->Trigger()->_handle.Get());
    pull = w.PixelsOf({-0.2f, 0.0f});
    safety = w.ScreenOf(gun->SafetySwitch()->_touchableGO.Get());
  }
  UseGunFirst("BoltSniper");
  Script s;
  s.Tap(safety);
  s.Wait(15);
  auto workTheBolt = [&] {
    s.Drag(handle, up);
    s.Drag(handle, back);
    // With no spring the bolt stays back after the previous drag, so the push has to start where
    // that drag ended, not at the handle's first position.
    s.Drag(handle + back, -back);
    s.Drag(handle, -up);
    s.Wait(5);
  };
  workTheBolt();
  s.Drag(trigger, pull, 2);
  s.Wait(20);
  workTheBolt();
  Json dump = Run(s);
  ASSERT_TRUE(dump.is_object()) << "the binary failed or wrote no dump";
  const std::string root = "Gun_BoltSniper";
  Json gun = StateAt(dump, root, "Sniper");
  Json bolt = StateAt(dump, root + "/Pivot/Recoil/Bolt", "SniperBoltCarrier");
  ASSERT_TRUE(gun.is_object() && bolt.is_object()) << dump.dump().substr(0, 300);
  EXPECT_EQ(gun.at("safetyMode"), "Single");
  EXPECT_EQ(gun.at("chamber"), "live");
  // Working the bolt twice takes two rounds from a magazine of five: one was fired and the other
  // is the live one in the chamber.
  EXPECT_EQ(gun.at("roundsInMagazine"), 3);
  EXPECT_EQ(gun.at("inTransition"), false);
  EXPECT_EQ(bolt.at("loaded"), true);
  EXPECT_EQ(bolt.at("lift"), 0.0);
  // Drawing 0 is the locked-down handle, so this checks that the picture agrees with a lift of 0.
  EXPECT_EQ(bolt.at("drawing"), 0);
  EXPECT_EQ(StateAt(dump, root, "SniperAutoSimulator").at("canFire"), true);
}

}  // namespace
