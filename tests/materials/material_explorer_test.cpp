// The material explorer: tiles per colour property, swatch choices, apply and revert, the
// bottom-area exchange with the part list and the back stack, hiding and re-showing while a
// hide plays, switching builders, pattern stepping, tiling and unlocking a pattern.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "builder/item_unlock.h"
#include "materials/explorer_fixture.h"
#include "storage/data_manager.h"

using painttest::Explorer;
using painttest::TextureOf;
using Panel = MaterialExplorer::MaterialExplorerPanel;
using State = Panel::ProgressState;

namespace {

// Uses at(), so an index beyond the palette throws instead of reading past it.
kx::Color SwatchColour(IColorBuild* build, int i) { return build->colors().at(i)->color(); }

// A second painted part on the same gun whose builder offers two colour properties.
MaterialBuilder* TwoToneBuilder(Explorer& e) {
  // Created under the gun's root in the fixture's world, which owns it, so callers can keep the
  // plain pointer for the length of the test.
  kx::SceneObject* part = e.tw->CreateObject("Grip", e.root);
  auto* renderer = part->AddComponent<kx::MeshRenderer>();
  renderer->SetSharedMaterial("camo_polymer");
  renderer->EditMaterial();
  auto* builder = part->AddComponent<MaterialBuilder>();
  // The palette, slot and gun must all be set before Init, which makes the colour builds from
  // them.
  builder->colorPropertyGroup = "palettes/two_tone_colors.json";
  builder->SetSlot(renderer, "camo_polymer");
  builder->SetExtra(e.gun);
  builder->Init();
  return builder;
}

// Installs itself as the unlock flow for its lifetime. Confirm and the video answer inside the
// call, so a test can check the result right after Unlock returns.
struct Unlocks {
  struct Flow : IUnlockConfirmation, IRewardedVideoSource {
    int confirms = 0, videos = 0, noAds = 0;
    void Confirm(const IItem&, std::function<void(bool)> answer) override {
      ++confirms;
      answer(true);
    }
    void ShowNoAds() override { ++noAds; }
    void ShowRewardedVideo(std::function<void(RewardedVideoResult)> answer) override {
      ++videos;
      answer(RewardedVideoResult::Watched);
    }
  } flow;
  explicit Unlocks(bool video) {
    ItemPurchaseHandler::SetConfirmation(&flow);
    // Without a video source the unlock cannot be earned, and the flow is told to show its no-ads
    // notice instead.
    ItemPurchaseHandler::SetVideoSource(video ? &flow : nullptr);
  }
  // The handler keeps static pointers to flow, which must be cleared before flow goes, or later
  // tests would call into a dead object.
  ~Unlocks() {
    ItemPurchaseHandler::SetConfirmation(nullptr);
    ItemPurchaseHandler::SetVideoSource(nullptr);
  }
};

}  // namespace

TEST(MaterialExplorer, ShowingWithoutABuilderIsRefused) {
  Explorer e;
  // A try block instead of EXPECT_THROW, because the wording of the error is checked too.
  try {
    e.panel->Show(false);
    FAIL() << "no error";
  } catch (const std::logic_error& error) {
    EXPECT_STREQ(error.what(), "you have to set material builder before show");
  }
  EXPECT_FALSE(e.panel->Showing());
}

TEST(MaterialExplorer, OneTilePerColourPropertyAtTheAuthoredPositions) {
  Explorer e;
  e.panel->ShowFor(e.builder, false);
  ASSERT_EQ(e.panel->Tiles().size(), e.builder->ColorBuilds().size());
  ASSERT_EQ(e.panel->Tiles().size(), 4u);
  for (int i = 0; i < 4; ++i) {
    // Tile i hangs under position i and shows colour build i, so the builder's order is the order
    // on screen.
    EXPECT_EQ(e.Tile(i)->Owner().Parent(), e.positions[i]);
    EXPECT_EQ(e.Tile(i)->colorBuild(), e.builder->ColorBuilds()[i]);
  }
  MaterialBuilder* twoTone = TwoToneBuilder(e);
  ASSERT_EQ(twoTone->ColorBuilds().size(), 2u);
  e.panel->SetMaterialBuilder(twoTone);
  EXPECT_EQ(e.panel->Tiles().size(), 2u);
  // The tile list shrinks at once, but the objects are looked at after a frame, when the surplus
  // ones must be gone. Position 2 is the first that two colours leave empty.
  e.Step();
  EXPECT_EQ(e.positions[2]->ChildCount(), 0u) << "the surplus tiles are destroyed";
}

