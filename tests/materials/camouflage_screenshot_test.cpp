// The game binary renders the rifle's painted receiver: two camouflages differ only where the
// paint is, and twice the tiling repeats the pattern twice as often (counted from the pixels).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "gun/workshop_fixture.h"
#include "render/render_support.h"

namespace {

#ifdef KALVEX_HAS_WINDOW

constexpr int kW = 640, kH = 360;
namespace fs = std::filesystem;

// A content folder that is the game's, with the workshop scene opening the explorer on the
// painted finish with this pattern and tiling.
std::string ContentWith(const kxtest::TempDir& dir, const std::string& name, int pattern, float tiling) {
  const fs::path root = fs::path(dir.path) / name;
  fs::create_directories(root / "scenes");
  for (const auto& entry : fs::directory_iterator(KALVEX_CONTENT_DIR))
    if (entry.path().filename() != "scenes") fs::create_directory_symlink(entry.path(), root / entry.path().filename());
  for (const auto& entry : fs::directory_iterator(fs::path(KALVEX_CONTENT_DIR) / "scenes"))
    if (entry.path().filename() != "Build.json") fs::create_symlink(entry.path(), root / "scenes" / entry.path().filename());
  nlohmann::json scene;
  std::ifstream(fs::path(KALVEX_CONTENT_DIR) / "scenes" / "Build.json") >> scene;
  scene["objects"].push_back({{"name", "ExplorerHook"},
                              {"components", {{{"type", "MaterialExplorer::OpenExplorerHook"}, {"pattern", pattern}, {"tiling", tiling}}}}});
  std::ofstream(root / "scenes" / "Build.json") << scene.dump();
  return root.string();
}

kx::Image Shot(const kxtest::TempDir& dir, const std::string& name, int pattern, float tiling) {
  const std::string content = ContentWith(dir, name, pattern, tiling);
  const std::string png = dir.File(name + ".png");
  std::string command = std::string("LIBGL_ALWAYS_SOFTWARE=1 \"") + KALVEX_BINARY + "\" --scene Build --frames 20 --screen 640x360 --mute" +
                        " --content-dir \"" + content + "\" --data-dir \"" + dir.File(name + "-data") + "\" --screenshot \"" + png +
                        "\" >/dev/null 2>&1";
  EXPECT_EQ(std::system(command.c_str()), 0);
  std::string error;
  kx::Image image = kx::Image::Read(png, &error);
  EXPECT_EQ(image.width, kW) << error;
  return image;
}

float Luma(kx::Color c) { return 0.3f * c.r + 0.59f * c.g + 0.11f * c.b; }

// Light/dark changes along the row between x0 and x1 around the row's mean.
int Transitions(const kx::Image& img, int y, int x0, int x1) {
  float mean = 0.0f;
  for (int x = x0; x <= x1; ++x) mean += Luma(img.Pixel(x, y));
  mean /= static_cast<float>(x1 - x0 + 1);
  int count = 0;
  bool light = Luma(img.Pixel(x0, y)) > mean;
  for (int x = x0 + 1; x <= x1; ++x) {
    const bool now = Luma(img.Pixel(x, y)) > mean;
    count += now != light;
    light = now;
  }
  return count;
}

TEST(CamouflageScreenshot, TwoPatternsDifferOnlyOnThePaintAndTilingRepeatsThePattern) {
  KX_REQUIRE_DISPLAY();
  float receiverX = 0.0f, receiverWidth = 0.0f;
  {
    guntest::Workshop w;
    ASSERT_NE(w.Gun(), nullptr);
    kx::SceneObject* receiver = w.Gun()->Owner().Find("Pivot/Recoil/Body/Receiver");
    ASSERT_NE(receiver, nullptr);
    receiverX = w.Screen(receiver->GetTransform().Position()).x / 3.0f;
    receiverWidth = w.PixelsOf({3.2f, 0.0f}).x / 3.0f;  // the receiver's outline spans about 3.2 units
  }
  kxtest::TempDir dir;
  const kx::Image woodland = Shot(dir, "woodland", 0, 0.5f);
  const kx::Image desert = Shot(dir, "desert", 1, 0.5f);
  const kx::Image coarseShot = Shot(dir, "coarse", 0, 0.25f);
  ASSERT_EQ(desert.width, kW);
  ASSERT_EQ(coarseShot.width, kW);

  // Left of the explorer card: the differences are the receiver's paint.
  kx::Image gunArea = woodland, desertArea = desert;
  for (int y = 0; y < kH; ++y)
    for (int x = static_cast<int>(kW * 0.7f); x < kW; ++x) gunArea.SetPixel(x, y, desert.Pixel(x, y));
  kxtest::PixelBox painted = kxtest::DifferentPixels(gunArea, desertArea, 0.08f);
  ASSERT_FALSE(painted.Empty());
  EXPECT_GT(painted.count, 300);
  EXPECT_LE(painted.x0, receiverX);
  EXPECT_GE(painted.x1, receiverX);
  EXPECT_LT(painted.x1 - painted.x0, receiverWidth * 1.3f) << "only the painted part changes";

  // Twice the tiling (0.25 to 0.5): about twice as many light/dark changes across the paint.
  int coarse = 0, dense = 0;
  const int x0 = painted.x0 + 4, x1 = painted.x1 - 4;
  for (int y = painted.y0 + (painted.y1 - painted.y0) / 4; y <= painted.y1 - (painted.y1 - painted.y0) / 4; y += 2) {
    coarse += Transitions(coarseShot, y, x0, x1);
    dense += Transitions(woodland, y, x0, x1);
  }
  ASSERT_GT(coarse, 0);
  const float ratio = static_cast<float>(dense) / static_cast<float>(coarse);
  EXPECT_GT(ratio, 1.4f) << coarse << " vs " << dense;
  EXPECT_LT(ratio, 3.0f) << coarse << " vs " << dense;
}

#endif

}  // namespace
