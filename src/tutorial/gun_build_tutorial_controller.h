#pragma once
// The first visit's walk through the workshop: enter build mode, swap one part, then repaint
// one (pick a paintable variant, change the pattern, pick a colour, apply) and go back to
// simulation mode. Each step spotlights the one control to use and waits, for a bounded time,
// for the player; a step whose control went away or never came ends the half it belongs to.
#include <memory>
#include <string>
#include <vector>

#include "engine/core/object.h"
#include "engine/routine/routine.h"
#include "engine/scene/component.h"
#include "tutorial/tutorial.h"

class BuildPanelScript;
class BuildPartScrollPanel;
class ItemablePartBuilder;
class Gun;
namespace Core {
class TutorialManager;
}
namespace kx::ui {
class RectTransform;
}

namespace Build {

class GunBuildTutorialController : public kx::Component {
  KX_COMPONENT_NAMED(GunBuildTutorialController, "Build::GunBuildTutorialController")
 public:
  static constexpr float kOpacity = 0.3f;
  // Seconds a step waits for the player before it gives up and moves on.
  float _stepTimeLimit = 20.0f;

  ::Gun* Gun() const;
  Core::TutorialManager* TutorialManager() const;
  std::shared_ptr<Tutorial> BuildTutorial();

  // The slot the swap half uses: the first object-swapping slot with an unlocked item.
  ItemablePartBuilder* SwapSlot() const;
  // The slot the repaint half uses: the first slot with an item carrying a material builder.
  ItemablePartBuilder* PaintSlot() const;
  // The item to move to: unlocked and not the selected one, else (when `anyLock`) a locked
  // one, else -1.
  static int ChooseItem(ItemablePartBuilder* slot, bool wantMaterial, bool anyLock);
  // The step now waiting ("" between steps), for the dump.
  const std::string& Step() const { return step_; }
  bool IgnoringBack() const { return ignoreBack_; }

  void VisitFields(kx::FieldVisitor& v) override { v("_stepTimeLimit", _stepTimeLimit); }
  void DumpState(nlohmann::json& state) const override;

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  kx::Routine BuildTutorialEnumerator(std::function<void()> completed);
  kx::Routine ShowGoTypeBuildEnumerator();
  kx::Routine ShowMaterialTypeBuildEnumerator();
  // Opens the slot's list, moves to the item and commits it; *ok false when a step gave up.
  kx::Routine PickItem(ItemablePartBuilder* slot, int item, bool* ok);
  kx::Routine Pause(float seconds);
  void Spotlight(kx::ui::RectTransform* target, bool fill, const std::string& caption);
  void Cleared();
  void FreezeList(BuildPartScrollPanel* list, bool frozen);
  // What a stopped tutorial must not leave behind: the back-key block, a frozen list.
  void Unwind();
  BuildPanelScript* Panel() const;

  std::string step_;
  bool ignoreBack_ = false;
  kx::Ref<BuildPartScrollPanel> frozen_;
  kx::ListenerId backHandler_ = 0;
};

}  // namespace Build
