// The rifle's painted finish in the workshop: paint, apply, Finish and start again on the same
// data folder; a change of tiling alone is kept; an unapplied explorer edit never reaches the
// saved build.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>

#include "app/game_manager.h"
#include "builder/gun_builder.h"
#include "builder/part_builder_kinds.h"
#include "core/build_level_manager.h"
#include "engine/camera/camera.h"
#include "engine/render/renderers.h"
#include "engine/render/texture.h"
#include "engine/scene/scene_object.h"
#include "gun/gun.h"
#include "materials/material_builder.h"
#include "support/test_world.h"
#include "engine/ui/selectable.h"
#include "ui/workshop/material_explorer.h"

namespace {

// 1/32 is exact in binary, so adding up steps brings no rounding error.
constexpr float kDt = 1.0f / 32.0f;

// One run of the workshop with the MagazineRifle. Destroying a Shop and making another on the same
// folder stands for a restart of the game.
struct Shop {
  explicit Shop(const std::string& dataDir) : tw(dataDir) {
    // Static state that outlives a Shop, so it is set before each load of the scene.
    GameManager::BuildLoadGunDetails.gunId = "MagazineRifle";
    tw->LoadScene("Build");
    manager = Build::LevelManager::Instance();
    // Gives the level manager at most 40 frames, 1.25 seconds of game time, and then returns
    // without a failure of its own.
    for (int i = 0; i < 40 && !(manager && manager->Initialized()); ++i) Step();
  }
  void Step(int frames = 1) { tw.Step(kDt, frames); }
  // Null until there is a manager with a gun; Finish and Paint use the result unchecked, so they
  // need a started workshop.
  GunBuilder* Builder() { return manager && manager->Gun() ? manager->Gun()->builder.Get() : nullptr; }
  MaterialTypePartBuilder* Finish() {
    for (IPartBuild* p : Builder()->PartBuilders())
      if (auto* slot = dynamic_cast<MaterialTypePartBuilder*>(p); slot && slot->Name() == "Finish") return slot;
    return nullptr;
  }
  MaterialBuilder* Paint() {
    for (IPartBuild* p : Builder()->PartBuilders())
      if (auto* b = dynamic_cast<MaterialBuilder*>(p)) return b;
    return nullptr;
  }
  kx::MeshRenderer* Receiver() { return manager->Gun()->Owner().Find("Pivot/Recoil/Body/Receiver")->GetComponent<kx::MeshRenderer>(); }
  std::string Shown() {
    MaterialTypePartBuilder* slot = Finish();
    IBuildItem* item = slot->CurrentlyActive() ? slot->GetItem(*slot->CurrentlyActive()) : nullptr;
    return item ? item->Name() : "-";
  }
  void Wear(const std::string& name) {
    MaterialTypePartBuilder* slot = Finish();
    for (IBuildItem* item : slot->BuildItems())
      if (item->Name() == name) {
        // A failed assertion here leaves only Wear, and the calling test runs on.
        ASSERT_TRUE(slot->SelectItem(item->Id()));
        // Commits only when the slot waits for it, so Wear serves items with and without that
        // step.
        if (slot->CurrentState() == ItemablePartBuilder::State::WaitingForCommit) slot->CommitSelection();
        return;
      }
    FAIL() << "no finish " << name;
  }
  void FinishBuild() {
    // Saves before leaving build mode; the three frames then let the change of mode take effect.
    Builder()->Save();
    manager->SetCurrentMode(Mode::SimulationMode);
    Step(3);
  }
  std::string Pattern() {
    kx::Texture* t = Receiver()->GetTexture("_CamoPatternMap");
    return t ? t->Name() : "";
  }

  kxtest::TestWorld tw;
  Build::LevelManager* manager = nullptr;
};

// The "state" of the first component of `type` anywhere in the dumped tree.
nlohmann::json StateOfType(const nlohmann::json& objects, const std::string& type) {
  for (const auto& o : objects) {
    for (const auto& c : o.at("components"))
      if (c.at("type") == type) return c.value("state", nlohmann::json(nullptr));
    // Depth first: an object's own components come before its children, and a null result from a
    // branch means the search goes on with the next object.
    if (auto s = StateOfType(o.at("children"), type); !s.is_null()) return s;
  }
  return nullptr;
}

}  // namespace

