// Preferences, lock rules, settings, the catalogue and the resource holder.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/content/content_store.h"
#include "engine/core/files.h"
#include "engine/core/log.h"
#include "storage/data_manager.h"
#include "storage/game_settings.h"
#include "storage/global_handler.h"
#include "storage/guns_scriptable.h"
#include "storage/pref_manager.h"
#include "storage/resource_manager.h"
#include "storage/storage_context.h"
#include "support/test_world.h"

using kxtest::TempDir;
using kxtest::TestWorld;

namespace {

// Locked() reports the constructor's preLocked and SetLocked does nothing, so a lock change in
// these tests can only show through the stored flag and never through the item itself.
struct TestItem : IItem {
  std::string id;
  LockDetails lock;
  TestItem(std::string i, bool preLocked, bool video = false, int count = 1) : id(std::move(i)) {
    lock.preLocked = preLocked;
    lock.hasVideoUnLock = video;
    lock.unLockVideoCount = count;
  }
  std::string Id() const override { return id; }
  bool Locked() const override { return lock.preLocked; }
  void SetLocked(bool) override {}
  std::string Name() const override { return id; }
  LockDetails GetLockDetails() const override { return lock; }
  std::string Icon() const override { return ""; }
};

// A world with a data folder, bound to the storage.
struct StoredWorld {
  // Declared before the world so that it is destroyed after it: the folder is still there while
  // the world shuts down.
  TempDir dir;
  std::unique_ptr<TestWorld> w;
  StoredWorld() { Restart(); }
  // Replaces the world but keeps the folder, so what a test reads afterwards must have come from
  // disk. The old world is reset first; otherwise make_unique would build the new one while the
  // old still had the same folder. The clock is new as well, so any offset or advance set earlier
  // is gone.
  void Restart() {
    w.reset();
    w = std::make_unique<TestWorld>(dir.path);
    StorageContext::Of(**w);
  }
  // The raw text, for checking the exact stored form. A missing file reads as empty, so a search
  // in it fails instead of throwing.
  std::string Data0() const { return kx::files::ReadText(dir.File("data_0_file.json")).value_or(""); }
};

// The flag is inverted: "1" under locked_<id> means unlocked, while 0, no flag or an unreadable
// one means locked. It counts only for items whose details say preLocked.
TEST(LockRules, ItemLocksFollowTheirDetailsAndTheInvertedFlag) {
  StoredWorld s;
  TestItem free("Free", false), locked("X", true);
  // 0 would read as locked, so the free item below passes only if its flag is not consulted.
  DataManager::SetInt("locked_Free", 0);
  EXPECT_FALSE(GlobalHandler::IsItemLocked(free)) << "free items ignore the flag";
  EXPECT_TRUE(GlobalHandler::IsItemLocked(locked)) << "no flag reads locked";
  ASSERT_TRUE(GlobalHandler::SetItemLocked(locked, false));
  EXPECT_NE(s.Data0().find("{\"key\":\"locked_X\",\"value\":\"1\"}\n"), std::string::npos);
  EXPECT_FALSE(GlobalHandler::IsItemLocked(locked));
  // The file is dated back an hour so that a rewrite would change its time even on a file system
  // with coarse stamps. The stamp is read again afterwards because the file system may round the
  // value it was given.
  auto stamp = std::filesystem::last_write_time(s.dir.File("data_0_file.json"));
  const std::string before = s.Data0();
  std::filesystem::last_write_time(s.dir.File("data_0_file.json"), stamp - std::chrono::hours(1));
  stamp = std::filesystem::last_write_time(s.dir.File("data_0_file.json"));
  ASSERT_TRUE(GlobalHandler::SetItemLocked(locked, false));
  EXPECT_EQ(std::filesystem::last_write_time(s.dir.File("data_0_file.json")), stamp) << "nothing written";
  EXPECT_EQ(s.Data0(), before);
  // PrefManager takes the bare id and reaches the same locked_X flag that GlobalHandler wrote for
  // the item, so this undoes the unlock above.
  PrefManager::SetLocked("X", true);
  EXPECT_TRUE(PrefManager::IsLocked("X"));
  DataManager::SetString("locked_X", "garbage");
  EXPECT_TRUE(PrefManager::IsLocked("X")) << "a damaged flag reads locked";
  // Starts from the damaged flag, which the unlock must overwrite. An item that was never locked
  // is refused with an exception instead of being quietly accepted.
  EXPECT_TRUE(GlobalHandler::UnlockTheItemDirectly(locked));
  EXPECT_FALSE(GlobalHandler::IsItemLocked(locked));
  EXPECT_THROW(GlobalHandler::UnlockTheItemDirectly(free), GlobalHandler::InvalidOperation);
  s.Restart();
  EXPECT_FALSE(GlobalHandler::IsItemLocked(locked)) << "durable";
}

// The result says whether the item is still locked after the video. With three videos required,
// the counter goes 1, 2, 3 and the results are true, true, false: the video that reaches the count
// is the one that unlocks.
TEST(LockRules, VideosCountTowardsTheUnlock) {
  StoredWorld s;
  TestItem item("V", true, true, 3);
  std::vector<bool> stillLocked;
  std::vector<int> counts;
  for (int i = 0; i < 3; ++i) {
    stillLocked.push_back(GlobalHandler::WatchedVideoToUnLockItem(item));
    // The default of -1 tells a counter that was never stored from one stored as 0.
    counts.push_back(PrefManager::GetInt("V_Videos", -1));
  }
  EXPECT_EQ(stillLocked, (std::vector<bool>{true, true, false}));
  EXPECT_EQ(counts, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(GlobalHandler::WatchedVideoCountForItem(item), 3);
  // The required count is 1 here, so one video would be enough if hasVideoUnLock were ignored. The
  // refusal must also come before the counter is written, hence the check that no N_Videos key
  // exists.
  TestItem noVideo("N", true, false);
  EXPECT_THROW(GlobalHandler::WatchedVideoToUnLockItem(noVideo), GlobalHandler::InvalidOperation);
  EXPECT_FALSE(PrefManager::HasKey("N_Videos"));
}

// A pair has its own flag, keyed by gun id, the letter C and part id: gun A with pattern P gives
// locked_ACP. Unlocking that pair leaves P locked on gun B.
TEST(LockRules, CombinationLocksArePerGun) {
  StoredWorld s;
  TestItem gunA("A", true), gunB("B", true);
  TestItem pattern("P", true), freePattern("FP", false), freeColour("FC", false);
  ASSERT_TRUE(GlobalHandler::SetCombineItemLocked(gunA, pattern, false));
  EXPECT_NE(s.Data0().find("{\"key\":\"locked_ACP\",\"value\":\"1\"}"), std::string::npos);
  std::vector<IItem*> textures{&pattern, &freePattern};
  // Results keep the order of the input list, so index 0 is P and index 1 is FP. Without a gun
  // there is no pair to look up and the list is empty.
  auto onA = GetTextureItemWithProgressForGun(textures, &gunA);
  auto onB = GetTextureItemWithProgressForGun(textures, &gunB);
  ASSERT_EQ(onA.size(), 2u);
  EXPECT_FALSE(onA[0].Locked());
  EXPECT_TRUE(onB[0].Locked());
  EXPECT_FALSE(onA[1].Locked());
  EXPECT_FALSE(onB[1].Locked()) << "a free pattern is free on every gun";
  EXPECT_TRUE(GetTextureItemWithProgressForGun(textures, nullptr).empty());
  // FC is free by its own details, yet it starts locked on gun A because no pair flag is stored.
  // Patterns differ: there a free item is free whatever the flag says.
  auto colours = GetColorItemWithProgressForGun({&freeColour}, &gunA);
  EXPECT_TRUE(colours[0].Locked()) << "colours read the pair flag alone";
  colours[0].SetLocked(false);
  EXPECT_FALSE(colours[0].Locked());
  EXPECT_THROW(colours[0].Icon(), std::logic_error);
}

// Speed is 0.3 + 0.7 * n with n held to 0..1. So 0.5 gives 0.65, 1.7 gives 1.0, and both -0.2 and
// NaN give the lowest speed, 0.3.
TEST(Settings, DefaultsSpeedCurveAndChangeEvent) {
  StoredWorld s;
  EXPECT_EQ(GameSettings::NormalizedSimulationSpeed(), 1.0f);
  EXPECT_TRUE(GameSettings::EnableShakeFire());
  EXPECT_TRUE(GameSettings::EnableVibration());
  EXPECT_TRUE(GameSettings::EnableSmoke());
  EXPECT_FALSE(GameSettings::UnlimitedAmmo());
  struct Case {
    float normalized, speed;
  };
  // Compared exactly, so the middle case spells out the float expression instead of a rounded
  // 0.65.
  for (Case c : {Case{0.0f, 0.3f}, Case{0.5f, 0.3f + 0.7f * 0.5f}, Case{1.0f, 1.0f}, Case{1.7f, 1.0f},
                 Case{-0.2f, 0.3f}, Case{NAN, 0.3f}}) {
    EXPECT_EQ(GameSettings::SimulationSpeedFor(c.normalized), c.speed) << c.normalized;
  }
  // The handler reads the setting back while the event is being raised. The pair {0.5, 0.5} shows
  // that the new value is stored before listeners hear of it.
  std::vector<std::pair<float, float>> raised;  // value, stored value at the time
  auto id = GameSettings::SimulationSpeedChanged.Add(
      [&](float v) { raised.emplace_back(v, GameSettings::NormalizedSimulationSpeed()); });
  GameSettings::SetNormalizedSimulationSpeed(0.5f);
  // The handler refers to the local list, so it is removed before that list can go out of scope.
  GameSettings::SimulationSpeedChanged.Remove(id);
  EXPECT_EQ(raised, (std::vector<std::pair<float, float>>{{0.5f, 0.5f}}));
  EXPECT_EQ(GameSettings::SimulationSpeed(), 0.3f + 0.7f * 0.5f);
  GameSettings::SetEnableShakeFire(false);
  GameSettings::SetUnlimitedAmmo(true);
  (*s.w)->Prefs().SetInt("EnableSmoke", 2);
  EXPECT_FALSE(GameSettings::EnableSmoke()) << "only 1 is true";
  // A frame runs before the restart so that the changed preferences can reach the disk.
  s.w->Step();
  s.Restart();
  EXPECT_EQ(GameSettings::NormalizedSimulationSpeed(), 0.5f);
  EXPECT_FALSE(GameSettings::EnableShakeFire());
  EXPECT_TRUE(GameSettings::UnlimitedAmmo());
}

// Longs and times are kept as decimal text, a time as its tick count. An absent time gives the
// caller's default, or the current time if there is none; text that is not a number throws instead
// of falling back.
TEST(Preferences, LongAndTimeEncodings) {
  StoredWorld s;
  PrefManager::SetTime("t", DateTime{DateTime::kUnixEpochTicks});
  EXPECT_EQ(PrefManager::GetString("t"), "621355968000000000");
  EXPECT_EQ(PrefManager::GetTime("t").Ticks, DateTime::kUnixEpochTicks);
  EXPECT_EQ(PrefManager::GetTime("absent"), PrefManager::Now());
  EXPECT_EQ(PrefManager::GetTime("absent", DateTime{5}).Ticks, 5);
  // Far outside 32 bits and close to the lower limit of a signed 64-bit value.
  PrefManager::SetLong("big", -9000000000000000000LL);
  EXPECT_EQ(PrefManager::GetLong("big"), -9000000000000000000LL);
  PrefManager::SetString("bad", "abc");
  EXPECT_THROW(PrefManager::GetLong("bad"), FormatError);
  EXPECT_THROW(PrefManager::GetTime("bad"), FormatError);
  PrefManager::SetBool("b", true);
  EXPECT_EQ(PrefManager::GetInt("b"), 1);
  // The level comes first in the call but last in the key: level 5 of group 2 is gr2lv5. The
  // reward adds the prefix rwd and goes to the data file, not to the preferences.
  EXPECT_EQ(PrefManager::GetStrForLevel(5, 2), "gr2lv5");
  ASSERT_TRUE(PrefManager::SetRewardedAmountToLevel(30, 5, 2));
  EXPECT_EQ(DataManager::GetInt("rwdgr2lv5", 0), 30);
  EXPECT_EQ(PrefManager::GetRewardedAmountToLevel(5, 2), 30);
  EXPECT_EQ(PrefManager::GetRewardedAmountToLevel(6, 2), 0);
}

// Content with two gun templates and a catalogue that names them.
struct CatalogueContent {
  TempDir content;
  // The catalogue text is written as given, so a test can pass damaged JSON. The two templates
  // carry different names so that a mix-up between gun and selection template shows.
  CatalogueContent(const std::string& catalogue) {
    content.Write("templates/guns/a.json", R"({"name": "GunA"})");
    content.Write("templates/guns/a_menu.json", R"({"name": "GunAMenu"})");
    content.Write("scenes/scene_list.json", R"({"scenes": []})");
    content.Write("catalogue/guns.json", catalogue);
  }
};

// Three entries: a complete one, one with missing and out-of-range fields, and one whose template
// and scale cannot be used. A bad field costs only that field; the entry stays in the list.
TEST(Catalogue, EntriesIdsScalesAndTemplates) {
  CatalogueContent c(R"({"gunDetailsList": [
    {"_name": "A", "_id": "A", "GunTemplate": "guns/a", "SelectionTemplate": "guns/a_menu", "_selectionScale": 2,
     "_baseStats": [{"type": "Damage", "value": 40}, {"type": 5, "value": 10}],
     "_lockDetails": {"preLocked": true, "hasVideoUnLock": true, "unLockVideoCount": 2}},
    {"_name": "NoId", "GunTemplate": "guns/a", "_selectionScale": -1},
    {"_name": "Broken", "_id": "Broken", "GunTemplate": "guns/missing", "_selectionScale": "big"}
  ]})");
  TempDir data;
  TestWorld w(data.path, c.content.path);
  // Must exist before Ensure, which raises both messages while loading.
  kx::LogCapture log;
  ResourceManager* rm = ResourceManager::Ensure(*w);
  ASSERT_TRUE(rm && ResourceManager::Initialized());
  EXPECT_TRUE(log.Contains("template \"guns/missing\" could not be loaded"));
  EXPECT_TRUE(log.Contains("\"_selectionScale\" has the wrong type"));
  auto guns = ResourceManager::Guns();
  ASSERT_EQ(guns.size(), 3u);
  // An entry without _id answers to "0", not to its name or its list position. A negative scale
  // becomes 1, and a missing selection template falls back to the gun template.
  EXPECT_EQ(guns[1]->Id(), "0");
  EXPECT_EQ(guns[1]->SelectionScale(), 1.0f);
  EXPECT_EQ(guns[1]->SelectionTemplate(), guns[1]->GunTemplate());
  IGunDetails* a = rm->GetGunForId("A");
  ASSERT_NE(a, nullptr);
  ASSERT_NE(a->GunTemplate(), nullptr);
  EXPECT_EQ(a->GunTemplate()->Name(), "GunA");
  EXPECT_EQ(a->SelectionTemplate()->Name(), "GunAMenu");
  EXPECT_EQ(a->SelectionScale(), 2.0f);
  ASSERT_EQ(a->BaseStats().size(), 2u);
  // A stat type may be given by name or by number; "Damage" becomes 1.
  EXPECT_EQ(static_cast<int>(a->BaseStats()[0].type), 1);
  EXPECT_EQ(a->BaseStats()[1].value, 10.0f);
  EXPECT_EQ(a->GetLockDetails().unLockVideoCount, 2);
  EXPECT_TRUE(a->Locked()) << "preLocked and no flag";
  a->SetLocked(false);
  EXPECT_FALSE(a->Locked());
  EXPECT_EQ(DataManager::GetInt("locked_A", 0), 1);
  EXPECT_EQ(rm->GetGunForId("Broken")->GunTemplate(), nullptr);
  EXPECT_EQ(rm->GetGunForId("missing"), nullptr);
  EXPECT_EQ(rm->GetGunForId("0"), guns[1]);
  // A copy is not the instance and has not started.
  auto* copy = w->CreateObject("Copy")->AddComponent<ResourceManager>();
  // Caught by hand instead of with EXPECT_THROW because the message text is checked too.
  try {
    copy->GetGunForId("A");
    ADD_FAILURE() << "no error before start-up";
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "Resource Manager Didn't initialize yet.Called Init to initialize the Resource Manager");
  }
}

