// Icon capture: names that stay in their folder, and the game binary writing one transparent
// PNG per catalogue gun and per build item.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/render/texture.h"
#include "support/test_world.h"
#include "ui/workshop/icon_capture.h"

TEST(IconNames, StayInTheirFolder) {
  // A refused name yields no value; value_or turns that into a failed comparison instead of
  // reading an empty optional.
  EXPECT_EQ(IconFilePath("out", "icons/parts/barrel_standard").value_or(""), "out/icons/parts/barrel_standard.png");
  // A gun without an icon name of its own gets one built from its id; a name that is set wins over
  // the id.
  EXPECT_EQ(GunIconName("", "MagazineRifle"), "icons/guns/MagazineRifle");
  EXPECT_EQ(GunIconName("icons/guns/rifle", "MagazineRifle"), "icons/guns/rifle");
  // Each entry breaks the rule differently: empty, absolute, climbing out, an empty segment, a
  // trailing slash, a lone dot and a backslash. "a/../../x" enters one folder but leaves two, so
  // it ends above "out".
  for (const char* bad : {"", "/etc/passwd", "../x", "a/../../x", "a//b", "a/", ".", "a\\b"}) {
    std::string error;
    EXPECT_FALSE(IconFilePath("out", bad, &error).has_value()) << bad;
    EXPECT_FALSE(error.empty()) << bad;
  }
}

TEST(IconCapture, WritesATransparentIconPerGunAndItem) {
  kxtest::TempDir dir;
  // The capture runs as a separate process with software rendering. Its output goes to a log in
  // the same temporary folder, which the count below ignores because it looks only at .png files.
  std::string command = std::string("LIBGL_ALWAYS_SOFTWARE=1 ") + KALVEX_BINARY + " --capture-icons " + dir.path + " > " + dir.File("log.txt") + " 2>&1";
  int status = std::system(command.c_str());
  // The exit status means something only after a normal exit; a process ended by a signal becomes
  // -1 and fails the assertion below.
  int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  if (code == 3) GTEST_SKIP() << "no GL context here (run under Xvfb to capture icons)";
  ASSERT_EQ(code, 0) << command;
  struct Expect {
    const char* file;
  } icons[] = {{"icons/guns/MagazineRifle.png"}, {"icons/parts/barrel_standard.png"}, {"icons/parts/muzzle_suppressor.png"},
               {"icons/parts/magazine_30.png"}};
  int files = 0;
  for (auto& e : std::filesystem::recursive_directory_iterator(dir.path))
    if (e.path().extension() == ".png") ++files;
  // A lower bound, so adding parts to the catalogue does not break the test.
  EXPECT_GE(files, 22) << "the rifle and every part item";
  for (const auto& icon : icons) {
    std::string error;
    kx::Image image = kx::Image::Read(dir.File(icon.file), &error);
    // Must stop the test here, because reading alpha from an empty image would index outside its
    // pixels.
    ASSERT_FALSE(image.Empty()) << icon.file << ": " << error;
    EXPECT_EQ(image.width, image.height);
    // Rows of four-byte pixels with alpha last: in a 64-wide image, pixel (2, 1) has its alpha at
    // (64 + 2) x 4 + 3 = 267.
    auto alpha = [&](int x, int y) { return image.rgba[(static_cast<size_t>(y) * image.width + x) * 4 + 3]; };
    // Corners are outside any silhouette; the framed subject covers some pixels fully.
    EXPECT_EQ(alpha(0, 0), 0) << icon.file;
    EXPECT_EQ(alpha(image.width - 1, image.height - 1), 0) << icon.file;
    // Half-transparent edge pixels count as neither, so the two totals need not add up to the
    // image.
    int opaque = 0, clear = 0;
    for (int y = 0; y < image.height; ++y)
      for (int x = 0; x < image.width; ++x) {
        opaque += alpha(x, y) == 255;
        clear += alpha(x, y) == 0;
      }
    // Over a fiftieth must be solid and over a quarter empty: for 256 x 256 that is more than 1310
    // and more than 16384 pixels. A blank icon fails the first check, a filled background the
    // second.
    EXPECT_GT(opaque, image.width * image.height / 50) << icon.file;
    EXPECT_GT(clear, image.width * image.height / 4) << icon.file;
  }
}
