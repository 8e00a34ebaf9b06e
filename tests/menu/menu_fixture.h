#pragma once
// The main menu started on its own (a fresh data folder unless given), with its gun list, and
// the scripted swipes and key presses the menu tests share.
#include <string>

#include "app/shell_fixture.h"
#include "core/pop_up_panel.h"
#include "engine/ui/selectable.h"
#include "menu/gun_selection_panel.h"
#include "menu/gun_selection_ui_manager.h"
#include "menu/gun_tile_ui.h"

namespace menutest {

inline constexpr const char* kList = "Menu/List";
inline constexpr const char* kOpen = "Menu/Action/Open";

struct Menu : shelltest::Shell {
  explicit Menu(const std::string& dataDir = "", int width = 1920, int height = 1080, const std::string& contentDir = KALVEX_CONTENT_DIR)
      : Shell(dataDir, width, height, contentDir) {}

  // Loads the menu and waits for its list; the calendar, when it opens, is closed with Back.
  void Open(bool closeCalendar = true) {
    world->LoadScene("MainMenu");
    StepUntil([&] { return List() && List()->Initialized(); }, 200);
    Step(5);
    if (closeCalendar && At("Menu/RewardPanel") && At("Menu/RewardPanel")->ActiveSelf()) {
      Back();
      Step(20);
    }
  }
  GunSelectionPanel* List() const {
    GunSelection::UIManager* m = GunSelection::UIManager::Instance();
    return m ? m->SelectionPanel() : nullptr;
  }
  std::string Selected() const {
    GunTileUI* t = List() ? List()->SelectedTile() : nullptr;
    return t ? t->GunId() : "";
  }
  bool Shown(const std::string& path) const {
    kx::SceneObject* o = At(path);
    return o && o->ActiveInHierarchy();
  }
  // A horizontal drag across the list that comes to rest before the finger lifts.
  void Swipe(float dx, int steps = 10) {
    kx::Vec2 at = Centre(kList);
    world->GetInput().PressFinger(0, at);
    Step();
    for (int i = 1; i <= steps; ++i) {
      world->GetInput().MoveFinger(0, at + kx::Vec2(dx * static_cast<float>(i) / static_cast<float>(steps), 0.0f));
      Step();
    }
    for (int i = 0; i < 4; ++i) Step();
    world->GetInput().ReleaseFinger(0, at + kx::Vec2(dx, 0.0f));
    Step();
  }
  // The menu's pop-up: the persistent one (a reloaded scene's own copy of the managers is not).
  PopUpPanel* PopUp() const {
    GunSelection::UIManager* m = GunSelection::UIManager::Instance();
    return m ? m->_popUpPanel.Get() : nullptr;
  }
  // Taps the shared pop-up's button with this title.
  void Answer(const std::string& title) {
    PopUpPanel* p = PopUp();
    ASSERT_NE(p, nullptr);
    const auto& buttons = p->MViewModel().Buttons;
    for (std::size_t i = 0; i < buttons.size() && i < p->_buttons.size(); ++i)
      if (buttons[i].Title == title && p->_buttons[i]) {
        kx::Vec2 at = kx::ui::FindRect(p->_buttons[i]->Owner())->WorldRect().Center();
        world->GetInput().PressFinger(0, at);
        Step();
        world->GetInput().ReleaseFinger(0, at);
        Step(20);
        return;
      }
    ADD_FAILURE() << "no pop-up button '" << title << "'";
  }
  // Steps until the list has come to rest.
  void Settle() { Step(60); }
  std::string Key() const { return world->Prefs().GetString(GunSelectionPanel::kGunIdKey, "<none>"); }
  int Number() const { return world->Prefs().GetInt(GunSelectionPanel::kGunNumberKey, -1); }
};

}  // namespace menutest