// Swatch 0 is applied and swatch 2 only tried, so hiding must return to 0, the applied look, and
// not to the colour the panel opened with.
TEST(MaterialExplorer, HidingRevertsWhatWasNotApplied) {
  Explorer e;
  e.panel->ShowFor(e.builder, false);
  IColorBuild* black = e.builder->ColorBuilds()[0];
  black->SetSelected(0);
  e.panel->Save();
  black->SetSelected(2);
  EXPECT_EQ(e.panel->CurrentProgressState(), State::Modified);
  e.panel->Hide(false);
  EXPECT_EQ(e.renderer->GetColor(black->propertyName()), SwatchColour(black, 0));
  // After the hide no builder is attached, and the panel with nothing to compare reports Saved.
  EXPECT_EQ(e.panel->CurrentProgressState(), State::Saved);
  EXPECT_EQ(e.panel->GetMaterialBuilder(), nullptr);
}

// The panel keeps a baseline of its own: opening sets it, Apply moves it and Revert goes back to
// it. The builder's confirmed choice is a separate one that Apply leaves alone, which is why the
// builder is still dirty at the end.
TEST(MaterialExplorer, ApplyMakesTheBaselineAndRevertReturnsToIt) {
  Explorer e;
  e.panel->ShowFor(e.builder, false);
  IColorBuild* black = e.builder->ColorBuilds()[0];
  EXPECT_FALSE(e.panel->applyBtn->interactable);
  EXPECT_FALSE(e.panel->revertBtn->interactable);
  // Counts as a change only if the material did not start on swatch 2.
  black->SetSelected(2);
  EXPECT_TRUE(e.panel->applyBtn->interactable);
  EXPECT_TRUE(e.panel->revertBtn->interactable);
  e.panel->applyBtn->Press();
  EXPECT_EQ(e.panel->CurrentProgressState(), State::Saved);
  EXPECT_FALSE(e.panel->applyBtn->interactable);
  // Tried after the apply, so Revert has to land on the new baseline 2 and not on the colour from
  // before it.
  black->SetSelected(3);
  e.panel->revertBtn->Press();
  EXPECT_EQ(black->selected(), 2);
  EXPECT_EQ(e.renderer->GetColor(black->propertyName()), SwatchColour(black, 2));
  EXPECT_FALSE(e.panel->revertBtn->interactable);
  EXPECT_TRUE(e.builder->Dirty()) << "applied in the panel, saved only by Finish";
}

TEST(MaterialExplorer, PatternsWrapBothWays) {
  Explorer e;
  e.panel->ShowFor(e.builder, false);
  ITextureBuild* pattern = e.builder->textureBuild();
  const int n = static_cast<int>(pattern->Textures().size());
  ASSERT_GE(n, 8);
  // From the last index, n - 1, one step forward gives 0, and one step back from 0 gives n - 1
  // again, so neither step may leave the list's range.
  pattern->SetSelected(n - 1);
  e.panel->NextPattern();
  EXPECT_EQ(pattern->Selected(), 0);
  e.panel->PreviousPattern();
  EXPECT_EQ(pattern->Selected(), n - 1);
  EXPECT_EQ(TextureOf(e.renderer), pattern->Textures()[n - 1]->Texture());
  EXPECT_EQ(TextureOf(e.preview), TextureOf(e.renderer)) << "the preview follows the pattern";
}

