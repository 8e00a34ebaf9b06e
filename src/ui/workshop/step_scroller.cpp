/*
 * Drives a ScrollRect from scroll events and from OnFrame: the tile nearest the middle becomes
 * selected_, and a glide then moves the content until that tile is centred. lastSelected_ is the
 * choice last announced, and Commit alone brings it up to selected_. fixedMoving_ keeps a chosen
 * target from being re-picked on the way, and the ScrollRect is disabled while a glide runs. Init
 * has to come first, since OnFrame does nothing before it.
 */
#include "ui/workshop/step_scroller.h"

#include <algorithm>
#include <cmath>

#include "engine/content/component_registry.h"
#include "engine/core/log.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/world.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/scroll_rect.h"

KX_REGISTER_COMPONENT(StepScroller);

namespace {
constexpr float kSnapDistance = 0.5f;
constexpr float kRestingOffCentre = 5.0f;
}  // namespace

void StepScroller::VisitFields(kx::FieldVisitor& v) {
  v("sensitiveStoppingSpeed", sensitiveStoppingSpeed);
  v("sensitiveMinStoppingDistance", sensitiveMinStoppingDistance);
  v("sensitiveMaxStoppingDistance", sensitiveMaxStoppingDistance);
  v("minSpeedRequireForDamping", minSpeedRequireForDamping);
  v("outSideScale", outSideScale);
  v("normalScale", normalScale);
  v("scoRect", scoRect);
}

// A second call is ignored. Extra centres are cut and missing ones become 0, so that one index
// serves both vectors. The nearest tile is picked but not committed: lastSelected_ stays -1, so an
// idle frame later glides to it and raises the event.
void StepScroller::Init(std::vector<kx::ui::RectTransform*> tiles, std::vector<float> centres) {
  if (initialized_) return;
  if (!scoRect) scoRect.Reset(Owner().GetComponent<kx::ui::ScrollRect>());
  kx::ui::ScrollRect* scroll = scoRect.Get();
  for (auto* t : tiles) tiles_.emplace_back(t);
  centres_ = std::move(centres);
  centres_.resize(tiles_.size(), 0.0f);
  if (scroll) {
    scroll->StopMovement();
    valueListener_ = scroll->onValueChanged.Add(this, [this](kx::Vec2) { UpdateSelectionFromScroll(); });
    // A drag overrides a running glide: both flags are dropped, and Elastic replaces the
    // Unrestricted that a finished glide leaves behind.
    beginListener_ = scroll->onBeginDrag.Add(this, [this] {
      autoPositioning_ = false;
      fixedMoving_ = false;
      if (kx::ui::ScrollRect* s = scoRect.Get()) {
        s->movementType = kx::ui::MovementType::Elastic;
        s->SetEnabled(true);
      }
      dragging_ = true;
    });
    endListener_ = scroll->onEndDrag.Add(this, [this] {
      dragging_ = false;
      kx::ui::ScrollRect* s = scoRect.Get();
      if (s && std::fabs(s->Velocity().x) <= minSpeedRequireForDamping) {
        s->StopMovement();
        StartAutoPositioning();
      }
    });
    scroll->SetContentPosition({0.0f, scroll->ContentPosition().y});
  }
  UpdateSelectionFromScroll();
  initialized_ = true;
}

float StepScroller::ContentX() const {
  kx::ui::ScrollRect* s = scoRect.Get();
  return s ? s->ContentPosition().x : 0.0f;
}

float StepScroller::ViewWidth() const {
  kx::ui::ScrollRect* s = scoRect.Get();
  if (!s) return 0.0f;
  kx::ui::RectTransform* view = s->viewport.Get();
  if (!view) view = s->Owner().GetComponent<kx::ui::RectTransform>();
  return view ? view->Size().x : 0.0f;
}

// Signed distance of a tile from the middle, positive to the right. In a view 800 wide with the
// content at 0, a centre at 500 gives 100; CentringX gives -100, the content x that makes this
// offset 0.
float StepScroller::OffsetOf(int index) const { return ContentX() + centres_[static_cast<size_t>(index)] - ViewWidth() * 0.5f; }
float StepScroller::CentringX(int index) const { return ViewWidth() * 0.5f - centres_[static_cast<size_t>(index)]; }

void StepScroller::UpdateSelectionFromScroll() {
  if (fixedMoving_ || centres_.empty()) return;
  int best = 0;
  for (int i = 1; i < static_cast<int>(centres_.size()); ++i)
    if (std::fabs(OffsetOf(i)) < std::fabs(OffsetOf(best))) best = i;
  selected_ = best;
}

// An index out of range is clamped here, while NavigateTo ignores it. The animated path commits
// before it glides, so listeners hear at once and the glide's own Commit finds nothing new.
void StepScroller::SetPostion(int index, bool animate) {
  if (centres_.empty()) return;
  selected_ = std::clamp(index, 0, static_cast<int>(centres_.size()) - 1);
  if (animate) {
    Commit();
    fixedMoving_ = true;
    // Cleared so that StartAutoPositioning accepts the new target in place of a running glide.
    autoPositioning_ = false;
    StartAutoPositioning();
    return;
  }
  if (kx::ui::ScrollRect* s = scoRect.Get()) {
    s->StopMovement();
    fixedMoving_ = true;  // the jump must not re-pick the selection
    s->SetContentPosition({CentringX(selected_), s->ContentPosition().y});
    fixedMoving_ = false;
    s->StopMovement();
  }
  Commit();
}

