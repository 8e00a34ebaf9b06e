#include "main/icon_capture.h"

#include <algorithm>
#include <filesystem>
#include <vector>

#include "builder/part_builder_kinds.h"
#include "engine/camera/camera.h"
#include "engine/content/content_store.h"
#include "engine/core/files.h"
#include "engine/core/log.h"
#include "engine/render/renderers.h"
#include "engine/render/texture.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/world.h"
#include "gun/gun.h"
#include "storage/guns_scriptable.h"
#include "ui/workshop/icon_capture.h"

#ifdef KALVEX_HAS_WINDOW
#include "platform/desktop/desktop_app.h"
#endif

namespace {

// Drawn at this side and written at half of it, each pixel the mean of four: tiles and
// cards show icons at about 150 px (the menu's placeholder, larger, only until its preview
// is ready), and the icons are a good part of the browser's download.
constexpr int kIconSide = 256;
constexpr float kMargin = 0.08f;  // of the side, around the silhouette
// Game time a subject runs before its picture (its set-up routines), at the game's frame rate.
constexpr float kSettleStep = 1.0f / 45.0f;
constexpr int kSettleFrames = 10;

struct Subject {
  std::string templateName;
  std::string iconName;
};

// Half the side, each pixel the alpha-weighted mean of four (edges stay clean).
kx::Image HalfSize(const kx::Image& in) {
  kx::Image out;
  out.width = in.width / 2;
  out.height = in.height / 2;
  out.rgba.assign(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height) * 4, 0);
  for (int y = 0; y < out.height; ++y)
    for (int x = 0; x < out.width; ++x) {
      int sum[3] = {0, 0, 0}, alpha = 0;
      for (int k = 0; k < 4; ++k) {
        std::size_t i = (static_cast<std::size_t>(2 * y + k / 2) * static_cast<std::size_t>(in.width) + static_cast<std::size_t>(2 * x + k % 2)) * 4;
        for (int c = 0; c < 3; ++c) sum[c] += in.rgba[i + c] * in.rgba[i + 3];
        alpha += in.rgba[i + 3];
      }
      std::size_t o = (static_cast<std::size_t>(y) * static_cast<std::size_t>(out.width) + static_cast<std::size_t>(x)) * 4;
      for (int c = 0; c < 3; ++c) out.rgba[o + c] = static_cast<std::uint8_t>(alpha ? sum[c] / alpha : 0);
      out.rgba[o + 3] = static_cast<std::uint8_t>((alpha + 2) / 4);
    }
  return out;
}

// Colours to 6 bits a channel (alpha kept): the grain's finest noise is what compresses
// worst, and icons do not show it.
void DropLowBits(kx::Image& image) {
  for (std::size_t i = 0; i + 3 < image.rgba.size(); i += 4)
    for (std::size_t c = 0; c < 3; ++c) {
      std::uint8_t v = image.rgba[i + c] & 0xFC;
      image.rgba[i + c] = static_cast<std::uint8_t>(v | (v >> 6));
    }
}

// Every catalogue gun and every part template carrying a build item.
std::vector<Subject> Subjects(kx::World& world) {
  std::vector<Subject> out;
  for (const GunDetails& gun : GunsScriptable::Load(world)) out.push_back({gun.gunTemplateName, GunIconName(gun.Icon(), gun.Id())});
  std::error_code ec;
  std::filesystem::path parts = world.Content().PathOf("templates/parts");
  std::vector<std::filesystem::path> files;
  for (auto it = std::filesystem::recursive_directory_iterator(parts, ec); !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
    if (it->is_regular_file() && it->path().extension() == ".json") files.push_back(it->path());
  std::sort(files.begin(), files.end());
  for (const auto& f : files) {
    std::string name = "parts/" + std::filesystem::relative(f, parts).replace_extension("").generic_string();
    kx::SceneObject* t = world.Content().Template(name);
    auto* item = t ? t->GetComponent<BuildItemGoType>() : nullptr;
    if (item) out.push_back({name, item->Icon()});
  }
  return out;
}

#ifdef KALVEX_HAS_WINDOW
// The GL target keeps no alpha: the subject drawn over black and over white gives it, since
// only the background differs between the two (alpha = 1 - (white - black)).
bool RenderMatted(kx::platform::OffscreenRenderer& offscreen, kx::Camera& camera, kx::Image& out) {
  kx::Image overBlack, overWhite;
  camera.clearColor = kx::Color(0, 0, 0, 1);
  if (!offscreen.Render(overBlack)) return false;
  camera.clearColor = kx::Color(1, 1, 1, 1);
  if (!offscreen.Render(overWhite) || overWhite.rgba.size() != overBlack.rgba.size()) return false;
  out = overBlack;
  for (std::size_t i = 0; i + 3 < out.rgba.size(); i += 4) {
    int spread = 0;
    for (int c = 0; c < 3; ++c) spread = std::max(spread, overWhite.rgba[i + c] - overBlack.rgba[i + c]);
    int alpha = std::clamp(255 - spread, 0, 255);
    for (int c = 0; c < 3; ++c) out.rgba[i + c] = alpha ? static_cast<std::uint8_t>(std::min(255, overBlack.rgba[i + c] * 255 / alpha)) : 0;
    out.rgba[i + 3] = static_cast<std::uint8_t>(alpha);
  }
  return true;
}
#endif

}  // namespace