TEST(Catalogue, ShippedCatalogueStartsWithTheMagazineRifle) {
  TestWorld w;
  auto json = w->Content().ReadJson(GunsScriptable::kDefaultPath);
  ASSERT_TRUE(json);
  GunsScriptable catalogue = GunsScriptable::FromJson(*json, nullptr, "guns.json");
  ASSERT_FALSE(catalogue.gunDetailsList.empty());
  EXPECT_EQ(catalogue.gunDetailsList[0].gunTemplateName, "guns/magazine_rifle");
  EXPECT_FALSE(catalogue.gunDetailsList[0]._id.empty());
}

// Covers a missing file, a list of the wrong type and JSON that breaks off. Each must still give a
// working holder with no guns, and a log line.
TEST(Catalogue, MissingOrDamagedCatalogueGivesAnEmptyListNotACrash) {
  for (const char* text : {"", "{\"gunDetailsList\": 3}", "[1,2"}) {
    CatalogueContent c(text);
    // The constructor has already written an empty file; removing it makes this the missing-file
    // case.
    if (std::string(text).empty()) std::filesystem::remove(c.content.File("catalogue/guns.json"));
    TestWorld w("", c.content.path);
    kx::LogCapture log;
    ResourceManager* rm = ResourceManager::Ensure(*w);
    ASSERT_NE(rm, nullptr);
    EXPECT_TRUE(ResourceManager::Guns().empty());
    EXPECT_EQ(rm->GetGunForId("A"), nullptr);
    // The first letter is left out so that either capitalisation matches.
    EXPECT_TRUE(log.Contains("atalogue")) << text;
  }
}

