#pragma once
// One tile of the gun selection list: the gun's name, its placeholder icon until the live
// preview exists, the lock overlay, and the preview itself. The preview gun is a scene root of
// its own (the 3D scene draws below the UI), kept on the tile's screen rectangle every frame
// and destroyed with the tile. A tap on the tile raises Clicked; a swipe does not.
#include <string>

#include "engine/core/event.h"
#include "engine/core/maths.h"
#include "engine/core/object.h"
#include "engine/scene/component.h"
#include "engine/ui/event_system.h"

namespace kx {
class Camera;
namespace ui {
class Button;
class Image;
class RectTransform;
class Text;
}  // namespace ui
}  // namespace kx
class Gun;
class IGunDetails;

class GunTileUI : public kx::Component, public kx::ui::IPointerClickHandler {
  KX_COMPONENT(GunTileUI)
 public:
  enum class BundleStatus { None = 0, Checking = 1, Downloading = 2, Failed = 3 };
  // Where a preview waits while it initialises, out of view.
  static constexpr float kParkingDistance = 100.0f;

  kx::Event<GunTileUI*, BundleStatus> BundleStatusChanged;
  kx::Event<GunTileUI*> Clicked;

  kx::Ref<kx::ui::Image> _spRenderer;
  kx::Ref<kx::ui::Text> _nameTxt;
  kx::Ref<kx::SceneObject> _lockGo;
  // The rectangle the preview fills (the tile's own when empty).
  kx::Ref<kx::ui::RectTransform> _previewArea;
  // Share of the preview area the gun may fill.
  kx::Vec2 _fill{0.9f, 0.8f};

  // The catalogue record; null when the gun is no longer in the catalogue.
  IGunDetails* GunDetails() const;
  const std::string& GunId() const { return gunId_; }
  void SetGunDetails(const IGunDetails* details);
  ::Gun* Gun() const;
  bool Locked() const { return locked; }
  bool Active() const;
  bool PreviewReady() const;

  // Makes the preview when there is none and the record has a template.
  void Refresh();
  void InstantiateAndSetGun(const kx::SceneObject& gunTemplate, float scale);
  void SetLocked(bool value);
  void OnBtnClick() { Clicked.Raise(this); }
  void OnPointerClick(const kx::ui::PointerEvent& e) override;

  // Puts the preview on the tile: `emphasis` scales it (1 for the centred tile), `yaw` turns it.
  void PlacePreview(kx::Camera& camera, float emphasis, float yaw);

  void VisitFields(kx::FieldVisitor& v) override;
  void DumpState(nlohmann::json& state) const override;

 protected:
  void OnFrame() override;
  void OnDestroy() override;

 private:
  void MeasurePreview();

  std::string gunId_;
  bool locked = false;
  float scale_ = 1.0f;
  BundleStatus _currentBundleStatus = BundleStatus::None;
  kx::Ref<kx::SceneObject> preview_;
  bool measured_ = false;
  kx::Vec3 boundsCentre_{0.0f};  // in the preview's own space at scale 1
  kx::Vec3 boundsSize_{1.0f};
};
KX_ENUM_RANGE(GunTileUI::BundleStatus, None, Failed);