TEST(MaterialExplorer, TheSliderTilesThePatternAndCountsAsAChange) {
  Explorer e;
  e.panel->ShowFor(e.builder, false);
  e.panel->OnTilingChanged(3.0f);
  // The preview keeps a tiling of 1 whatever the slider says; only the gun's own material takes
  // the 3.
  EXPECT_EQ(e.preview->GetVector("_PatternTiling"), kx::Vec4(1, 1, 0, 0));
  EXPECT_EQ(e.renderer->GetVector("_PatternTiling"), kx::Vec4(3, 3, 0, 0));
  EXPECT_EQ(e.panel->CurrentProgressState(), State::Modified);
  e.panel->Revert();
  // The tiling was never applied, so Revert goes back to the authored 0.5.
  EXPECT_EQ(e.renderer->GetVector("_PatternTiling"), kx::Vec4(0.5f, 0.5f, 0, 0));
  e.builder->ColorBuilds()[1]->SetSelected(3);
  EXPECT_EQ(e.preview->GetColor(e.builder->ColorBuilds()[1]->propertyName()), SwatchColour(e.builder->ColorBuilds()[1], 3))
      << "the preview follows the colours too";
}

TEST(MaterialExplorer, ATileOpensInTheBottomAreaAndBackClosesIt) {
  Explorer e;
  e.panel->ShowFor(e.builder, false);
  const std::size_t before = e.bottom.backStack.size();
  // Holds the swatch panel in its show animation, so that the next tap arrives while it is still
  // sliding in.
  for (auto* a : e.swatchAnims) a->finished = false;
  e.Tile(0)->OnClickButton();
  EXPECT_EQ(e.panel->Selected(), 0);
  EXPECT_EQ(e.bottom.backStack.size(), before + 1);
  EXPECT_FALSE(e.bottom.partListShown);
  ASSERT_NE(e.OpenSwatches(), nullptr);
  EXPECT_TRUE(e.OpenSwatches()->Showing());

  // Another tile, once the swatches are in: the first one closes, no second back step.
  e.Tile(1)->OnClickButton();
  EXPECT_EQ(e.panel->Selected(), 0) << "no taps while the swatches slide in";
  for (auto* a : e.swatchAnims) a->finished = true;
  // Marking the animators finished is not enough: the panel needs frames to notice the end and let
  // taps through again.
  e.Step(2);
  e.Tile(1)->OnClickButton();
  EXPECT_EQ(e.panel->Selected(), 1);
  // The one back step closes whichever tile is open, so switching from tile 0 to tile 1 adds no
  // second one.
  EXPECT_EQ(e.bottom.backStack.size(), before + 1);

  ASSERT_TRUE(e.bottom.Back());
  EXPECT_EQ(e.panel->Selected(), std::nullopt);
  EXPECT_TRUE(e.bottom.partListShown);
  EXPECT_EQ(e.bottom.backStack.size(), before);
}

TEST(MaterialExplorer, ASwatchRecoloursTheGunAndTheTile) {
  Explorer e;
  e.panel->ShowFor(e.builder, false);
  e.Tile(2)->OnClickButton();
  MaterialExplorer::ColorSwatchPanel* swatches = e.OpenSwatches();
  IColorBuild* build = e.builder->ColorBuilds()[2];
  ASSERT_EQ(swatches->Tiles().size(), build->colors().size());
  // The opened panel must mark the build's current choice before anything is tapped.
  EXPECT_TRUE(swatches->Tiles()[build->selected()]->selected());
  // Picks a swatch that is not the current one, 4 or else 5, so that the tap is a real change.
  const int pick = build->selected() == 4 ? 5 : 4;
  swatches->Tiles()[pick]->Click();
  EXPECT_EQ(build->selected(), pick);
  EXPECT_EQ(e.renderer->GetColor(build->propertyName()), SwatchColour(build, pick));
  // Adds up the selected flags: 1 means the new ring is on and the old one is off.
  int rings = 0;
  for (auto& t : swatches->Tiles()) rings += t->selected();
  EXPECT_EQ(rings, 1);
}

TEST(MaterialExplorer, ALeftoverBackStepDoesNothingSoBackEmptiesTheStack) {
  Explorer e;
  e.panel->ShowFor(e.builder, false);
  e.Tile(0)->OnClickButton();
  e.panel->SetSelected(std::nullopt);  // closed by the panel itself; the back step stays
  ASSERT_EQ(e.bottom.backStack.size(), 1u);
  // The limit of ten ends the loop even if running a command were to put another on the stack.
  int steps = 0;
  while (e.bottom.Back() && steps < 10) ++steps;
  EXPECT_EQ(steps, 1);
  EXPECT_TRUE(e.bottom.backStack.empty());
}

