/*
 * Drives the workshop as a player would, by finger presses at the centres of on-screen objects,
 * and reads the outcome from the UI manager's state dump or from the panels themselves. Every
 * gesture ends in TapAt or DragAt, which feed finger 0 and step the world so that each phase gets
 * a frame. The helpers build on one another: EnterBuildMode comes first, then TapSlot opens a part
 * list, and only then do List, Tile and ActionButton have something to point at. The waits after a
 * tap leave time for the panels to move before the next position is read.
 */
#pragma once
// The workshop scene driven through its screens: scripted touches at the on-screen positions
// of its buttons and tiles, state read from the UI root's dump.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "ads/ads_manager.h"
#include "builder/gun_builder.h"
#include "core/pop_up_panel.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/selectable.h"
#include "gun/workshop_fixture.h"
#include "ui/workshop/build_panel_script.h"
#include "ui/workshop/build_part_button.h"
#include "ui/workshop/build_part_scroll_panel.h"
#include "ui/workshop/build_part_tile_ui.h"
#include "ui/workshop/ui_manager.h"

namespace screenstest {

struct Screens : guntest::Workshop {
  Screens() { Step(2); }

  // Without a UI manager the result is a null JSON value.
  nlohmann::json State() {
    nlohmann::json s;
    if (auto* ui = Build::UIManager::Instance()) ui->DumpState(s);
    return s;
  }
  kx::World& W() { return *tw; }
  static kx::Vec2 Centre(kx::SceneObject* o) { return o->GetComponent<kx::ui::RectTransform>()->WorldRect().Center(); }
  // The part before the first slash is looked up in the world and the rest below that object; a
  // path without a slash names the root itself. A missing object fails the test and gives (-1,
  // -1), so a following tap lands outside the screen instead of using a null pointer.
  kx::Vec2 At(const std::string& path) {
    std::size_t slash = path.find('/');
    kx::SceneObject* root = tw->FindObject(path.substr(0, slash));
    kx::SceneObject* o = root && slash != std::string::npos ? root->Find(path.substr(slash + 1)) : root;
    EXPECT_NE(o, nullptr) << path;
    return o ? Centre(o) : kx::Vec2(-1.0f);
  }
  void TapAt(kx::Vec2 p) {
    tw->GetInput().PressFinger(0, p);
    Step();
    tw->GetInput().ReleaseFinger(0, p);
    Step();
  }
  // Spreads the movement evenly over the frames: by -210 in 6 moves is -35 a frame, and the last
  // move already reaches the release point.
  void DragAt(kx::Vec2 from, kx::Vec2 by, int moves = 6) {
    tw->GetInput().PressFinger(0, from);
    Step();
    for (int i = 1; i <= moves; ++i) {
      tw->GetInput().MoveFinger(0, from + by * (static_cast<float>(i) / static_cast<float>(moves)));
      Step();
    }
    tw->GetInput().ReleaseFinger(0, from + by);
    Step();
  }

  BuildPanelScript* Panel() { return Build::UIManager::Instance()->GetBuildPanelScript(); }
  BuildPartScrollPanel* List() { return Panel()->CurrentlyActiveScrollPanel(); }
  PopUpPanel* PopUp() { return Build::UIManager::Instance()->_popUpPanel.Get(); }
  // Null for an unknown name, and also for a part that is not an ItemablePartBuilder.
  ItemablePartBuilder* Slot(const std::string& name) {
    for (IPartBuild* p : Gun()->Builder()->PartBuilders())
      if (p->Name() == name) return dynamic_cast<ItemablePartBuilder*>(p);
    return nullptr;
  }

  void EnterBuildMode() {
    TapAt(At("SimulationUI/SimulationPanel/Build"));
    Step(12);
  }
  void TapSlot(const std::string& name) {
    BuildPartButton* b = Panel()->ButtonFor(Slot(name));
    // A failed ASSERT leaves only this helper; the calling test carries on.
    ASSERT_NE(b, nullptr) << name;
    ASSERT_TRUE(b->Owner().ActiveInHierarchy()) << name;
    TapAt(Centre(&b->Owner()));
    Step(15);
  }
  // Entry 0 of this pair is the equipped marker, entry 1 the button that equips or unlocks.
  kx::Vec2 ActionButton() { return Centre(List()->equippedAndNonEquippedGos[1].Get()); }
  kx::Vec2 Tile(int i) { return Centre(&List()->TileAt(i)->Owner()); }
  kx::Vec2 PopUpButton(int i) { return At("PopUps/PopUpPanel/Window/Buttons/Button" + std::to_string(i)); }
  void Back() { TapAt(At("WorkshopUI/BuildPanel/BackOrFinish")); Step(15); }
};

}  // namespace screenstest
