#include "tutorial/gesture_highlight_panel.h"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "engine/camera/camera.h"
#include "engine/content/component_registry.h"
#include "engine/core/time.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/world.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/selectable.h"

KX_REGISTER_COMPONENT(GestureHighlightPanel);

using kx::Vec2;
using kx::Vec3;

void GestureHighlightPanel::VisitFields(kx::FieldVisitor& v) {
  ShowHidable::VisitFields(v);
  v("_hand", _hand);
  v("_handImage", _handImage);
  v("_pressRing", _pressRing);
  v("_caption", _caption);
  v("_captionBox", _captionBox);
  v("_gestureDistance", _gestureDistance);
}

void GestureHighlightPanel::Validate(kx::ValidationReport& report) {
  ShowHidable::Validate(report);
  if (!_hand) report.Error("_hand is not set");
}

void GestureHighlightPanel::OnCreate() {
  NoTouches();
  if (_captionBox) lineHeight_ = _captionBox->GetRect().height;
}

// Nothing of the hand may take the touch meant for what lies under it.
void GestureHighlightPanel::NoTouches() {
  if (!_hand) return;
  std::vector<kx::SceneObject*> stack{&_hand->Owner()};
  while (!stack.empty()) {
    kx::SceneObject* o = stack.back();
    stack.pop_back();
    for (kx::ui::Graphic* g : o->GetComponents<kx::ui::Graphic>()) g->raycastTarget = false;
    for (kx::SceneObject* c : o->Children()) stack.push_back(c);
  }
}

kx::Camera* GestureHighlightPanel::Camera() const { return kx::Camera::Main(GetWorld()); }

Vec2 GestureHighlightPanel::ScreenOf(Vec3 world) const {
  kx::Camera* camera = Camera();
  if (!camera) return Vec2(world);
  Vec3 s = camera->WorldToScreenPoint(world);
  return Vec2(s.x, s.y);
}

Vec2 GestureHighlightPanel::HandScreenPoint() const { return _hand ? _hand->WorldPosition() : Vec2(0.0f); }

namespace {

using kx::ui::Rect;

Rect Union(const Rect& a, const Rect& b) {
  const Vec2 lo = glm::min(a.Min(), b.Min()), hi = glm::max(a.Max(), b.Max());
  return Rect{lo.x, lo.y, hi.x - lo.x, hi.y - lo.y};
}

float OverlapArea(const Rect& a, const Rect& b) {
  const float w = std::min(a.x + a.width, b.x + b.width) - std::max(a.x, b.x);
  const float h = std::min(a.y + a.height, b.y + b.height) - std::max(a.y, b.y);
  return w > 0.0f && h > 0.0f ? w * h : 0.0f;
}

bool Inside(const Rect& inner, const Rect& outer) {
  return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.width <= outer.x + outer.width &&
         inner.y + inner.height <= outer.y + outer.height;
}

// Gap between two rectangles (0 when they touch or overlap).
float Distance(const Rect& a, const Rect& b) {
  const float dx = std::max({0.0f, b.x - (a.x + a.width), a.x - (b.x + b.width)});
  const float dy = std::max({0.0f, b.y - (a.y + a.height), a.y - (b.y + b.height)});
  return std::hypot(dx, dy);
}

// The part of a label's box its line takes, by its alignment (a wide box is mostly empty).
Rect InkRect(kx::ui::Text& text, kx::ui::RectTransform& rect) {
  Rect r = rect.WorldRect();
  const float local = rect.GetRect().width;
  const float ink = text.PreferredSize(0, -1.0f) * (local > 0.0f ? r.width / local : 1.0f);
  if (!(ink > 0.0f) || ink >= r.width) return r;
  const int column = static_cast<int>(text.alignment) % 3;
  r.x += (r.width - ink) * 0.5f * static_cast<float>(column);
  r.width = ink;
  return r;
}

Rect Centred(Vec2 centre, Vec2 size) { return Rect{centre.x - size.x * 0.5f, centre.y - size.y * 0.5f, size.x, size.y}; }

}  // namespace

// Near the bottom edge the hand points down from above, near the right edge it comes from the
// left, so that it stays on screen.
void GestureHighlightPanel::FlipsAt(Vec2 screen, bool& flipped, bool& mirrored) const {
  kx::ui::RectTransform* panel = kx::ui::FindRect(Owner());
  if (!_hand || !panel) return;
  const Rect area = panel->WorldRect();
  const Rect handRect = _hand->WorldRect();
  flipped = screen.y - handRect.height < area.y;
  mirrored = screen.x + handRect.width * 0.75f > area.x + area.width;
}

