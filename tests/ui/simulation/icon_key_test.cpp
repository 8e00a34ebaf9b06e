// The workshop's icon key: "S" pictures the frame (the centre square, side = its height) into
// the data folder's "screenshots" folder under the gun's icon name; nothing is written without a
// host that reads frames back, without a data folder, or for a name that leaves the folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "app/game_manager.h"
#include "core/build_level_manager.h"
#include "engine/core/time.h"
#include "engine/input/input.h"
#include "engine/render/frame_capture.h"
#include "engine/render/renderers.h"
#include "engine/render/texture.h"
#include "engine/scene/world.h"
#include "support/test_world.h"
#include "ui/workshop/icon_creator.h"

namespace {

// Loads the workshop with the magazine rifle and lets it run for 30 frames. The tests then play
// the host: they mark the capture as served, press the key and deliver a frame themselves.
struct IconWorkshop {
  explicit IconWorkshop(const std::string& dataDir) : tw(dataDir) {
    // Shared state, so it has to be set before the scene loads and keeps its value after the
    // fixture is gone.
    GameManager::BuildLoadGunDetails.gunId = "MagazineRifle";
    tw->LoadScene("Build");
    tw.Step(1.0f / 32.0f, 30);
  }
  // One frame with the key down and one with it up, so that a second call counts as a new press
  // and not as a key still held.
  void PressS() {
    tw->GetInput().PressKey(kx::Key::S);
    tw.Step(1.0f / 32.0f);
    tw->GetInput().ReleaseKey(kx::Key::S);
    tw.Step(1.0f / 32.0f);
  }
  kx::FrameCapture& Capture() { return tw->System<kx::FrameCapture>(); }
  kxtest::TestWorld tw;
};

// 6 x 4 pixels, each with its own red value (x) and green value (y).
kx::Image Frame() {
  kx::Image f;
  f.width = 6;
  f.height = 4;
  f.rgba.resize(6 * 4 * 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x) {
      // Pixel (5, 3) starts at byte (3 x 6 + 5) x 4 = 92 and gets red 200 and green 180. The
      // largest values still fit a byte, so each pixel stays distinguishable.
      std::uint8_t* p = &f.rgba[(y * 6 + x) * 4];
      p[0] = static_cast<std::uint8_t>(x * 40);
      p[1] = static_cast<std::uint8_t>(y * 60);
      p[2] = 7;
      p[3] = 255;
    }
  return f;
}

// Uses the error-code forms of the iterator, so a folder that does not exist counts as zero
// instead of throwing.
int Pngs(const std::string& folder) {
  int n = 0;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(folder, ec); !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
    n += it->path().extension() == ".png";
  return n;
}

}  // namespace

TEST(IconKey, WritesTheCentreSquareUnderTheGunsIconName) {
  kxtest::TempDir dir;
  IconWorkshop s(dir.path);
  ASSERT_TRUE(Build::LevelManager::Instance()->Initialized());
  // Needed before the press: a capture that nobody serves takes no request, and nothing would be
  // pending.
  s.Capture().SetServed(true);
  s.PressS();
  ASSERT_TRUE(s.Capture().Pending());
  s.Capture().Deliver(Frame());
  std::string error;
  kx::Image icon = kx::Image::Read(dir.File("screenshots/icons/guns/MagazineRifle.png"), &error);
  ASSERT_FALSE(icon.Empty()) << error;
  // The square's side is the frame's height, 4, which leaves (6 - 4) / 2 = 1 column off each side.
  // Icon column x is therefore frame column x + 1, with reds from 40 to 160, while rows keep their
  // order.
  ASSERT_EQ(icon.width, 4);
  ASSERT_EQ(icon.height, 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) {
      EXPECT_EQ(icon.rgba[(y * 4 + x) * 4 + 0], (x + 1) * 40) << x << "," << y;
      EXPECT_EQ(icon.rgba[(y * 4 + x) * 4 + 1], y * 60) << x << "," << y;
    }
  s.PressS();
  s.Capture().Deliver(Frame());
  EXPECT_EQ(Pngs(dir.path), 1) << "a second press replaces the icon";
}

TEST(IconKey, WritesNothingWhenItCannot) {
  // Declared outside the block, so the folder outlives the workshop and can be counted after the
  // workshop has been torn down.
  kxtest::TempDir dir;
  {
    IconWorkshop s(dir.path);
    s.PressS();  // no host reads frames back (headless, browser)
    EXPECT_FALSE(s.Capture().Pending());
    IconCreator* creator = s.tw->FindObjectOfType<IconCreator>();
    ASSERT_NE(creator, nullptr);
    for (const char* bad : {"../../escape", "/tmp/abs", "a//b", ""}) {
      creator->IconName = bad;
      EXPECT_FALSE(creator->TakeScreenShot()) << bad;
      std::string error;
      // Called directly with a good frame, so the name alone causes the refusal. It returns an
      // empty path and must give a reason.
      EXPECT_TRUE(creator->WriteIcon(Frame(), bad, &error).empty()) << bad;
      EXPECT_FALSE(error.empty()) << bad;
    }
    s.Capture().SetServed(true);
    s.PressS();
    s.Capture().Deliver(kx::Image());  // the read-back failed
  }
  EXPECT_EQ(Pngs(dir.path), 0);
  // From the "screenshots" folder, "../../escape" would land beside the data folder, where the
  // count above does not look.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(dir.path).parent_path() / "escape.png"));

  IconWorkshop memoryOnly("");
  // Served is switched on so that the missing data folder is the only reason left for not asking
  // for a frame.
  memoryOnly.Capture().SetServed(true);
  memoryOnly.PressS();
  EXPECT_FALSE(memoryOnly.Capture().Pending()) << "no data folder, nothing asked";
}

TEST(IconKey, GivesTheShownObjectItsMaterialAndPatternTilingFirst) {
  kxtest::TempDir dir;
  IconWorkshop s(dir.path);
  s.Capture().SetServed(true);
  auto* shown = s.tw->CreateObject("Shown")->AddComponent<kx::MeshRenderer>();
  IconCreator* creator = s.tw->FindObjectOfType<IconCreator>();
  // The work is split: the creator holds the renderer to dress, while the key component found
  // below holds the material and the icon name.
  creator->_renderer.Reset(shown);
  IconCreate* key = s.tw->FindObjectOfType<IconCreate>();
  key->_material = "camo_polymer";
  key->_iconName = "icons/parts/camo_sample";
  s.PressS();
  // Checked before the frame is delivered: the object must already wear its material and tiling
  // when it is pictured.
  EXPECT_EQ(shown->material, "camo_polymer");
  EXPECT_EQ(shown->GetVector("_PatternTiling"), kx::Vec4(0.5f, 0.5f, 0.0f, 0.0f));
  s.Capture().Deliver(Frame());
  EXPECT_TRUE(std::filesystem::exists(dir.File("screenshots/icons/parts/camo_sample.png")));
}