TEST(RiflePaint, TheGameStartedOnTheSameDataFolderShowsThePaint) {
  kxtest::TempDir data;
  {
    Shop s(data.File("data"));
    s.manager->SetCurrentMode(Mode::BuildMode);
    s.Wear("Camouflage");
    s.Paint()->ColorBuilds().at(2)->SetSelected(3);
    s.Paint()->textureBuild()->SetSelected(1);
    s.Paint()->textureBuild()->SetTexScale(2.25f);
    s.FinishBuild();
  }
  const std::string dump = data.File("dump.json");
  // A separate process shares no memory with this test, so the paint it dumps has to come from the
  // data folder; the first Shop is gone by now.
  const std::string command = std::string("\"") + KALVEX_BINARY + "\" --headless --scene Build --frames 20 --dump \"" + dump +
                              "\" --data-dir \"" + data.File("data") + "\" --mute >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);
  nlohmann::json tree;
  std::ifstream(dump) >> tree;
  const nlohmann::json paint = StateOfType(tree.at("objects"), "MaterialBuilder");
  ASSERT_FALSE(paint.is_null());
  EXPECT_EQ(paint["colors"][2]["selected"], 3);
  EXPECT_EQ(paint["pattern"]["selected"], 1);
  // 2.25 is exact as a float and as a double, so plain equality is enough.
  EXPECT_EQ(paint["tiling"], 2.25f);
  EXPECT_EQ(paint["dirty"], false);
  const nlohmann::json explorer = StateOfType(tree.at("objects"), "MaterialExplorer::MaterialExplorerPanel");
  ASSERT_FALSE(explorer.is_null());
  EXPECT_EQ(explorer["shown"], false);
  EXPECT_EQ(explorer["attached"], false);
}

TEST(RiflePaint, PaintedFinishComesBackAfterARestartAndSoDoesATilingChangeAlone) {
  kxtest::TempDir data;
  kx::Color colour;
  std::string pattern;
  {
    Shop s(data.path);
    ASSERT_NE(s.Finish(), nullptr);
    ASSERT_NE(s.Paint(), nullptr);
    EXPECT_EQ(s.Shown(), "Blued Steel");
    s.manager->SetCurrentMode(Mode::BuildMode);
    s.Wear("Camouflage");
    MaterialBuilder* paint = s.Paint();
    IColorBuild* red = paint->ColorBuilds().at(1);
    red->SetSelected(4);
    paint->textureBuild()->SetSelected(1);
    paint->textureBuild()->SetTexScale(1.75f);
    // Taken from the renderer and not from the builder, so the later runs are compared with what
    // was drawn.
    colour = s.Receiver()->GetColor(red->propertyName());
    pattern = s.Pattern();
    EXPECT_EQ(pattern, paint->textureBuild()->Textures()[1]->Texture());
    s.FinishBuild();
    EXPECT_FALSE(s.Builder()->Dirty());
  }
  {
    Shop s(data.path);
    EXPECT_EQ(s.Shown(), "Camouflage");
    MaterialBuilder* paint = s.Paint();
    EXPECT_EQ(s.Receiver()->GetColor(paint->ColorBuilds().at(1)->propertyName()), colour);
    EXPECT_EQ(s.Pattern(), pattern);
    EXPECT_FLOAT_EQ(s.Receiver()->GetVector("_PatternTiling").x, 1.75f);
    EXPECT_EQ(paint->ColorBuilds().at(1)->selected(), 4);
    EXPECT_EQ(paint->textureBuild()->Selected(), 1);
    // Restoring sets colour, pattern and tiling too, and must not count as an edit.
    EXPECT_FALSE(s.Builder()->Dirty()) << "read back from the restored material";
    s.manager->SetCurrentMode(Mode::BuildMode);
    paint->textureBuild()->SetTexScale(2.5f);  // only the tiling
    EXPECT_TRUE(s.Builder()->Dirty());
    s.FinishBuild();
  }
  // The third run must show the new tiling with the pattern and colour of the first, which proves
  // that the second save did not drop them.
  Shop s(data.path);
  EXPECT_FLOAT_EQ(s.Receiver()->GetVector("_PatternTiling").x, 2.5f);
  EXPECT_EQ(s.Pattern(), pattern);
  EXPECT_EQ(s.Receiver()->GetColor(s.Paint()->ColorBuilds().at(1)->propertyName()), colour);
}

