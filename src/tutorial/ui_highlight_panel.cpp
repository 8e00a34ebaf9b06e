/*
 * Dims the screen around a target element by laying four fills over the parts of the panel outside
 * the target's bounding box, and can add a fifth fill just behind the target. UpdateFill does all
 * the placement from the current world corners; Show, SetTarget and, while UpdateContinues is set,
 * each late frame call it again. The outer fills are children of the panel and are reused, whereas
 * the fifth lives under the target's own parent, so Hide has to destroy it separately.
 */
#include "tutorial/ui_highlight_panel.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "engine/content/component_registry.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/world.h"
#include "engine/ui/graphic.h"
#include "engine/ui/layout.h"
#include "engine/ui/rect_transform.h"

KX_REGISTER_COMPONENT(UIHighlightPanel);

using kx::Vec2;
using kx::ui::Image;


kx::ui::RectTransform* UIHighlightPanel::RectTransform() const { return kx::ui::FindRect(Owner()); }

void UIHighlightPanel::VisitFields(kx::FieldVisitor& v) {
  ShowHidable::VisitFields(v);
  v("_fillPanelTemplate", _fillPanelTemplate);
  v("_opacity", _opacity);
  v("_fill", _fill);
  v("UpdateContinues", UpdateContinues);
}

void UIHighlightPanel::Validate(kx::ValidationReport& report) {
  ShowHidable::Validate(report);
  if (!_fillPanelTemplate) report.Error("_fillPanelTemplate is not set");
  if (!RectTransform()) report.Error("the spotlight needs a RectTransform");
}

// While hidden only the reference changes; the next Show does the layout.
void UIHighlightPanel::SetTarget(kx::ui::RectTransform* target) {
  _target.Reset(target);
  if (Showing()) UpdateFill();
}

// Recolours the existing fills at once without a new layout; fills made later pick up the stored
// value in MakeFill.
void UIHighlightPanel::SetOpacity(float value) {
  _opacity = value;
  for (auto& f : _outSideFills)
    if (f) f->SetAlpha(value);
  if (_targetFill) _targetFill->SetAlpha(value);
}

// Clones the template's object under the given parent, and returns null when the template is unset
// or its clone carries no Image. The clone is activated explicitly, so the template itself may
// stay inactive in the scene.
Image* UIHighlightPanel::MakeFill(kx::SceneObject* parent) {
  Image* tmpl = _fillPanelTemplate.Get();
  if (!tmpl) return nullptr;
  kx::SceneObject* made = GetWorld().Instantiate(tmpl->Owner(), parent);
  made->SetName("Fill");
  made->SetActive(true);
  Image* image = made->GetComponent<Image>();
  if (!image) return nullptr;
  image->SetColor(tmpl->color);
  image->SetAlpha(_opacity);
  return image;
}

namespace {
// Places an element with its centre at a world point and the given size in canvas units.
void Place(kx::ui::RectTransform* rect, Vec2 bottomLeft, Vec2 topRight, float unitsPerWorld) {
  // With both anchors on one point the size delta is the element's full size, whatever the size of
  // its parent.
  rect->SetAnchors(Vec2(0.5f), Vec2(0.5f));
  rect->SetPivot(Vec2(0.5f));
  Vec2 size = (topRight - bottomLeft) * unitsPerWorld;
  rect->SetSizeDelta(Vec2(std::max(size.x, 0.0f), std::max(size.y, 0.0f)));
  rect->SetWorldPosition((bottomLeft + topRight) * 0.5f);
}
}  // namespace

