// The gun selection menu: where it opens from the stored keys, what a swipe, a tap, the arrows
// and the back key do, the lock groups of each kind of gun, and the buttons' links.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "ads/ads_manager.h"
#include "support/house_ads.h"
#include "app/game_manager.h"
#include "core/build_level_manager.h"
#include "engine/camera/camera.h"
#include "core/pop_up_panel.h"
#include "engine/core/log.h"
#include "engine/ui/graphic.h"
#include "menu_fixture.h"
#include "platform/links/link_service.h"
#include "rewards/game_reward_manager.h"
#include "storage/items.h"
#include "storage/resource_manager.h"
#include "ui/workshop/stats_panel.h"

namespace {

using menutest::Menu;

// Lies outside the numbers in the table, so that -5 can still be stored as a real, bad value.
constexpr int kAbsent = -1000;

// One pair of stored keys and the tile the menu must open on; opens indexes both the tile list and
// ResourceManager::Guns().
struct StoredCase {
  const char* name;
  const char* id;  // null: absent
  int number;      // kAbsent: absent
  int opens;
};

// The table shows that the id decides, not the number: Pistol opens tile 2 whether the number is
// missing, 40, -5 or 4, and an unknown id falls back to tile 0 even with 3 stored.
TEST(GunSelectionMenu, OpensOnTheStoredGunOrOnTileZeroAndRewritesBadKeys) {
  const StoredCase cases[] = {
      {"no keys", nullptr, kAbsent, 0},
      {"third gun", "Pistol", 2, 2},
      {"last gun", "Revolver", 5, 5},
      {"id without a number", "Pistol", kAbsent, 2},
      {"gun gone from the catalogue", "Gone", 7, 0},
      {"id gone, number in range", "Gone", 3, 0},
      {"number out of range", "Pistol", 40, 0},
      {"negative number", "Pistol", -5, 0},
      {"catalogue reordered", "Pistol", 4, 2},
  };
  for (const StoredCase& c : cases) {
    SCOPED_TRACE(c.name);
    kxtest::TempDir dir;
    Menu m(dir.path);
    // The keys must be stored before Open, which is when the menu reads them.
    if (c.id) m->Prefs().SetString(GunSelectionPanel::kGunIdKey, c.id);
    if (c.number != kAbsent) m->Prefs().SetInt(GunSelectionPanel::kGunNumberKey, c.number);
    m.Open();
    ASSERT_NE(m.List(), nullptr);
    EXPECT_EQ(m.List()->SelectedIndex(), c.opens);
    auto guns = ResourceManager::Guns();
    ASSERT_EQ(m.List()->Tiles().size(), guns.size());
    EXPECT_EQ(m.Selected(), guns[c.opens]->Id());
    // Both keys are read back after opening, so a bad pair must have been replaced by a matching
    // one: Pistol with 4 becomes Pistol with 2.
    EXPECT_EQ(m.Key(), guns[c.opens]->Id());
    EXPECT_EQ(m.Number(), c.opens);
    // The centred panel is the one restored, and it stays so.
    m.Settle();
    EXPECT_EQ(m.List()->SelectedIndex(), c.opens);
  }
}

TEST(GunSelectionMenu, StatsAreTheSelectedGunsBaseStatsWithoutDifference) {
  Menu m;
  m.Open();
  auto* stats = m.At("Menu/Stats")->GetComponent<StatsPanel>();
  ASSERT_NE(stats, nullptr);
  // Checks guns 0 and 1 and taps Next after each, which leaves the list on 2.
  for (int step = 0; step < 2; ++step) {
    IGunDetails* gun = ResourceManager::Guns()[m.List()->SelectedIndex()];
    auto base = gun->BaseStats();
    ASSERT_EQ(stats->CurrentStats().size(), base.size());
    ASSERT_EQ(base.size(), 6u);
    for (std::size_t i = 0; i < base.size(); ++i) {
      EXPECT_EQ(stats->CurrentStats()[i].stat.type, base[i].type);
      EXPECT_FLOAT_EQ(stats->CurrentStats()[i].stat.value, base[i].value);
      EXPECT_FLOAT_EQ(stats->CurrentStats()[i].Difference, 0.0f);
    }
    m.Tap("Menu/Next");
    m.Settle();
  }
  EXPECT_EQ(m.List()->SelectedIndex(), 2);
}

TEST(GunSelectionMenu, ArrowsStepOnePanelAndStopAtEitherEnd) {
  Menu m;
  m.Open();
  const int last = static_cast<int>(m.List()->Tiles().size()) - 1;
  // An arrow shows only while it has somewhere to go; a tap where a hidden one sits does nothing.
  auto expectArrows = [&m, last] {
    const int at = m.List()->SelectedIndex();
    EXPECT_EQ(m.Shown("Menu/Previous"), at > 0) << "at " << at;
    EXPECT_EQ(m.Shown("Menu/Next"), at < last) << "at " << at;
  };
  expectArrows();
  m.Tap("Menu/Previous");
  m.Settle();
  EXPECT_EQ(m.List()->SelectedIndex(), 0);
  // Goes one tap past the end: with six guns last is 5, and the sixth tap must leave the list on
  // 5.
  for (int i = 1; i <= last + 1; ++i) {
    m.Tap("Menu/Next");
    m.Settle();
    EXPECT_EQ(m.List()->SelectedIndex(), std::min(i, last));
    expectArrows();
  }
  EXPECT_EQ(m.Number(), last);
  // One step back must land on last - 1, so the extra tap at the end was not stored up.
  m.Tap("Menu/Previous");
  m.Settle();
  EXPECT_EQ(m.List()->SelectedIndex(), last - 1);
  EXPECT_EQ(m.Key(), ResourceManager::Guns()[last - 1]->Id());
  expectArrows();
  // Back along the list to the start, where Previous hides again.
  for (int i = 0; i < last && m.Shown("Menu/Previous"); ++i) {
    m.Tap("Menu/Previous");
    m.Settle();
    expectArrows();
  }
  EXPECT_EQ(m.List()->SelectedIndex(), 0);
}

TEST(GunSelectionMenu, ASwipeSelectsTheNextGunAndWritesTheKeys) {
  kxtest::TempDir dir;
  {
    Menu m(dir.path);
    m.Open();
    // A negative distance moves on through the list and a positive one back; -600 passes one gun
    // and -1300, further down, two.
    m.Swipe(-600.0f);
    m.Settle();
    EXPECT_EQ(m.List()->SelectedIndex(), 1);
    EXPECT_EQ(m.Key(), "AssaultRifle");
    EXPECT_EQ(m.Number(), 1);
    m.Swipe(500.0f);
    m.Settle();
    EXPECT_EQ(m.List()->SelectedIndex(), 0);
    m.Swipe(-1300.0f, 14);
    m.Settle();
    EXPECT_EQ(m.List()->SelectedIndex(), 2);
  }
  // No key is set by hand here, so Pistol can only come from what the last swipe stored.
  Menu again(dir.path);
  again.Open();
  EXPECT_EQ(again.Selected(), "Pistol");
}

// Expected state of the lock groups for one gun. An empty daysText also means that the days line
// is hidden, and videoText is compared only when watchVideo is set.
struct LockCase {
  const char* gun;
  int videosWatched;
  bool watchVideo, unlock, reward, lockEffect, open;
  const char* videoText;
  const char* daysText;
};

TEST(GunSelectionMenu, EachKindOfLockShowsItsOwnGroup) {
  // Pistol: two videos; PumpShotgun: three; BoltSniper: the day-3 reward (day 1 unlocks at the
  // first start, so two days are left); Revolver: the day-1 reward, unlocked and waiting.
  const LockCase cases[] = {
      {"MagazineRifle", 0, false, false, false, false, true, "", ""},
      {"Pistol", 1, true, true, false, true, false, "1/2", ""},
      {"PumpShotgun", 0, true, true, false, true, false, "0/3", ""},
      {"BoltSniper", 0, false, false, true, false, false, "", "Unlocks in 2 days"},
      {"Revolver", 0, false, false, true, false, false, "", "Ready in Daily Rewards"},
  };
  // Each gun gets its own folder, so no stored count or reward reaches the next case.
  for (const LockCase& c : cases) {
    SCOPED_TRACE(c.gun);
    kxtest::TempDir dir;
    Menu m(dir.path);
    m->Prefs().SetString(GunSelectionPanel::kGunIdKey, c.gun);  // the id alone finds the tile
    // Zero leaves the key unset, as for a player who has watched nothing; Pistol with 1 of its two
    // videos must read 1/2.
    if (c.videosWatched) m->Prefs().SetInt(std::string(c.gun) + "_Videos", c.videosWatched);
    m.Open();
    ASSERT_EQ(m.Selected(), c.gun);
    EXPECT_EQ(m.Shown("Menu/Action/VideoGroup"), c.watchVideo);
    EXPECT_EQ(m.Shown("Menu/Action/UnlockGroup"), c.unlock);
    EXPECT_EQ(m.Shown("Menu/Action/RewardGroup"), c.reward);
    EXPECT_EQ(m.Shown("Menu/LockEffect"), c.lockEffect);
    EXPECT_EQ(m.Shown(menutest::kOpen), c.open);
    if (c.watchVideo) {
      EXPECT_EQ(m.At("Menu/Action/VideoGroup/Watch/Count")->GetComponent<kx::ui::Text>()->GetText(), c.videoText);
    }
    EXPECT_EQ(m.Shown("Menu/Action/RewardGroup/Days"), c.daysText[0] != '\0');
    if (c.reward) {
      EXPECT_EQ(m.At("Menu/Action/RewardGroup/Days")->GetComponent<kx::ui::Text>()->GetText(), c.daysText);
    }
    EXPECT_EQ(m.List()->SelectedTile()->Locked(), !c.open);
  }
}

TEST(GunSelectionMenu, CollectingTheRewardUnlocksItsGunInTheList) {
  Menu m;
  m->Prefs().SetString(GunSelectionPanel::kGunIdKey, "Revolver");
  m->Prefs().SetInt(GunSelectionPanel::kGunNumberKey, 5);
  // With false the reward calendar stays up after opening, which the Collect tap needs.
  m.Open(false);
  ASSERT_TRUE(m.Shown("Menu/RewardPanel"));
  EXPECT_TRUE(m.Shown("Menu/Action/RewardGroup"));
  m.Tap("Menu/RewardPanel/Window/Collect");
  m.Step(20);
  EXPECT_FALSE(m.Shown("Menu/Action/RewardGroup"));
  EXPECT_TRUE(m.Shown(menutest::kOpen));
  // The tile has to change in the menu already on screen, without a reload.
  EXPECT_FALSE(m.List()->SelectedTile()->Locked());
}

TEST(GunSelectionMenu, TappingOpensOnlyTheCentredUnlockedGunAndOnlyOnce) {
  {
    // A locked gun does not open; its unlock groups stay.
    Menu m;
    m->Prefs().SetString(GunSelectionPanel::kGunIdKey, "Pistol");
    m->Prefs().SetInt(GunSelectionPanel::kGunNumberKey, 2);
    m.Open();
    m.Tap(menutest::kList);
    m.Step(5);
    EXPECT_EQ(m.Scene(), "MainMenu");
    EXPECT_FALSE(m.List()->Opening());
    EXPECT_TRUE(m.Shown("Menu/Action/VideoGroup"));
    // A side tile comes to the centre instead of opening.
    m.Tap("Menu/List/Content/Tile_AssaultRifle");
    m.Settle();
    EXPECT_EQ(m.Scene(), "MainMenu");
    EXPECT_EQ(m.Selected(), "AssaultRifle");
  }
  {
    // The open button and the tile in one frame load the workshop once.
    Menu m;
    m.Open();
    // The counter is static and runs on through the tests, so only its rise is compared.
    const int loads = Build::LevelManager::TotalLoadCount;
    GunSelectionPanel* list = m.List();
    // Calls the handlers directly with no Step between them, which puts both requests in one
    // frame; the list must ignore the second.
    list->OnClickOpen();
    list->GunTileUIOnClicked(list->SelectedTile());
    ASSERT_TRUE(m.StepUntil([&] { return m.Scene() == "Build" && Build::LevelManager::Instance(); }, 30));
    // Ten more frames give a second load time to show up in the count.
    m.Step(10);
    EXPECT_EQ(Build::LevelManager::TotalLoadCount, loads + 1);
    EXPECT_EQ(Build::LevelManager::Instance()->GunId(), "MagazineRifle");
  }
  {
    // A tap on the centred tile opens its gun.
    Menu m;
    m.Open();
    m.Tap("Menu/List/Content/Tile_MagazineRifle");
    ASSERT_TRUE(m.StepUntil([&] { return m.Scene() == "Build" && Build::LevelManager::Instance(); }, 30));
    EXPECT_EQ(GameManager::BuildLoadGunDetails.gunId, "MagazineRifle");
  }
}

// A finger may wander a little and still tap: 0 and 6 open the gun, 12 and 60 do not, so the limit
// lies between 6 and 12.
TEST(GunSelectionMenu, ASwipeThatEndsOnATileIsNotATap) {
  struct Drag {
    float dx;
    bool opens;
  };
  for (Drag d : {Drag{0.0f, true}, Drag{6.0f, true}, Drag{12.0f, false}, Drag{60.0f, false}}) {
    SCOPED_TRACE(d.dx);
    Menu m;
    m.Open();
    kx::Vec2 at = m.Centre("Menu/List/Content/Tile_MagazineRifle");
    m->GetInput().PressFinger(0, at);
    m.Step();
    m->GetInput().MoveFinger(0, at + kx::Vec2(d.dx, 0.0f));
    m.Step();
    m->GetInput().ReleaseFinger(0, at + kx::Vec2(d.dx, 0.0f));
    m.Step(3);
    EXPECT_EQ(m.Scene() == "Build", d.opens);
  }
}

TEST(GunSelectionMenu, BackClosesTheCalendarThenAsksToQuit) {
  Menu m;
  m.Open(false);
  ASSERT_TRUE(m.Shown("Menu/RewardPanel"));
  // The calendar takes the first Back; the exit question must wait for the next one.
  m.Back();
  m.Step(20);
  EXPECT_FALSE(m.Shown("Menu/RewardPanel"));
  EXPECT_FALSE(m->QuitRequested());
  PopUpPanel* popUp = m.PopUp();
  ASSERT_NE(popUp, nullptr);
  m.Back();
  m.Step(20);
  ASSERT_TRUE(popUp->Showing());
  // This title ends in a question mark, while the one raised by the Quit button, in the table of
  // links, has none.
  EXPECT_EQ(popUp->MViewModel().Title, "Confirm Exit?");
  EXPECT_EQ(popUp->MViewModel().Message, "Do you want to quit the game?");
  m.Back();  // the pop-up closes without an answer
  m.Step(20);
  EXPECT_FALSE(popUp->Showing());
  EXPECT_FALSE(m->QuitRequested());
  // Closing the question must not use it up: Back asks again.
  m.Back();
  m.Step(20);
  ASSERT_TRUE(popUp->Showing());
  m.Answer("Yes");
  EXPECT_TRUE(m->QuitRequested());
  EXPECT_EQ(m.Scene(), "MainMenu");
}

TEST(GunSelectionMenu, TheInfoPanelTakesTheBackKeyBeforeTheExitQuestion) {
  Menu m;
  m.Open();
  m.Tap("Menu/TopBar/Info");
  m.Step(20);
  ASSERT_TRUE(m.Shown("Menu/InfoPanel"));
  m.Back();
  m.Step(20);
  EXPECT_FALSE(m.Shown("Menu/InfoPanel"));
  // One press may close only the panel and must not reach the exit question as well.
  EXPECT_FALSE(m.PopUp()->Showing());
  m.Tap("Menu/TopBar/Info");
  m.Step(20);
  m.Tap("Menu/InfoPanel/Window/Close");
  m.Step(20);
  EXPECT_FALSE(m.Shown("Menu/InfoPanel"));
}

// One menu button, the pop-up it must raise and what the link service must record after Yes. A
// title of * asks for a pop-up without checking its text.
struct LinkCase {
  const char* button;
  const char* title;    // empty: no pop-up
  const char* message;
  const char* opened;   // empty: nothing opened
  const char* shared;
};

TEST(GunSelectionMenu, MenuButtonsAskFirstAndOpenTheirLinksThroughTheLinkService) {
  const LinkCase cases[] = {
      {"Menu/Links/Share", "Share Game", "Share Kalvex?", "", "Pimp weapons https://play.google.com/store/apps/details?id=com.kalvex.workshop"},
      {"Menu/Links/MoreGames", "More Games", "Check our other games on store?", "https://play.google.com/store/apps/developer?id=Brontwell", ""},
      {"Menu/Links/Privacy", "", "", "https://brontwell.com/kalvex/privacy", ""},
      {"Menu/Links/Rate", "*", "", "https://play.google.com/store/apps/details?id=com.kalvex.workshop", ""},
      {"Menu/TopBar/Quit", "Confirm Exit", "Do you want to quit the game?", "", ""},
  };
  for (const LinkCase& c : cases) {
    SCOPED_TRACE(c.button);
    // Static, so a link opened in one case would otherwise still be set in the next.
    AdsManager::VisitingMyLinks = false;
    Menu m;
    m.Open();
    auto* links = m->System<kx::platform::LinkService>().Recording();
    ASSERT_NE(links, nullptr);
    PopUpPanel* popUp = m.PopUp();
    m.Tap(c.button);
    m.Step(20);
    if (c.title[0]) {
      ASSERT_TRUE(popUp->Showing());
      if (c.title[0] != '*') {
        EXPECT_EQ(popUp->MViewModel().Title, c.title);
        EXPECT_EQ(popUp->MViewModel().Message, c.message);
      }
      // Nothing may open before the player has agreed.
      EXPECT_TRUE(links->Opened().empty());
      m.Answer("Yes");
    }
    if (c.opened[0]) {
      ASSERT_EQ(links->Opened().size(), 1u);
      EXPECT_EQ(links->Opened()[0], c.opened);
    } else {
      EXPECT_TRUE(links->Opened().empty());
    }
    if (c.shared[0]) {
      ASSERT_EQ(links->Shared().size(), 1u);
      EXPECT_EQ(links->Shared()[0], c.shared);
    }
    // Coming back from an outside page shows no app-open advertisement.
    ASSERT_NE(AdsManager::Instance(), nullptr);
    // Sharing counts as leaving the game just as opening a page does; the Quit button leaves the
    // flag false.
    EXPECT_EQ(AdsManager::Instance()->VisitingMyLinks, c.opened[0] != '\0' || c.shared[0] != '\0');
    EXPECT_EQ(m->QuitRequested(), std::string(c.button) == "Menu/TopBar/Quit");
  }
}

// A copy of the content folder with one file replaced.
struct ContentCopy {
  // The whole folder is copied first, so everything but the one file loads as usual, and the
  // stream then truncates and rewrites that file. The temporary stream closes at the end of its
  // statement, so the text is written out before a Menu is made.
  ContentCopy(const std::string& file, const std::string& text) {
    std::filesystem::copy(KALVEX_CONTENT_DIR, dir.path, std::filesystem::copy_options::recursive);
    std::ofstream(dir.File(file)) << text;
  }
  // A Menu reads from this folder, so the ContentCopy is declared before it and destroyed after
  // it.
  kxtest::TempDir dir;
};

TEST(GunSelectionMenu, ARewardGunThatNoRewardNamesHidesItsDaysAndLogs) {
  // BoltSniper stays a reward gun in the catalogue, but the list of rewards now names only
  // Revolver, so no day can be found for it.
  ContentCopy content("rewards/daily_rewards.json",
                      R"({"_dailyRewards": [{"_gunName": "Revolver", "_icon": "", "_day": 1, "_gunID": "Revolver"}]})");
  // Made before the Menu so that messages from its start are caught too.
  kx::LogCapture log;
  Menu m("", 1920, 1080, content.dir.path);
  m->Prefs().SetString(GunSelectionPanel::kGunIdKey, "BoltSniper");
  m->Prefs().SetInt(GunSelectionPanel::kGunNumberKey, 4);
  m.Open();
  ASSERT_EQ(m.Selected(), "BoltSniper");
  EXPECT_TRUE(m.Shown("Menu/Action/RewardGroup"));
  EXPECT_FALSE(m.Shown("Menu/Action/RewardGroup/Days"));
  bool logged = false;
  for (const auto& e : log.Entries()) logged = logged || e.message.find("Something Wrong") != std::string::npos;
  EXPECT_TRUE(logged);
}

TEST(GunSelectionMenu, AnEmptyCatalogueSelectsNothingAndHidesStatsAndLocks) {
  ContentCopy content("catalogue/guns.json", R"({"gunDetailsList": []})");
  Menu m("", 1920, 1080, content.dir.path);
  m->LoadScene("MainMenu");
  m.Step(40);
  ASSERT_NE(m.List(), nullptr);
  EXPECT_TRUE(m.List()->Initialized());
  // Nothing selected is -1 with a null tile, and Initialized must still become true.
  EXPECT_EQ(m.List()->SelectedIndex(), -1);
  EXPECT_EQ(m.List()->SelectedTile(), nullptr);
  EXPECT_FALSE(m.Shown("Menu/Stats"));
  for (const char* group : {"Menu/Action/VideoGroup", "Menu/Action/UnlockGroup", "Menu/Action/RewardGroup", "Menu/Action/Open", "Menu/LockEffect",
                            "Menu/Next", "Menu/Previous"})
    EXPECT_FALSE(m.Shown(group)) << group;
  for (const char* button : {"Menu/Next", "Menu/Previous", "Menu/Action/Open"}) {
    if (m.Shown(button)) m.Tap(button);
  }
  m.Tap(menutest::kList);
  m.Step(5);
  EXPECT_EQ(m.Scene(), "MainMenu");
  // With no gun to name, the menu must leave the key unwritten.
  EXPECT_FALSE(m->Prefs().HasKey(GunSelectionPanel::kGunIdKey));
}

}  // namespace