TEST(RiflePaint, BackRevertsThePaintToTheSavedBuild) {
  kxtest::TempDir data;
  Shop s(data.path);
  s.manager->SetCurrentMode(Mode::BuildMode);
  s.Wear("Camouflage");
  // This save fixes the state to return to, with the tiling still at the 0.5 expected below.
  s.FinishBuild();
  // FinishBuild left the workshop in simulation mode.
  s.manager->SetCurrentMode(Mode::BuildMode);
  MaterialBuilder* paint = s.Paint();
  const int pattern = paint->textureBuild()->Selected();
  // Picks an index other than the saved one, 0 if that was 1 and otherwise 1, so the edit is a
  // real change.
  paint->textureBuild()->SetSelected(pattern == 1 ? 0 : 1);
  paint->textureBuild()->SetTexScale(3.0f);
  s.Builder()->Revert();
  EXPECT_EQ(paint->textureBuild()->Selected(), pattern);
  EXPECT_FLOAT_EQ(s.Receiver()->GetVector("_PatternTiling").x, 0.5f);
  EXPECT_FALSE(s.Builder()->Dirty());
}

TEST(RiflePaint, AnUnappliedExplorerEditNeverReachesTheSave) {
  kxtest::TempDir data;
  std::string applied;
  {
    Shop s(data.path);
    auto* panel = s.tw->FindObjectOfType<MaterialExplorer::MaterialExplorerPanel>(true);
    ASSERT_NE(panel, nullptr) << "the workshop scene carries the explorer";
    s.manager->SetCurrentMode(Mode::BuildMode);
    s.Wear("Camouflage");
    MaterialBuilder* paint = s.Paint();
    panel->ShowFor(paint, false);
    // Starts from index 0 so that NextPattern lands on 1, the index expected after the restart.
    paint->textureBuild()->SetSelected(0);
    panel->NextPattern();  // Desert, free
    panel->OnTilingChanged(1.5f);
    panel->applyBtn->Press();
    applied = s.Pattern();
    // Moves the panel's tiling from the applied 1.5 to 2.75, and the next line changes a colour
    // through the builder, so both ways of editing are pending when the build is finished.
    panel->OnTilingChanged(2.75f);  // not applied
    paint->ColorBuilds()[0]->SetSelected(5);
    nlohmann::json state;
    panel->DumpState(state);
    EXPECT_EQ(state["shown"], true);
    EXPECT_EQ(state["attached"], true);
    EXPECT_EQ(state["dirty"], true);
    // Finishes with the explorer still open: this must hide and detach it and put the tiling back
    // to 1.5.
    s.FinishBuild();
    panel->DumpState(state);
    EXPECT_EQ(state["shown"], false);
    EXPECT_EQ(state["attached"], false);
    EXPECT_FLOAT_EQ(s.Receiver()->GetVector("_PatternTiling").x, 1.5f) << "what is saved is what is seen";
  }
  Shop s(data.path);
  EXPECT_EQ(s.Pattern(), applied);
  EXPECT_FLOAT_EQ(s.Receiver()->GetVector("_PatternTiling").x, 1.5f);
  nlohmann::json state;
  s.Paint()->DumpState(state);
  EXPECT_EQ(state["tiling"], 1.5f);
  EXPECT_EQ(state["pattern"]["selected"], 1);
  EXPECT_EQ(state["dirty"], false);
}
