/*
 * Draws a statistic as two bars on one track, plus a signed number. Values enter through
 * SetCurrentProgress, which clamps and stores them before Draw turns them into widths. Draw also
 * runs on late frames, so the bars follow a track that changes size.
 */
#include "ui/workshop/slider_with_difference.h"

#include <algorithm>
#include <cmath>

#include "engine/content/component_registry.h"
#include "engine/core/log.h"
#include "engine/scene/scene_object.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"

KX_REGISTER_COMPONENT(SliderWithDifference);

void SliderWithDifference::VisitFields(kx::FieldVisitor& v) {
  v("_mainValImg", _mainValImg);
  v("_differenceValImg", _differenceValImg);
  v("_differenceTxt", _differenceTxt);
  v("_backgroundTransform", _backgroundTransform);
  v("_incrementColor", _incrementColor);
  v("_decrementColor", _decrementColor);
}

SliderWithDifference::Progress SliderWithDifference::Clamped(Progress p, float m) {
  if (!std::isfinite(p.value)) p.value = 0.0f;
  if (!std::isfinite(p.difference)) p.difference = 0.0f;
  // The value is clamped first because the change's limits depend on it. With a maximum of 100,
  // value 120 and change 10 become 100 and 0; value 30 and change -50 become 30 and -30.
  p.value = std::clamp(p.value, 0.0f, m);
  p.difference = std::clamp(p.difference, -p.value, m - p.value);
  return p;
}

std::string SliderWithDifference::DifferenceText(float difference) {
  // For example, 2.5 gives "+2" and 3.5 gives "+4", while -0.4 rounds to negative zero and returns
  // "0" below.
  float r = std::nearbyint(difference);  // default rounding: halves to even
  if (r == 0.0f) return "0";
  int n = static_cast<int>(r);
  return (n > 0 ? "+" : "") + std::to_string(n);
}

void SliderWithDifference::SetMaxValue(float maxValue) {
  // Written as a negated comparison so that NaN is refused too; Draw divides by this maximum.
  if (!(maxValue > 0.0f)) {
    kx::Log::Error("Something Wrong: a statistic bar needs a maximum above 0");
    return;
  }
  _maxValue = maxValue;
  SetCurrentProgress(_currentProgress);
}

void SliderWithDifference::SetCurrentProgress(Progress p) {
  _currentProgress = Clamped(p, _maxValue);
  Draw();
}

void SliderWithDifference::Draw() {
  const Progress& p = _currentProgress;
  kx::ui::RectTransform* track = _backgroundTransform.Get();
  float trackWidth = track ? track->Size().x : 0.0f;
  // A change that rounds to 0, such as 0.4, hides both the number and the coloured bar.
  bool changed = DifferenceText(p.difference) != "0";
  kx::Color colour = p.difference > 0.0f ? _incrementColor : _decrementColor;
  if (kx::ui::Text* t = _differenceTxt.Get()) {
    t->Owner().SetActive(changed);
    t->SetText(DifferenceText(p.difference));
    t->color = colour;
  }
  float mainWidth = p.value * trackWidth / _maxValue;
  float diffWidth = trackWidth * std::fabs(p.difference / _maxValue);
  if (kx::ui::Image* main = _mainValImg.Get())
    if (auto* rt = main->Owner().GetComponent<kx::ui::RectTransform>()) {
      rt->SetAnchors({0.0f, 0.0f}, {0.0f, 1.0f});
      rt->SetPivot({0.0f, 0.5f});
      rt->SetAnchoredPosition({0.0f, 0.0f});
      rt->SetSizeDelta({mainWidth, 0.0f});
    }
  if (kx::ui::Image* diff = _differenceValImg.Get()) {
    diff->Owner().SetActive(changed);
    diff->color = colour;
    if (auto* rt = diff->Owner().GetComponent<kx::ui::RectTransform>()) {
      rt->SetAnchors({0.0f, 0.0f}, {0.0f, 1.0f});
      rt->SetPivot({0.0f, 0.5f});
      // With a track of 200, a maximum of 100 and value 60, the main bar is 120 wide. A change of
      // +15 spans 120 to 150, and -15 spans 90 to 120.
      rt->SetAnchoredPosition({p.difference > 0.0f ? mainWidth : mainWidth - diffWidth, 0.0f});
      rt->SetSizeDelta({diffWidth, 0.0f});
    }
  }
}