TEST(StartUp, FirstTimeEnterGameIsWrittenOnceAndRepairedWhenDamaged) {
  StoredWorld s;
  // With an offset, local time and UTC differ, so storing the wrong one would be noticed.
  s.w->clock.SetLocalOffsetHours(2);
  ResourceManager::Ensure(**s.w);
  const DateTime first = ResourceManager::FirstTimeEnterGame();
  EXPECT_EQ(first.Ticks, s.w->clock.LocalTicks());
  // A second store reads the file directly. No frame has run since Ensure, so the value cannot
  // have waited for a later save.
  EXPECT_EQ(kx::PreferenceStore(s.dir.File("prefs.json")).GetString("FirstTimeEnterGame"),
            std::to_string(first.Ticks)) << "on disk at once";
  s.Restart();
  // Moves time on so that a value written again at this start would differ from the first.
  s.w->clock.Advance(100);
  ResourceManager::Ensure(**s.w);
  EXPECT_EQ(ResourceManager::FirstTimeEnterGame(), first) << "a second start leaves it";
  (*s.w)->Prefs().SetString("FirstTimeEnterGame", "12x");
  (*s.w)->Prefs().Save();
  s.Restart();
  kx::LogCapture log;
  ResourceManager::Ensure(**s.w);
  EXPECT_TRUE(log.Contains("treated as absent"));
  EXPECT_EQ(PrefManager::GetLong("FirstTimeEnterGame"), s.w->clock.LocalTicks()) << "rewritten";
}

