#pragma once
// Snapping scroller of a horizontal part list: the tile nearest the middle is the selected
// one; when the list slows down, stops off-centre or a tile is tapped, the content glides so
// that the selected tile sits in the middle. A selection is committed (OnSelectionChanged) once
// the glide is well under way, and at the latest when it ends.
#include <vector>

#include "engine/content/fields.h"
#include "engine/core/event.h"
#include "engine/core/object.h"
#include "engine/scene/component.h"

namespace kx::ui {
class ScrollRect;
class RectTransform;
}  // namespace kx::ui

class StepScroller : public kx::Component {
  KX_COMPONENT(StepScroller)
 public:
  kx::Event<int> OnAnimatingFinished;
  kx::Event<int> OnSelectionChanged;

  float sensitiveStoppingSpeed = 600.0f;
  float sensitiveMinStoppingDistance = 40.0f;
  float sensitiveMaxStoppingDistance = 400.0f;
  float minSpeedRequireForDamping = 120.0f;
  float outSideScale = 1.0f;
  float normalScale = 1.0f;
  kx::Ref<kx::ui::ScrollRect> scoRect;

  // The tiles in content order, each with its centre x in content units. Once per list.
  void Init(std::vector<kx::ui::RectTransform*> tiles, std::vector<float> centres);
  bool Initialized() const { return initialized_; }
  // Selects the tile; animated it glides there, otherwise it is placed and committed at once.
  void SetPostion(int index, bool animate);
  // A tap on a tile that is not the centred one.
  void NavigateTo(int index);
  int SelectedIndex() const { return selected_; }
  int CommittedIndex() const { return lastSelected_; }
  bool IsAutoPositioning() const { return autoPositioning_; }
  bool IsDragging() const { return dragging_; }
  float ContentX() const;

  void VisitFields(kx::FieldVisitor& v) override;

 protected:
  void OnFrame() override;
  void OnDestroy() override;

 private:
  float ViewWidth() const;
  float OffsetOf(int index) const;
  float CentringX(int index) const;
  void UpdateSelectionFromScroll();
  void StartAutoPositioning();
  void StepAutoPositioning(float dt);
  void Commit();
  void ApplyScales();

  std::vector<kx::Ref<kx::ui::RectTransform>> tiles_;
  std::vector<float> centres_;
  bool initialized_ = false;
  bool autoPositioning_ = false;
  bool dragging_ = false;
  bool fixedMoving_ = false;
  bool committedThisGlide_ = false;
  bool enabledDuringGlide_ = false;
  float glideTarget_ = 0.0f;
  float glideTotal_ = 0.0f;
  int selected_ = -1;
  int lastSelected_ = -1;
  kx::ListenerId valueListener_ = 0, beginListener_ = 0, endListener_ = 0;
};
