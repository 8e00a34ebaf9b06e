#pragma once
// The in-game icon tool: `IconCreator` (on a camera) pictures that camera's view as a square
// of its pixel height, without the user interface, into <data folder>/screenshots/<IconName>.png;
// `IconCreate` does so when the key "S" goes down, first giving the shown renderer its material
// and the pattern tiling `_textureScale`.
// Names that would leave the folder are refused; the file is replaced atomically.
#include <string>

#include "engine/content/fields.h"
#include "engine/core/maths.h"
#include "engine/core/object.h"
#include "engine/scene/component.h"

#include "engine/camera/camera.h"
#include "engine/render/renderers.h"

namespace kx {
class Image;
}  // namespace kx

class IconCreator : public kx::Component {
  KX_COMPONENT(IconCreator)
 public:
  kx::Ref<kx::MeshRenderer> _renderer;  // the object to show
  int resWidth = 256, resHeight = 256;  // kept for authored data; the side is the camera's height
  kx::Ref<kx::Camera> _camera;          // the camera on this object when empty
  std::string IconName;

  kx::MeshRenderer* Renderer() const { return _renderer.Get(); }
  // Asks for the next frame; false (logged) when the name is bad or nothing reads frames back.
  bool TakeScreenShot();
  // Writes the centre square of `frame` (side = its height) for `iconName`; the path or empty.
  std::string WriteIcon(const kx::Image& frame, const std::string& iconName, std::string* error = nullptr);
  const std::string& LastWritten() const { return lastWritten_; }

  void VisitFields(kx::FieldVisitor& v) override;
  void DumpState(nlohmann::json& state) const override;

 private:
  std::string lastWritten_;
  int requests_ = 0;
};

class IconCreate : public kx::Component {
  KX_COMPONENT(IconCreate)
 public:
  kx::Ref<IconCreator> _screenShotTest;
  std::string _material;  // named material given to the creator's renderer; none when empty
  kx::Vec2 _textureScale{0.5f, 0.5f};
  // Empty: the workshop gun's icon name ("icons/guns/" + its id).
  std::string _iconName;

  // What "S" does.
  bool Capture();

  void VisitFields(kx::FieldVisitor& v) override;

 protected:
  void OnFrame() override;
};