TEST(StartUp, RatingCountdown) {
  StoredWorld s;
  ResourceManager::Ensure(**s.w);
  std::vector<bool> available;
  // Availability is read before each showing is counted, so eight reads give false and the read
  // after the loop gives true.
  for (int i = 0; i < 8; ++i) {
    available.push_back(ResourceManager::RatingAvailable());
    ResourceManager::PassRate();
  }
  EXPECT_EQ(available, std::vector<bool>(8, false));
  EXPECT_TRUE(ResourceManager::RatingAvailable()) << "after the eighth showing";
  ResourceManager::SetRated(true);
  EXPECT_FALSE(ResourceManager::RatingAvailable());
  // The new count may vary between calls, so the range 8 to 15 is checked over many of them.
  for (int i = 0; i < 50; ++i) {
    ResourceManager::OnClickLater();
    int left = ResourceManager::RatingTotalLeftToShow();
    EXPECT_GE(left, 8);
    EXPECT_LE(left, 15);
  }
}

// The first factory for a type stays: a second one is refused and logged, and the same holds
// against the built-in types.
TEST(StartUp, SavePartFactoriesRegisterOncePerType) {
  struct Factory : Database::SavePartFactory {
    std::string type;
    explicit Factory(std::string t) : type(std::move(t)) {}
    std::string SaveType() const override { return type; }
    std::shared_ptr<Database::ISavePart> Create(kx::SceneObject&) const override { return nullptr; }
  };
  TestWorld w;
  ResourceManager* rm = ResourceManager::Ensure(*w);
  ASSERT_NE(rm->GetFactory("SpriteSavePart"), nullptr) << "built in";
  ASSERT_NE(rm->GetFactory("MaterialSavePart"), nullptr) << "built in";
  auto probe = std::make_shared<Factory>("ProbeSavePart");
  EXPECT_TRUE(rm->RegisterSavePartFactory(probe));
  kx::LogCapture log;
  EXPECT_FALSE(rm->RegisterSavePartFactory(std::make_shared<Factory>("ProbeSavePart")));
  EXPECT_FALSE(rm->RegisterSavePartFactory(std::make_shared<Factory>("SpriteSavePart")));
  EXPECT_TRUE(log.Contains("already registered"));
  EXPECT_EQ(rm->GetFactory("ProbeSavePart"), probe.get());
  EXPECT_EQ(rm->GetFactory("OtherSavePart"), nullptr);
}

}  // namespace