void UIHighlightPanel::UpdateFill() {
  kx::ui::RectTransform* panel = RectTransform();
  if (!panel) return;
  // References to destroyed fills read as null; they are dropped first so that the loop below tops
  // the list up to four again.
  _outSideFills.erase(std::remove_if(_outSideFills.begin(), _outSideFills.end(), [](const kx::Ref<Image>& f) { return !f; }),
                      _outSideFills.end());
  while (_outSideFills.size() < 4) {
    Image* fill = MakeFill(&Owner());
    if (!fill) return;
    _outSideFills.emplace_back(fill);
  }
  // Corner 0 is taken as the bottom left and corner 2 as the top right.
  Vec2 corners[4];
  panel->GetWorldCorners(corners);
  const float L = corners[0].x, B = corners[0].y, R = corners[2].x, T = corners[2].y;
  float l = 0.0f, b = 0.0f, r = 0.0f, t = 0.0f;
  kx::ui::RectTransform* target = _target.Get();
  if (target) {
    Vec2 tc[4];
    target->GetWorldCorners(tc);
    // The extremes of all four corners give an upright box even for a rotated or mirrored target.
    l = std::min({tc[0].x, tc[1].x, tc[2].x, tc[3].x});
    r = std::max({tc[0].x, tc[1].x, tc[2].x, tc[3].x});
    b = std::min({tc[0].y, tc[1].y, tc[2].y, tc[3].y});
    t = std::max({tc[0].y, tc[1].y, tc[2].y, tc[3].y});
  }
  // A target partly off the panel is cut to it, so that no fill gets a negative size.
  l = std::clamp(l, L, R);
  // Without a target the four edges start at 0 and clamp to a hole of no size, so the fills cover
  // the whole panel.
  r = std::clamp(r, L, R);
  b = std::clamp(b, B, T);
  t = std::clamp(t, B, T);
  const float worldWidth = R - L;
  const float canvasWidth = panel->GetRect().width;
  // Converts world lengths to canvas units: a panel 1080 wide in the world and 540 in canvas units
  // gives 0.5. A panel without width falls back to 1 to avoid dividing by zero.
  const float unitsPerWorld = worldWidth > 0.0f ? canvasWidth / worldWidth : 1.0f;
  // Top, right, bottom and left, arranged so that none overlap and no area is dimmed twice. For a
  // panel of 0..100 both ways and a target at x 40..60, y 30..50: top (0,50)-(100,100), right
  // (60,0)-(100,50), bottom (0,0)-(60,30), left (0,30)-(40,50).
  const Vec2 fromTo[4][2] = {{{L, t}, {R, T}}, {{r, B}, {R, t}}, {{L, B}, {r, b}}, {{L, b}, {l, t}}};
  for (int i = 0; i < 4; ++i) {
    Image* fill = _outSideFills[i].Get();
    fill->SetAlpha(_opacity);
    if (kx::ui::RectTransform* rect = fill->Rect()) Place(rect, fromTo[i][0], fromTo[i][1], unitsPerWorld);
  }

  if (_fill && target) {
    kx::SceneObject* parent = target->Owner().Parent();
    // A fill left under another parent cannot sit behind the new target, so it is destroyed and
    // made afresh.
    if (_targetFill && _targetFill->Owner().Parent() != parent) {
      GetWorld().Destroy(&_targetFill->Owner());
      _targetFill.Reset(nullptr);
    }
    if (!_targetFill && parent) {
      Image* made = MakeFill(parent);
      if (made) {
        made->raycastTarget = false;
        auto* element = made->Owner().GetComponent<kx::ui::LayoutElement>();
        if (!element) element = made->Owner().AddComponent<kx::ui::LayoutElement>();
        element->ignoreLayout = true;
        _targetFill.Reset(made);
      }
    }
    if (Image* fill = _targetFill.Get()) {
      fill->Owner().SetActive(true);
      fill->SetAlpha(_opacity);
      int ti = target->Owner().SiblingIndex();
      int fi = fill->Owner().SiblingIndex();
      // Keeps the fill directly before the target among its siblings. Taking out an earlier fill
      // moves the target down by one: fill 1 and target 4 need index 3, while fill 5 and target 2
      // need index 2.
      if (fi != ti - 1) fill->Owner().SetSiblingIndex(fi < ti ? ti - 1 : ti);
      kx::ui::RectTransform* rect = fill->Rect();
      // Copying the whole layout works because both share a parent, so equal anchors and offsets
      // give the same rectangle.
      rect->SetAnchors(target->AnchorMin(), target->AnchorMax());
      rect->SetPivot(target->Pivot());
      rect->SetAnchoredPosition(target->AnchoredPosition());
      rect->SetSizeDelta(target->SizeDelta());
      rect->SetScale(target->Scale());
      rect->SetRotation(target->Rotation());
    }
  } else if (_targetFill) {
    _targetFill->Owner().SetActive(false);
  }
}

void UIHighlightPanel::Show(bool animate, std::function<void()> completed) {
  UpdateFill();
  ShowHidable::Show(animate, std::move(completed));
  // Laid out only once active: place the fills again now that the panel has its size.
  UpdateFill();
}

void UIHighlightPanel::Hide(bool animate, std::function<void()> completed) {
  // This fill is no child of the panel and would stay visible if only the panel were hidden.
  if (_targetFill) GetWorld().Destroy(&_targetFill->Owner());
  _targetFill.Reset(nullptr);
  ShowHidable::Hide(animate, std::move(completed));
}

void UIHighlightPanel::OnLateFrame() {
  if (UpdateContinues && Showing()) UpdateFill();
}

void UIHighlightPanel::DumpState(nlohmann::json& state) const {
  state["showing"] = Showing();
  state["fill"] = _fill;
  state["opacity"] = _opacity;
  state["targetFill"] = static_cast<bool>(_targetFill) && _targetFill->Owner().ActiveSelf();
  nlohmann::json fills = nlohmann::json::array();
  for (const auto& f : _outSideFills) {
    if (!f || !f->Rect()) continue;
    kx::ui::Rect r = f->Rect()->WorldRect();
    fills.push_back({{"x", r.Center().x}, {"y", r.Center().y}, {"width", r.width}, {"height", r.height}, {"alpha", f->color.a}});
  }
  state["fills"] = fills;
  if (kx::ui::RectTransform* target = _target.Get()) {
    kx::ui::Rect rect = target->WorldRect();
    state["target"] = {{"name", target->Owner().Name()}, {"x", rect.Center().x}, {"y", rect.Center().y}, {"width", rect.width}, {"height", rect.height}};
  } else {
    state["target"] = nullptr;
  }
}