// What the hand covers with its fingertip at `screen`, the press ring included.
Rect GestureHighlightPanel::HandBox(Vec2 screen) const {
  if (!_hand) return Rect{screen.x, screen.y, 0.0f, 0.0f};
  bool flipped = false, mirrored = false;
  FlipsAt(screen, flipped, mirrored);
  Rect r = _hand->WorldRect();
  const Vec2 tip = _hand->WorldPosition();
  r.x += screen.x - tip.x;
  r.y += screen.y - tip.y;
  if (flipped) r.y = 2.0f * screen.y - (r.y + r.height);
  if (mirrored) r.x = 2.0f * screen.x - (r.x + r.width);
  if (kx::ui::RectTransform* ring = _pressRing ? _pressRing->Rect() : nullptr) r = Union(r, Centred(screen, ring->WorldRect().Size()));
  return r;
}

void GestureHighlightPanel::PlaceHand(Vec2 screen) {
  if (!_hand || !kx::ui::FindRect(Owner())) return;
  _hand->SetWorldPosition(screen);
  bool flipped = flipped_, mirrored = mirrored_;
  FlipsAt(screen, flipped, mirrored);
  if (flipped != flipped_ || mirrored != mirrored_) {
    flipped_ = flipped;
    mirrored_ = mirrored;
    SetIsHandPressed(pressed_);
  }
}

// The nearest clear place for a caption of `size` around `owned` (see PlaceCaption); `bestCost`
// is how much that place breaks the rules (0 for none).
Vec2 GestureHighlightPanel::FindCaptionPlace(Vec2 from, Vec2 to, Vec2 size, const Rect& area, const Rect& owned, const std::vector<Rect>& others,
                                             const std::vector<Rect>& labels, float& bestCost) const {
  const float gap = size.y * 0.25f;
  // How much farther from the caption than its gesture another button must be.
  const float clearance = size.y * 0.25f;
  const Vec2 half = size * 0.5f;
  auto onScreen = [&](Vec2 c) {
    if (area.width > size.x) c.x = std::clamp(c.x, area.x + half.x, area.x + area.width - half.x);
    if (area.height > size.y) c.y = std::clamp(c.y, area.y + half.y, area.y + area.height - half.y);
    return c;
  };
  auto cost = [&](Vec2 centre) {
    const Rect r = Centred(centre, size);
    float c = Inside(r, area) ? 0.0f : size.x * size.y * 8.0f;
    c += OverlapArea(r, owned) * 4.0f;
    const float own = Distance(r, owned);
    for (const Rect& o : others) {
      c += OverlapArea(r, o) * 4.0f;
      c += std::max(0.0f, own + clearance - Distance(r, o)) * size.y;
    }
    for (const Rect& l : labels) c += OverlapArea(r, l) * 2.0f;
    return c;
  };

  const float midX = (from.x + to.x) * 0.5f;
  const float flush = size.x * 0.5f - std::min(size.x * 0.5f, owned.width * 0.5f);
  const float xs[] = {midX, midX + flush, midX - flush, midX + half.x, midX - half.x};
  const float ys[] = {from.y, owned.y + owned.height - half.y, owned.y + half.y};
  Vec2 best = onScreen(Vec2(midX, owned.y - gap - half.y));
  bestCost = -1.0f;
  for (int round = 0; round < 4 && bestCost != 0.0f; ++round) {
    const float out = gap + static_cast<float>(round) * size.y * 0.75f;
    const Vec2 below(0.0f, owned.y - out - half.y), above(0.0f, owned.y + owned.height + out + half.y);
    const float right = owned.x + owned.width + out + half.x, left = owned.x - out - half.x;
    for (int side = 0; side < 4 && bestCost != 0.0f; ++side)
      for (int align = 0; align < (side < 2 ? 5 : 3); ++align) {
        Vec2 c;
        if (side < 2) c = Vec2(xs[align], ((side == 0) != flipped_ ? below : above).y);
        else c = Vec2(side == 2 ? right : left, ys[align]);
        c = onScreen(c);
        const float here = cost(c);
        if (bestCost < 0.0f || here < bestCost) {
          best = c;
          bestCost = here;
        }
        if (here == 0.0f) break;
      }
  }
  return best;
}