namespace {

// The unlock groups run the workshop's unlock flow: a confirmation and one rewarded video for
// UNLOCK, one counted video per tap for WATCH VIDEOS; the menu then shows the new state.
TEST(GunSelectionMenu, UnlockAndWatchVideoRunTheUnlockFlowAndRefreshTheGroups) {
  kxtest::TempDir dir;
  Menu m(dir.path);
  m->Prefs().SetString(GunSelectionPanel::kGunIdKey, "PumpShotgun");
  m.Open();
  ASSERT_EQ(m.Selected(), "PumpShotgun");
  // A rewarded video has to be ready before the first tap, or there is nothing to watch.
  ASSERT_TRUE(adstest::StartWithRewarded(*m.world, [&] { m.Step(); }));
  m.Tap("Menu/Action/VideoGroup/Watch");
  // Waits up to 1800 frames for the count, and prints the last text if it never comes.
  ASSERT_TRUE(m.StepUntil([&] { return m.At("Menu/Action/VideoGroup/Watch/Count")->GetComponent<kx::ui::Text>()->GetText() == "1/3"; }, 45 * 40))
      << m.At("Menu/Action/VideoGroup/Watch/Count")->GetComponent<kx::ui::Text>()->GetText();
  EXPECT_TRUE(m.Shown("Menu/Action/VideoGroup"));
  EXPECT_FALSE(m.Shown(menutest::kOpen));
  // The count rises while the advertisement is still up, so it is closed here before the next
  // step.
  ASSERT_TRUE(m.CloseAdvertisement());
  // Unlock needs a video of its own, so the next one must be ready first.
  ASSERT_TRUE(m.StepUntil([&] { return AdsManager::Instance()->IsRewardedPrimaryReady(); }, 45 * 10));

  m.Tap("Menu/Action/UnlockGroup/Unlock");
  ASSERT_TRUE(m.PopUp()->Showing());
  m.Answer("Yes");
  // One video is enough on this path, although the count stood at 1/3.
  ASSERT_TRUE(m.StepUntil([&] { return m.Shown(menutest::kOpen); }, 45 * 40));
  ASSERT_TRUE(m.CloseAdvertisement());
  EXPECT_FALSE(m.Shown("Menu/Action/VideoGroup"));
  EXPECT_FALSE(m.Shown("Menu/Action/UnlockGroup"));
  EXPECT_FALSE(m.Shown("Menu/LockEffect"));
  EXPECT_FALSE(m.List()->SelectedTile()->Locked());
  // The new state must hold for opening as well as for the display: the gun opens from the same
  // menu, with no restart in between.
  m.Tap(menutest::kOpen);
  ASSERT_TRUE(m.StepUntil([&] { return m.Scene() == "Build" && Build::LevelManager::Instance(); }, 30));
  EXPECT_EQ(GameManager::BuildLoadGunDetails.gunId, "PumpShotgun");
}

}  // namespace
