#pragma once
// A scroll list of panels that settles with one panel centred in the viewport and reports
// which. It steers the ScrollRect on the same object: once a drag has ended and the inertia
// has slowed down, the content eases (on unscaled time) until the nearest panel is centred.
// Panels are the active children of the scroll view's content.
#include "engine/content/fields.h"
#include "engine/core/event.h"
#include "engine/scene/component.h"

namespace kx {
class SceneObject;
}

namespace kx::ui {

class ScrollRect;
class RectTransform;

class SnapScrollList : public Component {
  KX_COMPONENT_NAMED(SnapScrollList, "SnapScrollList")

 public:
  // Below this speed (units per second) the list stops coasting and snaps.
  float snapVelocity = 300.0f;
  // How fast the snap closes the remaining distance (fraction per second, exponential).
  float snapSpeed = 10.0f;
  // The index of the centred panel, raised when it changes.
  Event<int> onPanelChanged;

  int PanelCount() const;
  // The panel nearest to the viewport centre (-1 without panels).
  int CenteredPanel() const;
  // Scrolls to a panel, animated or at once.
  void GoToPanel(int index, bool animate = true);
  // Puts a scene object into the content as the last panel.
  void AddPanel(SceneObject* panel);
  SceneObject* Panel(int index) const;

  void Tick(float unscaledDelta);
  void VisitFields(FieldVisitor& v) override;

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  ScrollRect* Scroll() const;
  // Offset from a panel's centre to the viewport centre along the scroll axis.
  bool OffsetTo(int index, float& offset) const;
  int target_ = -1;
  int reported_ = -1;
};

}  // namespace kx::ui
