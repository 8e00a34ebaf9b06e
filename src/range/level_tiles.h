#pragma once
// The level chooser's tiles: a group tile (name, gun art, lock, PRO badge) and a level tile
// (number, three stars, lock, back plate).
#include <functional>
#include <string>
#include <vector>

#include "engine/core/object.h"
#include "engine/scene/component.h"
#include "range/range_data.h"

namespace kx::ui {
class Button;
class Image;
class Text;
}  // namespace kx::ui

class LevelGroupUITileScript : public kx::Component {
  KX_COMPONENT(LevelGroupUITileScript)
 public:
  struct LevelGroupUITile {
    const range::LevelGroup* lvlGroup = nullptr;
    bool isLocked = true;
  };
  kx::Ref<kx::ui::Text> lvlTxt;
  kx::Ref<kx::ui::Button> btn;
  kx::Ref<kx::SceneObject> lockImage;
  kx::Ref<kx::SceneObject> ProOperation;
  kx::Ref<kx::ui::Image> gunImg;
  kx::Ref<kx::ui::Image> artImg;  // the group's scenery; dimmed while locked

  // Locked: empty text, the lock, no gun art, and a tap does nothing.
  void InitUI(const LevelGroupUITile& t, std::function<void()> callback);
  void VisitFields(kx::FieldVisitor& v) override;
  void DumpState(nlohmann::json& state) const override;

 private:
  int groupId_ = 0;
  bool locked_ = true;
};

class LevelUITileScript : public kx::Component {
  KX_COMPONENT(LevelUITileScript)
 public:
  struct LevelUITile {
    const range::Level* lvl = nullptr;
    bool isLocked = true;
    int star = 0;
  };
  std::vector<std::string> starToggle;  // sprites: [0] a full star, [1] an empty star
  kx::Ref<kx::ui::Image> startRenderers0, startRenderers1, startRenderers2;
  kx::Ref<kx::ui::Text> lvlTxt;
  kx::Ref<kx::ui::Button> btn;
  kx::Ref<kx::SceneObject> lockImage;
  kx::Ref<kx::SceneObject> levelTextBack;

  void InitUI(const LevelUITile& t, std::function<void()> callback);
  // -1 hides every star; otherwise star i is full when i < star.
  void SetStar(int star);
  void VisitFields(kx::FieldVisitor& v) override;
  void DumpState(nlohmann::json& state) const override;

 private:
  int levelNo_ = 0;
  bool locked_ = true;
  int star_ = 0;
};