void StepScroller::NavigateTo(int index) {
  if (fixedMoving_ || autoPositioning_ || index < 0 || index >= static_cast<int>(centres_.size())) return;
  selected_ = index;
  // The target need not be the nearest tile, so value changes during the glide would otherwise
  // pull selected_ back to one on the way.
  fixedMoving_ = true;
  StartAutoPositioning();
}

void StepScroller::StartAutoPositioning() {
  if (autoPositioning_) {
    kx::Log::Error("Already Auto Positioning");
    return;
  }
  kx::ui::ScrollRect* s = scoRect.Get();
  if (!s || selected_ < 0) return;
  autoPositioning_ = true;
  committedThisGlide_ = false;
  s->StopMovement();
  s->SetEnabled(false);
  glideTarget_ = CentringX(selected_);
  glideTotal_ = std::fabs(glideTarget_ - ContentX());
}

void StepScroller::StepAutoPositioning(float dt) {
  kx::ui::ScrollRect* s = scoRect.Get();
  if (!s) return;
  float x = ContentX();
  // Each step covers a share of what remains, 14% of it at 0.02 s. The clamp keeps a frame longer
  // than 1/7 s from overshooting.
  x += (glideTarget_ - x) * std::clamp(7.0f * dt, 0.0f, 1.0f);
  float remaining = std::fabs(glideTarget_ - x);
  if (remaining <= kSnapDistance) {
    s->SetContentPosition({glideTarget_, s->ContentPosition().y});
    s->StopMovement();
    s->movementType = kx::ui::MovementType::Unrestricted;
    // A tile that already sat near the middle still registers.
    if (!committedThisGlide_) Commit();
    // The flags are cleared before the event, so a handler can already start the next move with
    // NavigateTo.
    autoPositioning_ = false;
    fixedMoving_ = false;
    s->SetEnabled(true);
    OnAnimatingFinished.Raise(selected_);
    return;
  }
  s->SetContentPosition({x, s->ContentPosition().y});
  // A glide of 200 units commits once fewer than 60 remain. The test of glideTotal_ guards the
  // division.
  float progress = glideTotal_ > kSnapDistance ? 1.0f - remaining / glideTotal_ : 1.0f;
  if (progress > 0.7f && !committedThisGlide_) {
    committedThisGlide_ = true;
    Commit();
  }
}

void StepScroller::OnFrame() {
  if (!initialized_) return;
  float dt = GetWorld().GetTime().UnscaledDeltaTime();
  if (autoPositioning_) {
    StepAutoPositioning(dt);
    return;
  }
  kx::ui::ScrollRect* s = scoRect.Get();
  if (!s || dragging_) return;
  UpdateSelectionFromScroll();  // also after content moves that raised no value change
  if (selected_ < 0) return;
  float speed = std::fabs(s->Velocity().x);
  float offset = OffsetOf(selected_);
  if (std::fabs(offset) <= kRestingOffCentre) {
    // At rest: off-centre, or centred on a tile never committed, it glides (and commits).
    if (speed == 0.0f && (std::fabs(offset) > kSnapDistance || selected_ != lastSelected_)) StartAutoPositioning();
    return;
  }
  if (speed == 0.0f) {
    // Came to rest off-centre: snap.
    StartAutoPositioning();
    return;
  }
  if (speed > sensitiveStoppingSpeed) return;
  if (speed > minSpeedRequireForDamping) {
    // Moving left (negative velocity) brings tiles to the right of the middle towards it.
    float ahead = s->Velocity().x < 0.0f ? offset : -offset;
    // The faster the list, the farther ahead the tile must lie: at speed 300 the default fields
    // give 20, so a tile 30 ahead is taken, while one 30 behind counts as -30 and is left for a
    // later frame.
    float minDistance = speed * sensitiveMinStoppingDistance / sensitiveStoppingSpeed;
    if (ahead < minDistance || ahead > sensitiveMaxStoppingDistance) return;
  }
  s->StopMovement();
  StartAutoPositioning();
}

void StepScroller::Commit() {
  if (selected_ == lastSelected_) return;
  lastSelected_ = selected_;
  ApplyScales();
  OnSelectionChanged.Raise(selected_);
}

void StepScroller::ApplyScales() {
  for (int i = 0; i < static_cast<int>(tiles_.size()); ++i)
    if (kx::ui::RectTransform* t = tiles_[static_cast<size_t>(i)].Get()) {
      float sc = i == lastSelected_ ? outSideScale : normalScale;
      t->SetScale({sc, sc});
    }
}

void StepScroller::OnDestroy() {
  if (kx::ui::ScrollRect* s = scoRect.Get()) {
    s->onValueChanged.Remove(valueListener_);
    s->onBeginDrag.Remove(beginListener_);
    s->onEndDrag.Remove(endListener_);
  }
}