int RunIconCapture(kx::World& world, const LaunchOptions& options) {
#ifdef KALVEX_HAS_WINDOW
  std::string error;
  auto offscreen = kx::platform::OffscreenRenderer::Create(world, kIconSide, kIconSide, &error);
  if (!offscreen) {
    kx::Log::Error("Cannot capture icons: " + error);
    return kIconCaptureNoGl;
  }
  offscreen->ApplyScreenSize();
  // A lit studio with nothing behind the subject.
  kx::SceneObject* cameraObject = world.CreateObject("IconCamera");
  cameraObject->GetTransform().SetLocalPosition(kx::Vec3(0, 0, -20));
  auto* camera = cameraObject->AddComponent<kx::Camera>();
  camera->orthographic = true;
  camera->tag = "MainCamera";
  camera->farClipPlane = 100.0f;
  kx::SceneObject* light = world.CreateObject("IconLight");
  light->GetTransform().SetLocalRotation(kx::maths::Euler(kx::Vec3(32, 28, 0)));
  light->AddComponent<kx::DirectionalLight>();

  int failed = 0, written = 0;
  for (const Subject& s : Subjects(world)) {
    auto path = IconFilePath(options.captureIconsDir, s.iconName, &error);
    kx::SceneObject* original = world.Content().Template(s.templateName);
    if (!path || !original) {
      kx::Log::Error(s.templateName + ": " + (path ? "template cannot be loaded" : error));
      ++failed;
      continue;
    }
    kx::SceneObject* subject = world.Instantiate(*original);
    // Guns are pictured as the menu previews them: set up and loaded (a launcher with its
    // rocket, a grenade with its body).
    for (Gun* gun : subject->GetComponentsInChildren<Gun>(true)) {
      gun->SetPreviewMode(true);
      gun->Init();
    }
    for (int frame = 0; frame < kSettleFrames; ++frame) world.Step(kSettleStep);
    // A wide first look finds the silhouette; the second frames it.
    camera->orthographicSize = 8.0f;
    cameraObject->GetTransform().SetLocalPosition(kx::Vec3(0, 0, -20));
    world.Step(0.0f);
    kx::Image image;
    int lo[2] = {kIconSide, kIconSide}, hi[2] = {-1, -1};
    if (RenderMatted(*offscreen, *camera, image)) {
      for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
          if (image.rgba[(static_cast<size_t>(y) * image.width + x) * 4 + 3] > 8) {
            lo[0] = std::min(lo[0], x), lo[1] = std::min(lo[1], y);
            hi[0] = std::max(hi[0], x), hi[1] = std::max(hi[1], y);
          }
    }
    if (hi[0] < 0) {
      kx::Log::Error(s.templateName + ": nothing visible to capture");
      world.Destroy(subject);
      world.Step(0.0f);
      ++failed;
      continue;
    }
    float unitsPerPixel = 16.0f / kIconSide;
    float cx = ((lo[0] + hi[0] + 1) * 0.5f - kIconSide * 0.5f) * unitsPerPixel;
    float cy = (kIconSide * 0.5f - (lo[1] + hi[1] + 1) * 0.5f) * unitsPerPixel;
    float extent = std::max(hi[0] - lo[0] + 1, hi[1] - lo[1] + 1) * unitsPerPixel;
    camera->orthographicSize = extent * 0.5f / (1.0f - 2.0f * kMargin);
    cameraObject->GetTransform().SetLocalPosition(kx::Vec3(cx, cy, -20));
    world.Step(0.0f);
    bool ok = RenderMatted(*offscreen, *camera, image);
    if (ok) {
      image = HalfSize(image);
      DropLowBits(image);
    }
    ok = ok && kx::files::EnsureDirectory(std::filesystem::path(*path).parent_path().string()) && image.WritePng(*path, &error);
    if (ok) {
      ++written;
      kx::Log::Info("Icon written to " + *path);
    } else {
      kx::Log::Error(s.templateName + ": cannot write " + *path + " " + error);
      ++failed;
    }
    world.Destroy(subject);
    world.Step(0.0f);
  }
  kx::Log::Info(std::to_string(written) + " icons written, " + std::to_string(failed) + " failed");
  return failed ? 1 : 0;
#else
  (void)world;
  (void)options;
  kx::Log::Error("Cannot capture icons: this build has no GL");
  return kIconCaptureNoGl;
#endif
}