TEST(MaterialExplorer, TilesTakeTapsAgainWhenATileClosesDuringItsShow) {
  Explorer e;
  e.panel->ShowFor(e.builder, false);
  for (auto* a : e.swatchAnims) a->finished = false;  // the swatch panel is still sliding in
  e.Tile(0)->OnClickButton();
  // Opening a tile blocks taps on the others until its swatches are in.
  EXPECT_FALSE(e.Tile(1)->interaction());
  // Closing in the middle of the show means the show never completes, so the block has to be
  // lifted on this way out too, or the tiles would stay dead.
  e.panel->SetSelected(std::nullopt);
  for (auto* a : e.swatchAnims) a->finished = true;
  e.Step(3);
  for (MaterialExplorer::IRadioTile* t : e.panel->Tiles()) EXPECT_TRUE(t->interaction());
  // The pool hands out a panel that is not still hiding.
  e.Tile(1)->OnClickButton();
  ASSERT_NE(e.OpenSwatches(), nullptr);
  EXPECT_NE(e.OpenSwatches()->CurrentShowState(), ShowState::HideAnimation);
}

TEST(MaterialExplorer, AShowAskedForDuringAHideWaitsForIt) {
  Explorer e(true);
  // The panel's own animator starts out finished, so the first show completes within the two
  // frames.
  e.panelAnim->finished = true;
  e.panel->ShowFor(e.builder, true);
  e.Step(2);
  ASSERT_EQ(e.panel->CurrentShowState(), ShowState::Show);
  IColorBuild* black = e.builder->ColorBuilds()[0];
  const int start = black->selected();
  // Any swatch but the starting one, so that there is something for the hide to revert.
  black->SetSelected(start == 1 ? 2 : 1);
  // Freezes the coming hide halfway, which is when the new show is asked for.
  e.panelAnim->finished = false;
  e.panel->Hide(true);
  // Reverted at once, before the hide has played.
  EXPECT_EQ(black->selected(), start);
  EXPECT_EQ(e.panel->CurrentShowState(), ShowState::HideAnimation);
  MaterialBuilder* twoTone = TwoToneBuilder(e);
  // The hide is still playing, so this request must be remembered together with its builder
  // instead of being dropped or cutting in.
  e.panel->ShowFor(twoTone, true);
  e.panelAnim->finished = true;
  // The frames let the hide end first and then the waiting show start and finish.
  e.Step(3);
  e.Step(3);
  EXPECT_EQ(e.panel->CurrentShowState(), ShowState::Show);
  EXPECT_EQ(e.panel->GetMaterialBuilder(), twoTone);
  EXPECT_EQ(e.panel->Tiles().size(), 2u);
}

TEST(MaterialExplorer, AttachingAnotherBuilderRevertsThePreviousOne) {
  Explorer e;
  e.panel->ShowFor(e.builder, false);
  ITextureBuild* pattern = e.builder->textureBuild();
  const int start = pattern->Selected();
  e.panel->NextPattern();
  e.panel->OnTilingChanged(2.0f);
  // Attaching the second builder has to put back the first one's pattern and tiling, since neither
  // was applied. Otherwise the untaken preview would stay on the gun and later be saved with it.
  e.panel->SetMaterialBuilder(TwoToneBuilder(e));
  EXPECT_EQ(pattern->Selected(), start);
  EXPECT_EQ(e.renderer->GetVector("_PatternTiling"), kx::Vec4(0.5f, 0.5f, 0, 0));
  EXPECT_FALSE(e.builder->Dirty());
}

TEST(MaterialExplorer, TheOwnerSavingClosesAnUnappliedPanelFirst) {
  Explorer e;
  e.panel->ShowFor(e.builder, false);
  IColorBuild* black = e.builder->ColorBuilds()[0];
  const int start = black->selected();
  black->SetSelected(start == 1 ? 2 : 1);
  // The builder has its panel close, and the close reverts the trial colour. A save that follows
  // therefore confirms just what was applied.
  e.builder->DropPreview();  // what the gun builder does before it saves
  EXPECT_FALSE(e.panel->Showing());
  EXPECT_EQ(black->selected(), start);
  EXPECT_FALSE(e.builder->Dirty());
}

