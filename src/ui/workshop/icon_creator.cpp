/*
 * Saves a square picture of the view as a PNG icon, in two steps. TakeScreenShot checks the folder
 * and the name and asks FrameCapture for a frame; the callback then hands that frame to WriteIcon,
 * which crops and writes it. IconCreate is the trigger: it dresses the shown renderer, settles the
 * name and calls the creator.
 */
#include "ui/workshop/icon_creator.h"

#include <cstring>
#include <nlohmann/json.hpp>

#include "core/build_level_manager.h"
#include "engine/camera/camera.h"
#include "engine/content/component_registry.h"
#include "engine/core/log.h"
#include "engine/input/input.h"
#include "engine/render/frame_capture.h"
#include "engine/render/renderers.h"
#include "engine/render/texture.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/world.h"
#include "ui/workshop/icon_capture.h"

namespace {
// Empty when the run keeps no data folder (nothing is written then).
std::string ScreenshotFolder(kx::World& world) {
  const std::string& data = world.DataDir();
  return data.empty() ? std::string() : data + "/screenshots";
}
}  // namespace

// True means that a frame was asked for, not that a file exists; a failure while writing is seen
// in the log alone.
bool IconCreator::TakeScreenShot() {
  std::string error;
  std::string name = IconName;
  if (ScreenshotFolder(GetWorld()).empty()) {
    kx::Log::Warning("Icon: this run has no data folder to write \"" + name + "\" into");
    return false;
  }
  if (!IconFilePath(ScreenshotFolder(GetWorld()), name, &error)) {
    kx::Log::Error("Icon: " + error);
    return false;
  }
  // The callback may run after this component is gone, so it holds a reference and does nothing
  // then. The name is copied, so a later change of IconName does not rename this picture.
  kx::Ref<IconCreator> self(this);
  bool asked = GetWorld().System<kx::FrameCapture>().Request(
      [self, name](const kx::Image& frame) {
        if (IconCreator* c = self.Get()) {
          std::string why;
          if (c->WriteIcon(frame, name, &why).empty()) kx::Log::Error("Icon: " + why);
        }
      },
      &error);
  if (!asked) kx::Log::Warning("Icon: cannot capture \"" + name + "\": " + error);
  else ++requests_;
  return asked;
}

std::string IconCreator::WriteIcon(const kx::Image& frame, const std::string& iconName, std::string* error) {
  // Checked here as well, because WriteIcon can be called directly with a frame.
  if (ScreenshotFolder(GetWorld()).empty()) {
    if (error) *error = "no data folder";
    return {};
  }
  auto path = IconFilePath(ScreenshotFolder(GetWorld()), iconName, error);
  if (!path) return {};
  // A frame narrower than it is high has no square of its full height, and x0 would be negative.
  if (frame.Empty() || frame.width < frame.height) {
    if (error) *error = "no frame to capture";
    return {};
  }
  int side = frame.height;
  // A 1920 x 1080 frame gives a side of 1080 and starts at column 420.
  int x0 = (frame.width - side) / 2;
  kx::Image square;
  square.width = square.height = side;
  square.rgba.resize(static_cast<std::size_t>(side) * side * 4);
  // Copied row by row, since a source row is frame.width pixels long and a square's row is `side`,
  // at 4 bytes a pixel.
  for (int y = 0; y < side; ++y)
    std::memcpy(&square.rgba[static_cast<std::size_t>(y) * side * 4],
                &frame.rgba[(static_cast<std::size_t>(y) * frame.width + x0) * 4], static_cast<std::size_t>(side) * 4);
  if (!square.WritePng(*path, error)) return {};
  kx::Log::Info("Icon written to " + *path);
  // Set after a successful write, so a failure keeps the last good path.
  lastWritten_ = *path;
  return *path;
}

void IconCreator::VisitFields(kx::FieldVisitor& v) {
  v("_renderer", _renderer);
  v("resWidth", resWidth);
  v("resHeight", resHeight);
  v("_camera", _camera);
  v("IconName", IconName);
}

void IconCreator::DumpState(nlohmann::json& state) const {
  state["requests"] = requests_;
  state["lastWritten"] = lastWritten_;
}

bool IconCreate::Capture() {
  IconCreator* creator = _screenShotTest.Get();
  if (!creator) {
    kx::Log::Warning("Icon: no IconCreator to capture with");
    return false;
  }
  // Without a material name the tiling is left alone too.
  if (kx::MeshRenderer* r = creator->Renderer(); r && !_material.empty()) {
    // The pattern's tiling is this shader's detail-texture scale.
    r->SetSharedMaterial(_material);
    r->SetVector("_PatternTiling", kx::Vec4(_textureScale, 0.0f, 0.0f));
  }
  std::string name = _iconName;
  if (name.empty()) {
    Build::LevelManager* level = Build::LevelManager::Instance();
    // The empty first argument makes GunIconName build the name from the id.
    name = level && !level->GunId().empty() ? GunIconName("", level->GunId()) : "icon";
  }
  creator->IconName = name;
  return creator->TakeScreenShot();
}

void IconCreate::OnFrame() {
  if (GetWorld().GetInput().GetKeyDown(kx::Key::S)) Capture();
}

void IconCreate::VisitFields(kx::FieldVisitor& v) {
  v("_screenShotTest", _screenShotTest);
  v("_material", _material);
  v("_textureScale", _textureScale);
  v("_iconName", _iconName);
}

KX_REGISTER_COMPONENT(IconCreator);
KX_REGISTER_COMPONENT(IconCreate);
