#pragma once
// The "LevelChooser" scene: the group list, the level list of the chosen group, the star total
// and Back. "lastLevelGroup" (preferences) reopens the level list of the group last opened; the
// level list's scroll position is kept per group as "vsr<id>" in the range store, saved when a
// level is chosen and on Back.
#include <string>
#include <vector>

#include "engine/core/event.h"
#include "engine/core/object.h"
#include "engine/scene/component.h"

namespace kx::ui {
class Button;
class ScrollRect;
class Text;
}  // namespace kx::ui
class LevelPannelScript;

class LevelGroupPannelScript : public kx::Component {
  KX_COMPONENT(LevelGroupPannelScript)
 public:
  kx::Ref<kx::SceneObject> parent;
  std::string tileTemplate;  // template name
  kx::Ref<LevelPannelScript> levelPannelScript;
  std::vector<kx::Ref<kx::SceneObject>> tileList;

  void VisitFields(kx::FieldVisitor& v) override;
  void Validate(kx::ValidationReport& report) override;
  void DumpState(nlohmann::json& state) const override;

 protected:
  void OnEnable() override { pending_ = true; }
  void OnFrame() override;

 private:
  void SetUpPannel();
  void Choose(int groupId);
  bool pending_ = false;
};

class LevelPannelScript : public kx::Component {
  KX_COMPONENT(LevelPannelScript)
 public:
  static constexpr const char* kLastLevelGroupKey = "lastLevelGroup";
  static constexpr const char* kScrollKeyPrefix = "vsr";

  kx::Ref<kx::SceneObject> parent;
  std::string tileTemplate;
  kx::Ref<kx::ui::ScrollRect> scrollRect;
  kx::Ref<kx::ui::Text> currentMissionTxt;
  std::vector<kx::Ref<kx::SceneObject>> tileList;

  void SaveScrollPos();
  void LoadScrollPos(int id);
  void DeleteLastEnteredGroup();

  void VisitFields(kx::FieldVisitor& v) override;
  void Validate(kx::ValidationReport& report) override;
  void DumpState(nlohmann::json& state) const override;

 protected:
  void OnEnable() override { pending_ = true; }
  void OnFrame() override;

 private:
  void SetUpPannel();
  void Choose(int levelNo);
  bool pending_ = false;
  bool leaving_ = false;
};

class UIManagerForLevelChooser : public kx::Component {
  KX_COMPONENT(UIManagerForLevelChooser)
 public:
  kx::Ref<kx::ui::Text> starText;
  kx::Ref<kx::ui::Text> selectText;
  kx::Ref<kx::SceneObject> _BannerPanel;
  int allStars = 0;
  kx::Ref<kx::SceneObject> GroupPanel;
  kx::Ref<kx::SceneObject> LevelPanel;
  kx::Ref<kx::ui::Button> backButton;

  // Level list -> group list; group list -> "Build" at time scale 1.
  void Back();

  void VisitFields(kx::FieldVisitor& v) override;
  void Validate(kx::ValidationReport& report) override;
  void DumpState(nlohmann::json& state) const override;

 protected:
  void OnCreate() override;
  void OnFirstFrame() override;
  // After the frame's taps, so the title never shows the other list's text.
  void OnLateFrame() override;
  void OnDestroy() override;

 private:
  kx::ListenerId backHandler_ = 0;
};
