// The game binary run headless through a whole cycle of the rifle from a touch script:
// magazine out and back, rack, fire until it locks open, reload, rack. The state is read from
// the binary's dump alone, at a few frame counts of the same script.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "workshop_fixture.h"
#include "support/seen_tutorials.h"

namespace {

using Json = nlohmann::json;

// Where the rifle's parts are on the 1920 x 1080 screen the binary also uses.
struct PartPixels {
  kx::Vec2 magazine, magazineOut, boltAtRest, boltOpen, boltBack, trigger, triggerPulled, selector;
};

PartPixels MeasureParts() {
  guntest::Workshop w;
  PartPixels p;
  p.magazine = w.ScreenOf(w.Holder()->TouchableGO());
  p.magazineOut = w.PixelsOf({0.0f, -1.2f});
  p.boltAtRest = w.ScreenOf(w.Bolt()->handle.Get());
  p.boltBack = w.PixelsOf({-1.2f, 0.0f});
  p.trigger = w.ScreenOf(w.GetTrigger()->_handle.Get());
  p.triggerPulled = w.PixelsOf({-0.2f, 0.0f});
  p.selector = w.ScreenOf(w.Selector()->_touchableGO.Get());
  // The handle where the bolt holds open.
  w.Bolt()->SetNormalized(w.Bolt()->LockedNormalizedOfHandle());
  p.boltOpen = w.ScreenOf(w.Bolt()->handle.Get());
  return p;
}

// A touch script in the binary's format, one finger, frames counted from 1.
struct TouchScript {
  Json events = Json::array();
  int frame = 1;

