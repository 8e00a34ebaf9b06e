#pragma once
// Canvases (the roots UI is laid out and drawn in), canvas groups and masks.
#include "engine/content/fields.h"
#include "engine/core/maths.h"
#include "engine/scene/component.h"

namespace kx::ui {

// Sort orders of the shared screens, lowest drawn first: scene UI < spotlight and hand <
// pop-up < consent dialog < loading panel < advertisement cover.
namespace sort_order {
inline constexpr int kSceneUi = 0;
inline constexpr int kTutorialOverlay = 100;
inline constexpr int kPopUp = 200;
inline constexpr int kConsentDialog = 300;
inline constexpr int kLoading = 400;
inline constexpr int kAdsCover = 500;
}  // namespace sort_order

enum class RenderMode { ScreenSpaceOverlay = 0, ScreenSpaceCamera = 1, WorldSpace = 2 };
KX_ENUM_RANGE(RenderMode, ScreenSpaceOverlay, WorldSpace);
enum class ScaleMode { ConstantPixelSize = 0, ScaleWithScreenSize = 1 };
KX_ENUM_RANGE(ScaleMode, ConstantPixelSize, ScaleWithScreenSize);

// A root canvas covers the screen and scales its content from a reference resolution. A
// canvas below another one with overrideSorting draws in its own sort order. Canvases draw in
// sort order; equal orders keep the order in which they are found in the hierarchy.
// Screen-space camera canvases are laid out and hit like overlay ones (the UI draws after
// the 3D scene). World-space canvases are laid out in their own units and drawn by the 3D
// camera; they take no pointer events.
class Canvas : public Component {
  KX_COMPONENT_NAMED(Canvas, "Canvas")

 public:
  RenderMode renderMode = RenderMode::ScreenSpaceOverlay;
  int sortOrder = 0;
  bool overrideSorting = false;
  ScaleMode scaleMode = ScaleMode::ScaleWithScreenSize;
  Vec2 referenceResolution{1920.0f, 1080.0f};
  // 0 matches the width, 1 the height, between them a logarithmic blend.
  float matchWidthOrHeight = 0.5f;
  float constantScaleFactor = 1.0f;
  // Whether its graphics take pointer events.
  bool raycasts = true;

  bool IsRootCanvas() const;
  // Pixels per canvas unit, from the screen size.
  float ScaleFactor() const;
  int EffectiveSortOrder() const;

  void VisitFields(FieldVisitor& v) override;

 protected:
  void OnEnable() override;
  void OnDisable() override;
};

// Alpha, interactivity and hit-testing for everything below it.
class CanvasGroup : public Component {
  KX_COMPONENT_NAMED(CanvasGroup, "CanvasGroup")

 public:
  float alpha = 1.0f;
  bool interactable = true;
  bool blocksRaycasts = true;
  bool ignoreParentGroups = false;

  void VisitFields(FieldVisitor& v) override;
};

// Clips the drawing and the hit-testing of its descendants to its own rectangle.
class Mask : public Component {
  KX_COMPONENT_NAMED(Mask, "Mask")

 public:
  bool showMaskGraphic = true;
  void VisitFields(FieldVisitor& v) override;
};

}  // namespace kx::ui
