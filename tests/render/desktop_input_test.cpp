// Window events as touches (no window needed), and the generated gun sounds.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/core/files.h"
#include "engine/input/input.h"

#ifdef KALVEX_HAS_WINDOW
#include "platform/desktop/desktop_input.h"
#include "platform/desktop/openal_audio.h"
#endif

namespace {

#ifdef KALVEX_HAS_WINDOW

using kx::Input;
using kx::TouchPhase;
using kx::Vec2;
using kx::platform::DesktopInput;

// Drives the adapter without a window. input is declared before desk because desk is built on it,
// so it must be constructed first and destroyed last.
struct Rig {
  Input input;
  DesktopInput desk{input};
  // A 640 x 360 window on a 2x framebuffer.
  Rig() { desk.SetSizes(640, 360, 1280, 720); }
  // Update runs before BeginFrame so that an event sent just before Frame already shows in the
  // queries made after it, which the tests below rely on.
  void Frame(float dt = 1.0f / 45.0f) {
    desk.Update(dt);
    input.BeginFrame(dt);
  }
};

TEST(DesktopInput, MouseIsFingerZeroInFramebufferPixelsFromTheBottom) {
  Rig r;
  EXPECT_EQ(r.input.ScreenWidth(), 1280);
  EXPECT_EQ(r.input.ScreenHeight(), 720);
  r.desk.CursorMoved(100, 50);
  r.Frame();
  EXPECT_EQ(r.input.TouchCount(), 0) << "hovering is not touching";
  // The last argument is the Ctrl state: false gives a single finger, while true with the left
  // button gives the two-finger pinch tested further down.
  r.desk.MouseButton(DesktopInput::Button::Left, true, false);
  r.Frame();
  ASSERT_EQ(r.input.TouchCount(), 1);
  EXPECT_EQ(r.input.GetTouch(0).fingerId, 0);
  EXPECT_EQ(r.input.GetTouch(0).phase, TouchPhase::Began);
  // Window points count from the top and framebuffer pixels from the bottom: x = 100 * 2 = 200, y
  // = (360 - 50) * 2 = 620.
  EXPECT_EQ(r.input.GetTouch(0).position, Vec2(200, 620));
  r.desk.CursorMoved(110, 40);
  r.Frame();
  ASSERT_EQ(r.input.TouchCount(), 1);
  EXPECT_EQ(r.input.GetTouch(0).phase, TouchPhase::Moved);
  // The cursor went 10 points right and 10 up, so both deltas are +20 pixels; upward motion is
  // positive after the flip.
  EXPECT_EQ(r.input.GetTouch(0).deltaPosition, Vec2(20, 20));
  r.desk.MouseButton(DesktopInput::Button::Left, false, false);
  r.Frame();
  ASSERT_EQ(r.input.TouchCount(), 1);
  EXPECT_EQ(r.input.GetTouch(0).phase, TouchPhase::Ended);
  // A lifted finger is still reported for one frame as Ended, so it takes a second frame for the
  // count to reach zero.
  r.Frame();
  EXPECT_EQ(r.input.TouchCount(), 0);
}

TEST(DesktopInput, WheelAndRightDragPinchWithTwoFingers) {
  Rig r;
  r.desk.CursorMoved(320, 180);  // the centre: (640, 360) in pixels
  r.desk.Scrolled(1.0);
  r.Frame();
  ASSERT_EQ(r.input.TouchCount(), 2);
  float spread = glm::distance(r.input.GetTouch(0).position, r.input.GetTouch(1).position);
  EXPECT_FLOAT_EQ(spread, DesktopInput::kWheelStartSpread * DesktopInput::kWheelStepFactor);
  // The pinch is centred on the cursor, so the fingers' midpoint stays at the pointer whatever
  // their spread.
  EXPECT_EQ(0.5f * (r.input.GetTouch(0).position + r.input.GetTouch(1).position), Vec2(640, 360));
  r.desk.Scrolled(-2.0);
  r.Frame();
  float closer = glm::distance(r.input.GetTouch(0).position, r.input.GetTouch(1).position);
  EXPECT_LT(closer, spread) << "scrolling down pinches in";
  // The fingers lift once the wheel rests.
  int frames = 0;
  // The cap of 40 frames, about 0.89 s at 45 frames per second, stops the loop from hanging if the
  // fingers stay down; the check after it then fails.
  while (r.input.TouchCount() > 0 && frames < 40) {
    r.Frame();
    ++frames;
  }
  EXPECT_EQ(r.input.TouchCount(), 0);
  // The release time times 45 gives it in frames. One frame of slack is allowed, as the frame that
  // delivered the last scroll ran before counting began.
  EXPECT_GE(static_cast<float>(frames), DesktopInput::kWheelReleaseSeconds * 45.0f - 1.0f);

  // Right drag: finger 1 mirrors finger 0 around the press point, so dragging out spreads.
  r.desk.CursorMoved(320, 180);
  r.desk.MouseButton(DesktopInput::Button::Right, true, false);
  r.Frame();
  ASSERT_EQ(r.input.TouchCount(), 2);
  float before = glm::distance(r.input.GetTouch(0).position, r.input.GetTouch(1).position);
  r.desk.CursorMoved(360, 180);
  r.Frame();
  float after = glm::distance(r.input.GetTouch(0).position, r.input.GetTouch(1).position);
  // Only the change is compared, so the starting gap does not matter. 40 points are 80 pixels;
  // finger 0 moves +80 and finger 1 moves -80, widening the gap by 160.
  EXPECT_FLOAT_EQ(after - before, 2.0f * 80.0f);
  r.desk.MouseButton(DesktopInput::Button::Right, false, false);
  r.Frame();
  r.Frame();
  EXPECT_EQ(r.input.TouchCount(), 0);
  // Ctrl with the left button does the same.
  r.desk.MouseButton(DesktopInput::Button::Left, true, true);
  r.Frame();
  EXPECT_EQ(r.input.TouchCount(), 2);
  // Ends both fingers although no button release was sent; the two frames after it again cover
  // Ended and then gone.
  r.desk.CancelAll();
  r.Frame();
  r.Frame();
  EXPECT_EQ(r.input.TouchCount(), 0);
}

TEST(DesktopInput, KeysGiveBackTiltAndShake) {
  Rig r;
  r.desk.KeyChanged(kx::Key::Escape, true);
  r.Frame();
  EXPECT_TRUE(r.input.BackPressed());
  r.desk.KeyChanged(kx::Key::Escape, false);
  r.Frame();
  EXPECT_FALSE(r.input.BackPressed());
  EXPECT_EQ(r.input.Acceleration(), kx::Vec3(0, 0, -1));
  r.desk.KeyChanged(kx::Key::Left, true);
  r.desk.KeyChanged(kx::Key::Up, true);
  r.Frame();
  // Each held arrow adds half a g on its own axis, and the two combine while z keeps its resting
  // -1.
  EXPECT_EQ(r.input.Acceleration(), kx::Vec3(-0.5f, 0.5f, -1));
  r.desk.KeyChanged(kx::Key::Left, false);
  r.desk.KeyChanged(kx::Key::Up, false);
  // Shaking swings the acceleration by more than the shake threshold (1.2 g) every frame.
  r.desk.KeyChanged(kx::Key::Q, true);
  // Two successive frames are sampled because a shake shows in the change between frames, not in a
  // single reading.
  r.Frame();
  kx::Vec3 a = r.input.Acceleration();
  r.Frame();
  kx::Vec3 b = r.input.Acceleration();
  EXPECT_GT(glm::length(a - b), 1.2f);
  r.desk.KeyChanged(kx::Key::Q, false);
  r.Frame();
  EXPECT_EQ(r.input.Acceleration(), kx::Vec3(0, 0, -1));
}

TEST(GunSounds, EveryClipIsAShortMonoWav) {
  const char* names[] = {"shot", "suppressed_shot", "trigger_click", "bolt_back", "bolt_forward", "mag_out", "mag_in", "selector_click", "case_bounce"};
  for (const char* name : names) {
    std::string path = std::string(KALVEX_CONTENT_DIR) + "/sounds/" + name + ".wav";
    auto bytes = kx::files::ReadText(path);
    ASSERT_TRUE(bytes) << path;
    std::string error;
    kx::platform::WavData wav = kx::platform::ParseWav(*bytes, &error);
    // ParseWav signals failure with zero channels, so this check also catches a clip that did not
    // parse and prints the reason.
    ASSERT_EQ(wav.channels, 1) << name << ": " << error;
    EXPECT_EQ(wav.sampleRate, 22050) << name;
    EXPECT_GT(wav.Seconds(), 0.03f) << name;
    EXPECT_LT(wav.Seconds(), 1.0f) << name;
    int peak = 0;
    // The absolute value lets a clip count as loud even when its largest swing is negative.
    for (auto s : wav.samples) peak = std::max(peak, std::abs(static_cast<int>(s)));
    EXPECT_GT(peak, 20000) << name << " is audible";
  }
  // Damaged files are refused with a reason, not read past their end.
  std::string error;
  EXPECT_EQ(kx::platform::ParseWav("RIFF\x10\0\0\0WAVEfmt ", &error).channels, 0);
  EXPECT_FALSE(error.empty());
  // Dereferenced below without a check: the loop above has already read this clip, and its
  // ASSERT_TRUE would have ended the test.
  auto shot = kx::files::ReadText(std::string(KALVEX_CONTENT_DIR) + "/sounds/shot.wav");
  std::string truncated = shot->substr(0, shot->size() / 2);
  kx::platform::WavData half = kx::platform::ParseWav(truncated, &error);
  // Cutting the clip in half leaves its header whole, so it is still accepted, only with fewer
  // samples.
  EXPECT_EQ(half.channels, 1);
  EXPECT_LT(half.samples.size(), kx::platform::ParseWav(*shot).samples.size());
}

#endif

}  // namespace
