#pragma once
// The workshop's zoom toggle: eases the main camera between the size the workshop gave it
// and a closer view, in real time. The normal size and position are taken at each zoom-in, so
// un-zooming returns to what was computed for this screen and banner.
#include <string>
#include <vector>

#include "engine/content/fields.h"
#include "engine/core/maths.h"
#include "engine/core/object.h"
#include "engine/scene/component.h"

namespace kx {
class Camera;
namespace ui {
class Button;
class Image;
class Text;
}  // namespace ui
}  // namespace kx

class CameraZoom : public kx::Component {
  KX_COMPONENT(CameraZoom)
 public:
  static CameraZoom* Instance() { return instance_.Get(); }
  static constexpr float kClickBlockSeconds = 0.25f;

  float zoomValue = 1.5f;
  float duration = 0.25f;
  // The zoomed camera position (x, y; the depth stays).
  kx::Vec2 endPos{0.0f};
  kx::Ref<kx::ui::Image> zoomImage;
  // [0] not zoomed, [1] zoomed.
  std::vector<std::string> zoomSprites;
  kx::Ref<kx::ui::Text> text;
  kx::Ref<kx::ui::Button> buttonZoom;

  bool IsZoomed() const { return isZoomed_; }
  bool Moving() const { return moving_; }
  float NormalSize() const { return normalSize_; }
  float ZoomedSize() const { return normalSize_ - zoomValue; }
  kx::Camera* MainCamera();

  // One click of the zoom button; ignored while clicks are blocked.
  void OnClickZoom();
  // Eases from (curPos, startZoom) to (newPos, endZoom) at 2 per second, then counts as not zoomed.
  void SetZoom(kx::Vec3 newPos, kx::Vec3 curPos, float startZoom, float endZoom);
  // Back to the normal position and size.
  void BackToNormal();
  // The workshop computed a new normal size (start-up, a banner change): a camera at rest takes
  // it, a zoomed one keeps zoomValue closer than it, a moving one ends there.
  void SetNormalSize(float size);

  void VisitFields(kx::FieldVisitor& v) override;
  void DumpState(nlohmann::json& state) const override;

 protected:
  void OnCreate() override { instance_.Reset(this); }
  void OnEnable() override;
  void OnDisable() override;
  void OnFrame() override;

 private:
  struct Motion {
    kx::Vec3 fromPos{0.0f}, toPos{0.0f};
    float fromSize = 0.0f, toSize = 0.0f;
    float rate = 0.0f;  // progress per real second
    float progress = 0.0f;
    bool zoomedAtEnd = false;
  };
  void Start(const Motion& motion);
  void ShowIcon();

  static inline kx::Ref<CameraZoom> instance_;
  bool isZoomed_ = false;
  bool moving_ = false;
  bool captured_ = false;
  bool placed_ = false;  // the last motion was a SetZoom to somewhere other than the normal view
  float normalSize_ = 0.0f;
  kx::Vec3 startPos_{0.0f};
  float blockedFor_ = 0.0f;
  Motion motion_;
};
