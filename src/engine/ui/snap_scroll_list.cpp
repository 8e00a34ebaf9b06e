/*
 * Centres one panel of a scroll view by measuring how far the content has to move for a given
 * panel index. Both the search for the nearest panel and the easing in Tick build on that
 * distance. An explicitly requested panel is held in target_, which is -1 while the nearest one
 * should win, and reported_ remembers the last centred index so that listeners hear only about
 * changes. Panels are looked up afresh on each call, so indices follow the content's current
 * children.
 */
#include "engine/ui/snap_scroll_list.h"

#include <cmath>
#include <limits>

#include "engine/content/component_registry.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/world.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/scroll_rect.h"
#include "engine/ui/ui_system.h"

namespace kx::ui {

KX_REGISTER_COMPONENT(SnapScrollList);

void SnapScrollList::VisitFields(FieldVisitor& v) {
  v("snapVelocity", snapVelocity);
  v("snapSpeed", snapSpeed);
}

void SnapScrollList::OnEnable() { GetWorld().System<UiSystem>().Register(this); }

void SnapScrollList::OnDisable() {
  // The system may not exist at this point, so it is looked up with a null check.
  if (auto* s = GetWorld().FindSystem<UiSystem>()) s->Unregister(this);
}

ScrollRect* SnapScrollList::Scroll() const { return Owner().GetComponent<ScrollRect>(); }

SceneObject* SnapScrollList::Panel(int index) const {
  ScrollRect* scroll = Scroll();
  RectTransform* content = scroll ? scroll->content.Get() : nullptr;
  if (!content || index < 0) return nullptr;
  int i = 0;
  for (SceneObject* child : content->Owner().Children()) {
    // Skipped children use up no index: with A, an inactive B and C, index 1 is C. PanelCount
    // applies the same test, so both must change together.
    if (!child->ActiveSelf() || !FindRect(*child)) continue;
    if (i++ == index) return child;
  }
  return nullptr;
}

int SnapScrollList::PanelCount() const {
  ScrollRect* scroll = Scroll();
  RectTransform* content = scroll ? scroll->content.Get() : nullptr;
  if (!content) return 0;
  int n = 0;
  for (SceneObject* child : content->Owner().Children())
    if (child->ActiveSelf() && FindRect(*child)) ++n;
  return n;
}

void SnapScrollList::AddPanel(SceneObject* panel) {
  ScrollRect* scroll = Scroll();
  RectTransform* content = scroll ? scroll->content.Get() : nullptr;
  if (!panel || !content) return;
  panel->SetParent(&content->Owner(), false);
  GetWorld().System<UiSystem>().MarkDirty();
}

bool SnapScrollList::OffsetTo(int index, float& offset) const {
  ScrollRect* scroll = Scroll();
  SceneObject* panel = Panel(index);
  if (!scroll || !panel) return false;
  RectTransform* view = scroll->viewport ? scroll->viewport.Get() : FindRect(Owner());
  if (!view) return false;
  int axis = scroll->horizontal ? 0 : 1;
  Vec2 local;
  if (!view->WorldToLocal(FindRect(*panel)->WorldRect().Center(), local)) return false;
  // Adding this to the content position centres the panel: a view centre of 0 and a panel at 120
  // give -120.
  offset = view->GetRect().Center()[axis] - local[axis];
  return true;
}

int SnapScrollList::CenteredPanel() const {
  int best = -1;
  float bestDistance = std::numeric_limits<float>::max();
  for (int i = 0, n = PanelCount(); i < n; ++i) {
    float offset;
    // The strict comparison lets the lower index win when two panels are equally far away.
    if (OffsetTo(i, offset) && std::fabs(offset) < bestDistance) {
      bestDistance = std::fabs(offset);
      best = i;
    }
  }
  return best;
}

void SnapScrollList::GoToPanel(int index, bool animate) {
  if (index < 0 || index >= PanelCount()) return;
  // An animated move ends here and Tick does the easing. The target also stays set if the jump
  // below cannot be measured.
  target_ = index;
  if (animate) return;
  float offset;
  ScrollRect* scroll = Scroll();
  if (!scroll || !OffsetTo(index, offset)) return;
  scroll->StopMovement();
  Vec2 p = scroll->ContentPosition();
  p[scroll->horizontal ? 0 : 1] += offset;
  scroll->SetContentPosition(p);
  target_ = -1;
}

void SnapScrollList::Tick(float dt) {
  ScrollRect* scroll = Scroll();
  if (!scroll || !IsActiveAndEnabled()) return;
  const int axis = scroll->horizontal ? 0 : 1;
  if (scroll->IsDragging()) {
    // A drag overrides a requested panel, so the list does not pull back to it afterwards.
    target_ = -1;
  } else if (std::fabs(scroll->Velocity()[axis]) < snapVelocity || target_ >= 0) {
    // A requested panel is followed at whatever speed the list has; otherwise the nearest panel is
    // chosen again on each tick.
    int index = target_ >= 0 ? target_ : CenteredPanel();
    float offset;
    if (index >= 0 && OffsetTo(index, offset)) {
      scroll->StopMovement();
      Vec2 p = scroll->ContentPosition();
      // Easing alone would only approach the centre, so the last half unit is closed in one step
      // and the request ends.
      if (std::fabs(offset) < 0.5f) {
        p[axis] += offset;
        if (index == target_) target_ = -1;
      } else {
        // With snapSpeed 10 and dt 0.02 a fifth of the distance is closed: 100 becomes 80, then
        // 64. The cap at 1 stops a long frame from overshooting.
        p[axis] += offset * std::fmin(1.0f, dt * snapSpeed);
      }
      scroll->SetContentPosition(p);
    }
  }
  int centred = CenteredPanel();
  if (centred != reported_) {
    // Stored before raising, so the change is already recorded while listeners run. Losing the
    // last panel is recorded as -1 without an event.
    reported_ = centred;
    if (centred >= 0) onPanelChanged.Raise(centred);
  }
}

}  // namespace kx::ui
