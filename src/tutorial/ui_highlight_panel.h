#pragma once
// The spotlight: four translucent fills cover the screen around one UI element, optionally
// with a fill behind the element itself. The fills take touches (only the element stays
// reachable); the fill behind the element takes none and is left out of its parent's layout.
#include <vector>

#include "core/show_hidable.h"
#include "engine/core/object.h"

namespace kx::ui {
class Image;
class RectTransform;
}  // namespace kx::ui

class UIHighlightPanel : public ShowHidable {
  KX_COMPONENT(UIHighlightPanel)
 public:
  static constexpr float DEFAULT_OPACITY = 0.3f;

  kx::Ref<kx::ui::Image> _fillPanelTemplate;
  bool UpdateContinues = false;

  kx::ui::RectTransform* Target() const { return _target.Get(); }
  void SetTarget(kx::ui::RectTransform* target);
  float Opacity() const { return _opacity; }
  void SetOpacity(float value);
  bool Fill() const { return _fill; }
  void SetFill(bool value) { _fill = value; }
  kx::ui::RectTransform* RectTransform() const;
  const std::vector<kx::Ref<kx::ui::Image>>& OutSideFills() const { return _outSideFills; }
  kx::ui::Image* TargetFill() const { return _targetFill.Get(); }

  void Show(bool animate, std::function<void()> completed = {}) override;
  void Hide(bool animate, std::function<void()> completed = {}) override;
  void UpdateFill();

  void VisitFields(kx::FieldVisitor& v) override;
  void Validate(kx::ValidationReport& report) override;
  void DumpState(nlohmann::json& state) const override;

 protected:
  void OnLateFrame() override;

 private:
  kx::ui::Image* MakeFill(kx::SceneObject* parent);
  std::vector<kx::Ref<kx::ui::Image>> _outSideFills;
  kx::Ref<kx::ui::Image> _targetFill;
  kx::Ref<kx::ui::RectTransform> _target;
  float _opacity = DEFAULT_OPACITY;
  bool _fill = true;
};