// The caption stays put through a sweep, beside what the gesture covers: the hand from `from`
// to `to` and the button under the fingertip. It takes the nearest place around that where it
// is on screen, covers nothing, and every other button is farther from it than the gesture
// is, so that it reads as its target's: under the hand first (over it when the hand points
// down), then over, right and left, each centred or flush with the fingertip, a step farther
// out each round. When no place is clear it takes the one that breaks the rules least.
void GestureHighlightPanel::PlaceCaption(Vec2 from, Vec2 to) {
  captionFrom_ = from;
  captionTo_ = to;
  kx::ui::RectTransform* panel = kx::ui::FindRect(Owner());
  kx::ui::RectTransform* box = _captionBox.Get();
  if (!panel || !box || caption_.empty() || !_hand) return;
  const Rect area = panel->WorldRect();
  Rect owned = Union(HandBox(from), HandBox(to));
  // The smallest button under the fingertip is the target; the rest are to keep clear of.
  std::vector<Rect> others;
  int target = -1;
  for (kx::ui::Button* b : kx::ui::Button::ActiveButtons(GetWorld())) {
    kx::ui::RectTransform* rect = kx::ui::FindRect(b->Owner());
    if (!rect) continue;
    const Rect r = rect->WorldRect();
    if (r.Contains(from) && (target < 0 || r.width * r.height < others[target].width * others[target].height))
      target = static_cast<int>(others.size());
    others.push_back(r);
  }
  if (target >= 0) {
    owned = Union(owned, others[target]);
    others.erase(others.begin() + target);
  }
  // Labels outside the gesture are not to be covered either.
  std::vector<Rect> labels;
  for (kx::ui::Text* t : GetWorld().FindObjectsOfType<kx::ui::Text>()) {
    if (t->GetText().empty() || !t->Visible() || !t->IsActiveAndEnabled() || t->Owner().IsChildOf(&Owner())) continue;
    if (kx::ui::RectTransform* rect = kx::ui::FindRect(t->Owner())) labels.push_back(InkRect(*t, *rect));
  }

  float bestCost = -1.0f;
  Vec2 best = FindCaptionPlace(from, to, box->WorldRect().Size(), area, owned, others, labels, bestCost);
  // Where one line finds no clear place, two shorter lines may.
  if (bestCost > 0.0f && _caption && caption_.find(' ') != std::string::npos) {
    const Vec2 oneLine = box->GetRect().Size();
    const float width = _caption->PreferredSize(0, -1.0f);
    _caption->wrap = true;
    box->SetSizeWithCurrentAnchors(0, std::max(160.0f, width * 0.6f + 56.0f));
    box->SetSizeWithCurrentAnchors(1, oneLine.y + _caption->fontSize * 1.25f);
    float twoCost = -1.0f;
    const Vec2 two = FindCaptionPlace(from, to, box->WorldRect().Size(), area, owned, others, labels, twoCost);
    if (twoCost < bestCost) {
      best = two;
    } else {
      _caption->wrap = false;
      box->SetSizeWithCurrentAnchors(0, oneLine.x);
      box->SetSizeWithCurrentAnchors(1, oneLine.y);
    }
  }
  box->SetWorldPosition(best);
}

float GestureHighlightPanel::HandAngle() const { return _hand ? _hand->Rotation() : 0.0f; }

void GestureHighlightPanel::SetHandAngle(float degrees) {
  if (_hand) _hand->SetRotation(degrees);
}

float GestureHighlightPanel::AngleFor(Vec3 direction) {
  float length = glm::length(direction);
  if (!(length > 0.0f)) return 0.0f;
  float cosine = std::clamp(direction.x / length, -1.0f, 1.0f);
  float degrees = std::acos(cosine) * 57.29578f;
  return degrees >= 45.0f && degrees <= 135.0f ? 20.0f : 0.0f;
}

void GestureHighlightPanel::SetIsHandPressed(bool pressed) {
  pressed_ = pressed;
  if (_handImage) {
    const float size = pressed ? 0.88f : 1.0f;
    if (kx::ui::RectTransform* r = _handImage->Rect()) r->SetScale(Vec2(mirrored_ ? -size : size, flipped_ ? -size : size));
  }
  if (_pressRing) _pressRing->SetVisible(pressed);
}

void GestureHighlightPanel::SetTargetPosition(Vec3 value) {
  _targetPosition = value;
  RestartAnimIfNeeded();
}
void GestureHighlightPanel::SetGestureDirection(Vec3 value) {
  _gestureDirection = value;
  RestartAnimIfNeeded();
}
void GestureHighlightPanel::SetIsTap(bool value) {
  _isTap = value;
  RestartAnimIfNeeded();
}
void GestureHighlightPanel::SetGestureDistance(float value) {
  _gestureDistance = value;
  RestartAnimIfNeeded();
}

