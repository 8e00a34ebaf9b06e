#pragma once
// One statistic bar: the value bar along a track, and the change drawn as a coloured extension
// (increase) or cut-back (decrease) with a signed number. The value is kept within 0…max and
// the change within −value…max − value.
#include <string>

#include "engine/content/fields.h"
#include "engine/core/maths.h"
#include "engine/core/object.h"
#include "engine/scene/component.h"

namespace kx::ui {
class Image;
class Text;
class RectTransform;
}  // namespace kx::ui

class SliderWithDifference : public kx::Component {
  KX_COMPONENT(SliderWithDifference)
 public:
  struct Progress {
    float value = 0.0f;
    float difference = 0.0f;
    bool operator==(const Progress&) const = default;
  };

  kx::Ref<kx::ui::Image> _mainValImg;
  kx::Ref<kx::ui::Image> _differenceValImg;
  kx::Ref<kx::ui::Text> _differenceTxt;
  kx::Ref<kx::ui::RectTransform> _backgroundTransform;
  kx::Color _incrementColor{0.0f, 1.0f, 0.0f, 1.0f};
  kx::Color _decrementColor{1.0f, 0.0f, 0.0f, 1.0f};

  // The progress kept within range (what CurrentProgress stores).
  static Progress Clamped(Progress p, float maxValue);
  // "+3", "-10", "0" (never "-0"); halves round to the even integer.
  static std::string DifferenceText(float difference);

  float MaxValue() const { return _maxValue; }
  // A maximum ≤ 0 (or NaN) is refused and logged. Stored first, then the progress re-applied.
  void SetMaxValue(float maxValue);
  const Progress& CurrentProgress() const { return _currentProgress; }
  void SetCurrentProgress(Progress p);

  void VisitFields(kx::FieldVisitor& v) override;

 protected:
  void OnLateFrame() override { Draw(); }

 private:
  void Draw();
  float _maxValue = 1.0f;
  Progress _currentProgress;
};
