// A bounded soak of the menu under a hostile finger: swipes of any length and speed, taps on
// whatever a tap reaches or anywhere, back presses. The selection and its keys always agree,
// the workshop loads at most once per visit, and afterwards Back still reaches the exit
// question and the list still answers.
#include <gtest/gtest.h>

#include <random>

#include "app/scene_loader.h"
#include "core/build_level_manager.h"
#include "engine/camera/camera.h"
#include "engine/core/log.h"
#include "engine/ui/ui_system.h"
#include "menu_fixture.h"

namespace {

TEST(GunSelectionMenuSoak, RandomSwipesTapsAndBacksNeverStrandOrLoadTwice) {
  kx::LogCapture log;
  kxtest::TempDir dir;
  menutest::Menu m(dir.path, 1280, 720);
  m.Open(false);
  std::mt19937 rng(11);
  auto chance = [&](int percent) { return static_cast<int>(rng() % 100) < percent; };
  auto coord = [&](int range) { return static_cast<float>(rng() % static_cast<unsigned>(range)); };
  int loadsInMenu = Build::LevelManager::TotalLoadCount, visits = 0;
  std::string last = m.Scene();
  for (int frame = 0; frame < 1200; ++frame) {
    if (m.Scene() == "Build") {
      // Back to the menu from the workshop, after a moment there.
      if (chance(10)) m.Back();
    } else if (chance(6)) {
      kx::Vec2 at(coord(1280), coord(720));
      std::vector<kx::ui::Button*> reachable;
      for (kx::ui::Button* b : kx::ui::Button::ActiveButtons(*m)) {
        auto* rt = kx::ui::FindRect(b->Owner());
        kx::SceneObject* hit = rt ? m->System<kx::ui::UiSystem>().Raycast(rt->WorldRect().Center()).object : nullptr;
        if (hit && hit->IsChildOf(&b->Owner())) reachable.push_back(b);
      }
      if (!reachable.empty() && chance(60)) at = kx::ui::FindRect(reachable[rng() % reachable.size()]->Owner())->WorldRect().Center();
      m->GetInput().PressFinger(0, at);
      m.Step();
      int moves = chance(50) ? static_cast<int>(rng() % 12) : 0;
      float speed = coord(160) - 80.0f;
      for (int i = 0; i < moves; ++i) {
        at.x += speed;
        m->GetInput().MoveFinger(0, at);
        m.Step();
      }
      m->GetInput().ReleaseFinger(0, at);
    } else if (chance(2)) {
      m.Back();
    }
    m.Step();
    if (m.Scene() != last && m.Scene() == "Build") ++visits;
    last = m.Scene();
    if (m.Scene() == "Build") {
      ASSERT_LE(Build::LevelManager::TotalLoadCount - loadsInMenu, 1) << "frame " << frame;
    } else {
      loadsInMenu = Build::LevelManager::TotalLoadCount;
    }
    GunSelectionPanel* list = m.List();
    if (m.Scene() == "MainMenu" && list && list->Initialized()) {
      const int n = static_cast<int>(list->Tiles().size());
      ASSERT_GE(list->SelectedIndex(), 0) << "frame " << frame;
      ASSERT_LT(list->SelectedIndex(), n) << "frame " << frame;
      ASSERT_EQ(m.Key(), m.Selected()) << "frame " << frame;
      ASSERT_EQ(m.Number(), list->SelectedIndex()) << "frame " << frame;
    }
  }
  EXPECT_GT(visits, 0) << "the soak never opened the workshop";

  // Not stuck: from wherever the soak ended, Back leads to the menu's exit question.
  PopUpPanel* popUp = nullptr;
  for (int i = 0; i < 8; ++i) {
    if (m.Scene() == "MainMenu" && m.PopUp() && m.PopUp()->Showing() && m.PopUp()->MViewModel().Title == "Confirm Exit?") {
      popUp = m.PopUp();
      break;
    }
    m.Back();
    m.Step(30);
  }
  ASSERT_NE(popUp, nullptr) << "Back never reached the exit question";
  m.Answer("No");
  ASSERT_TRUE(m.StepUntil([&] { return m.List() && m.List()->Initialized(); }, 200));
  const int before = m.List()->SelectedIndex();
  m.Tap(before == 0 ? "Menu/Next" : "Menu/Previous");
  m.Settle();
  EXPECT_NE(m.List()->SelectedIndex(), before);
  for (const auto& e : log.Entries()) EXPECT_EQ(e.message.find("Something Wrong"), std::string::npos) << e.message;
}

}  // namespace