TEST(MaterialExplorer, ALockedPatternPreviewsButAppliesOnlyAfterItsVideo) {
  Explorer e;
  e.panel->ShowFor(e.builder, false);
  ITextureBuild* pattern = e.builder->textureBuild();
  // Starts from the second pattern so that a single step lands on the third, at index 2.
  pattern->SetSelected(1);
  e.panel->NextPattern();  // the third: locked
  ASSERT_TRUE(e.panel->SelectedPatternLocked());
  EXPECT_EQ(TextureOf(e.renderer), pattern->Textures()[2]->Texture()) << "previewed while locked";
  // The look has changed, which would normally enable Apply. The lock overrides that, and the
  // unlock button takes its place.
  EXPECT_FALSE(e.panel->applyBtn->interactable);
  EXPECT_TRUE(e.panel->unlockBtn->Owner().ActiveSelf());
  e.panel->Save();
  EXPECT_TRUE(e.panel->Dirty()) << "Apply needs the unlock";
  {
    // This flow lives in its own block so that its destructor clears the handlers before the next
    // one installs itself; the other way round, the new flow would be removed.
    Unlocks none(false);
    e.panel->Unlock();
    EXPECT_EQ(none.flow.noAds, 1);
    EXPECT_TRUE(e.panel->SelectedPatternLocked());
  }
  Unlocks flow(true);
  // The press runs the whole chain in one call: the video is watched, the key for this gun and
  // pattern is stored, and the buttons are updated.
  e.panel->unlockBtn->Press();
  EXPECT_EQ(flow.flow.videos, 1);
  EXPECT_EQ(DataManager::GetInt("locked_ar1C" + pattern->Textures()[2]->Id()), 1);
  EXPECT_FALSE(e.panel->SelectedPatternLocked());
  EXPECT_TRUE(e.panel->applyBtn->interactable);
  EXPECT_FALSE(e.panel->unlockBtn->Owner().ActiveSelf());
  // The same call that was refused above now goes through, as the lock was all that held it back.
  e.panel->Save();
  EXPECT_FALSE(e.panel->Dirty());
}

TEST(MaterialExplorer, TheDumpShowsShownAndAttached) {
  Explorer e;
  nlohmann::json state;
  e.panel->DumpState(state);
  EXPECT_EQ(state["shown"], false);
  EXPECT_EQ(state["attached"], false);
  e.panel->ShowFor(e.builder, false);
  e.panel->OnTilingChanged(2.0f);
  // Writes into the same json as before, so the keys of the first dump must be overwritten.
  e.panel->DumpState(state);
  EXPECT_EQ(state["shown"], true);
  EXPECT_EQ(state["attached"], true);
  EXPECT_EQ(state["dirty"], true);
  EXPECT_EQ(state["tiles"], 4);
}

TEST(MaterialExplorer, ABuilderDestroyedWhileShownReadsAsNone) {
  Explorer e;
  e.panel->ShowFor(e.builder, false);
  // Leaves a tile open and a back step on the stack, so both outlive the builder that is about to
  // go.
  e.Tile(0)->OnClickButton();
  e.tw->DestroyImmediate(&e.builder->Owner());
  EXPECT_EQ(e.panel->GetMaterialBuilder(), nullptr);
  // The tiles must lose their builds as well, since the builds belonged to the destroyed builder.
  EXPECT_EQ(e.Tile(1)->colorBuild(), nullptr);
  EXPECT_FALSE(e.panel->Dirty());
  // From here every entry point is called with no builder behind it. Each must return without
  // touching the old one, including the back command recorded before the destruction.
  e.panel->NextPattern();
  e.panel->OnTilingChanged(2.0f);
  e.panel->Save();
  e.panel->Revert();
  e.Tile(1)->OnClickButton();
  e.bottom.Back();
  e.panel->Hide(false);
  EXPECT_FALSE(e.panel->Showing());
  nlohmann::json state;
  e.panel->DumpState(state);
  EXPECT_EQ(state["attached"], false);
}