void GestureHighlightPanel::SetCaption(const std::string& text) {
  caption_ = text;
  if (_caption) _caption->SetText(text);
  if (_captionBox) {
    _captionBox->Owner().SetActive(!text.empty());
    // One line until a placement asks for two.
    if (_caption) _caption->wrap = false;
    if (lineHeight_ > 0.0f) _captionBox->SetSizeWithCurrentAnchors(1, lineHeight_);
    // The box fits the line, with room either side.
    if (_caption && !text.empty()) {
      float width = _caption->PreferredSize(0, -1.0f);
      if (width > 0.0f) _captionBox->SetSizeWithCurrentAnchors(0, std::clamp(width + 72.0f, 220.0f, 900.0f));
    }
  }
  if (Showing()) PlaceCaption(captionFrom_, captionTo_);
}

void GestureHighlightPanel::Show(bool animate, std::function<void()> completed) {
  NoTouches();
  ShowHidable::Show(animate, std::move(completed));
  RestartAnimIfNeeded();
}

void GestureHighlightPanel::RestartAnimIfNeeded() {
  if (!Showing() || !Owner().ActiveInHierarchy()) return;
  if (anim_) StopRoutine(anim_);
  anim_ = StartRoutine(_isTap ? TapLoop() : SweepLoop());
}

kx::Routine GestureHighlightPanel::TapLoop() {
  SetHandAngle(0.0f);
  SetIsHandPressed(false);
  const Vec2 at = ScreenOf(_targetPosition);
  PlaceHand(at);
  PlaceCaption(at, at);
  co_await kx::WaitRealSeconds{0.1f};
  while (true) {
    SetIsHandPressed(true);
    co_await kx::WaitRealSeconds{0.5f};
    SetIsHandPressed(false);
    co_await kx::WaitRealSeconds{0.2f};
    co_await kx::WaitRealSeconds{0.1f};
  }
}

kx::Routine GestureHighlightPanel::SweepLoop() {
  SetHandAngle(AngleFor(_gestureDirection));
  SetIsHandPressed(false);
  const Vec2 start = ScreenOf(_targetPosition);
  const Vec2 end = ScreenOf(_targetPosition + _gestureDirection * _gestureDistance);
  PlaceHand(start);
  PlaceCaption(start, end);
  co_await kx::WaitRealSeconds{0.2f};
  while (true) {
    SetIsHandPressed(true);
    float progress = 0.0f;
    while (progress < 1.0f) {
      const kx::Time& time = co_await kx::FrameTime{};
      float speed = _movementCurve.Evaluate(progress);
      progress = std::min(1.0f, progress + std::max(speed, 0.05f) * time.UnscaledDeltaTime());
      PlaceHand(start + (end - start) * progress);
      if (progress < 1.0f) co_await kx::NextFrame{};
    }
    co_await kx::WaitRealSeconds{0.1f};
    SetIsHandPressed(false);
    co_await kx::WaitRealSeconds{0.2f};
    PlaceHand(start);
    co_await kx::WaitRealSeconds{0.2f};
  }
}

void GestureHighlightPanel::DumpState(nlohmann::json& state) const {
  state["showing"] = Showing();
  Vec2 screen = HandScreenPoint();
  Vec2 target = ScreenOf(_targetPosition);
  Vec2 end = ScreenOf(_targetPosition + _gestureDirection * _gestureDistance);
  state["isTap"] = _isTap;
  state["pressed"] = pressed_;
  state["hand"] = {screen.x, screen.y};
  // Where the gesture starts and ends on screen (the same point for a tap).
  state["target"] = {target.x, target.y};
  state["end"] = _isTap ? nlohmann::json{target.x, target.y} : nlohmann::json{end.x, end.y};
  state["caption"] = caption_;
  state["angle"] = HandAngle();
  state["distance"] = _gestureDistance;
  state["flipped"] = flipped_;
  const kx::ui::Rect hand = HandBox(screen);
  state["handRect"] = {hand.x, hand.y, hand.width, hand.height};
  if (_captionBox && !caption_.empty()) {
    const kx::ui::Rect r = _captionBox->WorldRect();
    state["captionRect"] = {r.x, r.y, r.width, r.height};
  }
}