  void Touch(const char* type, kx::Vec2 at) {
    events.push_back({{"frame", frame}, {"type", type}, {"finger", 0}, {"x", at.x}, {"y", at.y}});
  }
  // Down at `at`, moved by `pixels` over `moves` frames, then up unless held.
  void Drag(kx::Vec2 at, kx::Vec2 pixels, int moves, bool release = true) {
    Touch("down", at);
    for (int i = 1; i <= moves; ++i) {
      ++frame;
      Touch("move", at + pixels * (static_cast<float>(i) / static_cast<float>(moves)));
    }
    ++frame;
    if (release) Release(at + pixels);
  }
  void Release(kx::Vec2 at) {
    Touch("up", at);
    ++frame;
  }
  void Tap(kx::Vec2 at) {
    Touch("down", at);
    ++frame;
    Release(at);
  }
  void Wait(int frames) { frame += frames; }
  // The last frame stepped before the next event.
  int Now() const { return frame - 1; }
};

// The "state" of the first component of `type` on the object at `path` ("Root/Child/...").
Json StateAt(const Json& dump, const std::string& path, const std::string& type) {
  const Json* objects = &dump.at("objects");
  const Json* found = nullptr;
  std::stringstream names(path);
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

// The "state" of the first component of `type` on an active object anywhere in the tree.
Json StateOfType(const Json& objects, const std::string& type) {
  for (const Json& o : objects) {
    if (!o.at("active").get<bool>()) continue;
    for (const Json& c : o.at("components"))
      if (c.at("type") == type) return c.value("state", Json(nullptr));
    if (Json s = StateOfType(o.at("children"), type); !s.is_null()) return s;
  }
  return nullptr;
}

class HeadlessCycle : public ::testing::Test {
 protected:
  HeadlessCycle() { kxtest::MarkTutorialsSeen(dir_.File("data")); }
  // Runs the script for `frames` frames; the dump, or null when the run failed.
  Json RunFor(int frames) {
    std::string dump = dir_.File("dump_" + std::to_string(frames) + ".json");
    std::string command = std::string("\"") + KALVEX_BINARY + "\" --headless --scene Build --dt 0.03125 --frames " +
                          std::to_string(frames) + " --input \"" + dir_.File("script.json") + "\" --dump \"" + dump +
                          "\" --data-dir \"" + dir_.File("data") + "\" --mute >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) return nullptr;
    std::ifstream in(dump);
    return Json::parse(in, nullptr, false);
  }
  void WriteScript(const TouchScript& script) { dir_.Write("script.json", script.events.dump()); }

  kxtest::TempDir dir_;
};

const std::string kGun = "Gun_MagazineRifle";
const std::string kParts = kGun + "/Pivot/Recoil/";

TEST_F(HeadlessCycle, MagazineRackFireUntilOpenReloadAndRackFromTheDump) {
  const PartPixels p = MeasureParts();
  TouchScript s;
  s.Wait(20);  // the workshop settles
  // Magazine out, then a rack while it is away: nothing to feed, the bolt holds open.
  s.Drag(p.magazine, p.magazineOut, 4);
  s.Wait(2);
  s.Drag(p.boltAtRest, p.boltBack, 4);
  s.Wait(8);
  const int whileOut = s.Now();
  // Back in, refilled; rack from the hold-open position.
  s.Wait(90);
  s.Drag(p.boltOpen, p.boltBack, 4);
  s.Wait(30);
  const int racked = s.Now();
  // Selector to automatic, trigger held until the rifle runs dry.
  s.Tap(p.selector);
  s.Wait(15);
  s.Drag(p.trigger, p.triggerPulled, 2, false);
  s.Wait(300);
  s.Release(p.trigger + p.triggerPulled);
  s.Wait(30);
  const int empty = s.Now();
  // Reload and rack: one round chambered from the fresh magazine.
  s.Drag(p.magazine, p.magazineOut, 4);
  s.Wait(90);
  s.Drag(p.boltOpen, p.boltBack, 4);
  s.Wait(30);
  const int end = s.Now();
  WriteScript(s);

  struct Checkpoint {
    int frames;
    const char* what;
    Json rounds;  // in the seated magazine; null while it is out
    int magazineBullets;
    const char* chamber;
    bool lockedOpen;
    const char* safety;
  };
  const Checkpoint checkpoints[] = {
      {whileOut, "racked with the magazine out", nullptr, 30, "empty", true, "Lock"},
      {racked, "magazine back, racked", 29, 29, "live", false, "Lock"},
      {empty, "fired dry", 0, 0, "empty", true, "Continues"},
      {end, "reloaded and racked", 29, 29, "live", false, "Continues"},
  };
  for (const Checkpoint& c : checkpoints) {
    SCOPED_TRACE(c.what);
    Json dump = RunFor(c.frames);
    ASSERT_TRUE(dump.is_object()) << "the binary failed or wrote no dump";
    EXPECT_EQ(dump.at("frames"), c.frames);
    Json gun = StateAt(dump, kGun, "SimpleGunWithMagazine");
    Json bolt = StateAt(dump, kParts + "Bolt", "SimpleBoltCarrier");
    Json holder = StateAt(dump, kParts + "MagHolder", "MagazineHolder");
    Json magazine = StateOfType(dump.at("objects"), "Magazine");
    ASSERT_TRUE(gun.is_object() && bolt.is_object() && holder.is_object() && magazine.is_object()) << dump.dump().substr(0, 400);
    EXPECT_EQ(gun.at("roundsInMagazine"), c.rounds);
    EXPECT_EQ(magazine.at("currentBullets"), c.magazineBullets);
    EXPECT_EQ(holder.at("seated"), !c.rounds.is_null());
    EXPECT_EQ(gun.at("chamber"), c.chamber);
    EXPECT_EQ(bolt.at("chamber"), c.chamber);
    EXPECT_EQ(bolt.at("loaded"), std::string(c.chamber) == "live");
    EXPECT_EQ(bolt.at("lockedOpen"), c.lockedOpen);
    EXPECT_EQ(gun.at("safetyMode"), c.safety);
    if (c.frames != end) continue;
    // At the end everything is at rest and ready for the next touch.
    EXPECT_EQ(StateAt(dump, "LevelManager", "Build::LevelManager").at("mode"), "SimulationMode");
    EXPECT_EQ(gun.at("initialized"), true);
    EXPECT_EQ(gun.at("interaction"), true);
    EXPECT_EQ(gun.at("inTransition"), false);
    EXPECT_EQ(holder.at("magazineState"), "None");
    const std::pair<const char*, const char*> parts[] = {
        {"Trigger", "Trigger"}, {"Bolt", "SimpleBoltCarrier"}, {"MagHolder", "MagazineHolder"}, {"Selector", "SafetySwitch"}};
    for (const auto& [object, type] : parts) {
      Json part = StateAt(dump, kParts + object, type);
      ASSERT_TRUE(part.is_object()) << object;
      EXPECT_EQ(part.at("normalized"), 0.0) << object;
      EXPECT_EQ(part.at("inTransition"), false) << object;
      EXPECT_EQ(part.at("interactionEnabled"), true) << object;
    }
  }
}

// A jolt of the device fires one round through the simulator, however many frames it lasts,
// and the simulator's state in the dump shows it idle and ready again.
TEST_F(HeadlessCycle, AShakeFiresOneRoundThroughTheSimulator) {
  const PartPixels p = MeasureParts();
  TouchScript s;
  s.Wait(20);
  s.Drag(p.boltAtRest, p.boltBack, 4);
  s.Wait(30);
  s.Tap(p.selector);
  s.Wait(15);
  s.Tap(p.selector);  // Continues, then Single
  s.Wait(15);
  for (int i = 0; i < 4; ++i) {
    s.events.push_back({{"frame", s.frame}, {"type", "accel"}, {"x", 2.5}, {"y", 0.0}, {"z", -1.0}});
    ++s.frame;
  }
  s.events.push_back({{"frame", s.frame}, {"type", "accel"}, {"x", 0.0}, {"y", 0.0}, {"z", -1.0}});
  s.Wait(40);
  WriteScript(s);
  Json dump = RunFor(s.Now());
  ASSERT_TRUE(dump.is_object()) << "the binary failed or wrote no dump";
  Json gun = StateAt(dump, kGun, "SimpleGunWithMagazine");
  Json simulator = StateAt(dump, kGun, "GunAutoSimulator");
  ASSERT_TRUE(gun.is_object() && simulator.is_object());
  EXPECT_EQ(gun.at("safetyMode"), "Single");
  EXPECT_EQ(gun.at("roundsInMagazine"), 28);
  EXPECT_EQ(gun.at("chamber"), "live");
  EXPECT_EQ(gun.at("inTransition"), false);
  EXPECT_EQ(simulator.at("busy"), false);
  EXPECT_EQ(simulator.at("scriptedProvider"), false);
  EXPECT_EQ(simulator.at("canFire"), true);
  EXPECT_EQ(simulator.at("canReload"), true);
}

}  // namespace
