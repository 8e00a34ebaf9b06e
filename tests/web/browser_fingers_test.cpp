// Browser touches and mouse mapped to engine fingers.
#include <gtest/gtest.h>

#include "engine/input/input.h"
#include "platform/web/browser_fingers.h"

namespace {

// The fingers object turns browser events into calls on input, and Frame() starts the engine frame
// in which they become visible. Tests therefore send events first, call Frame(), and only then
// look at touches.
struct FingersFixture : ::testing::Test {
  kx::Input input;
  kx::web::BrowserFingers fingers;
  void SetUp() override {
    // A 640x360 CSS canvas drawn at twice the density.
    fingers.SetView(640.0f, 360.0f, 1280, 720);
    input.SetScreenSize(1280, 720);
  }
  // The pointer leads into the input's own touch list, so it is fetched again after every Frame().
  // Null means that no touch has this id.
  const kx::Touch* Finger(int id) {
    for (const kx::Touch& t : input.Touches())
      if (t.fingerId == id) return &t;
    return nullptr;
  }
  void Frame() { input.BeginFrame(1.0f / 45.0f); }
};

// The page counts y down from the top and the engine up from the bottom: x = 2 * cssX and y = 720
// - 2 * cssY, so (100, 50) becomes (200, 620).
TEST_F(FingersFixture, PositionsBecomeCanvasPixelsFromTheBottomLeft) {
  struct Case {
    float cssX, cssY, x, y;
  } cases[] = {{0, 0, 0, 720}, {640, 360, 1280, 0}, {100, 50, 200, 620}, {320.5f, 180, 641, 360}};
  for (const Case& c : cases) {
    kx::Vec2 p = fingers.ToScreen(c.cssX, c.cssY);
    EXPECT_EQ(p.x, c.x) << c.cssX << "," << c.cssY;
    EXPECT_EQ(p.y, c.y) << c.cssX << "," << c.cssY;
  }
}

TEST_F(FingersFixture, TouchesTakeTheLowestFreeFingerAndKeepItUntilLifted) {
  // Browser identifiers are arbitrary numbers; finger ids are handed out from 0 in order of
  // arrival, so 9001 becomes 0 and 17 becomes 1.
  fingers.TouchStart(9001, 10, 10, input);
  fingers.TouchStart(17, 20, 20, input);
  Frame();
  ASSERT_NE(Finger(0), nullptr);
  ASSERT_NE(Finger(1), nullptr);
  EXPECT_EQ(Finger(0)->position, kx::Vec2(20, 700));
  EXPECT_EQ(Finger(1)->phase, kx::TouchPhase::Began);

  fingers.TouchMove(17, 30, 20, input);
  fingers.TouchEnd(9001, 12, 10, input);
  Frame();
  EXPECT_EQ(Finger(0)->phase, kx::TouchPhase::Ended);
  // The lift carries its own position: CSS x 12 gives 24, although no move was sent before it.
  EXPECT_EQ(Finger(0)->position, kx::Vec2(24, 700));
  EXPECT_EQ(Finger(1)->phase, kx::TouchPhase::Moved);
  // Deltas are in canvas pixels too: 10 CSS pixels to the right are 20.
  EXPECT_EQ(Finger(1)->deltaPosition, kx::Vec2(20, 0));

  // The freed id goes to the next new touch; the held one keeps its id.
  fingers.TouchStart(5, 100, 100, input);
  Frame();
  ASSERT_NE(Finger(0), nullptr);
  EXPECT_EQ(Finger(0)->phase, kx::TouchPhase::Began);
  EXPECT_EQ(Finger(0)->position, kx::Vec2(200, 520));
  EXPECT_EQ(Finger(1)->phase, kx::TouchPhase::Stationary);
  EXPECT_EQ(fingers.FingersDown(), 2);

  // Unknown identifiers and repeated starts change nothing.
  fingers.TouchMove(404, 1, 1, input);
  fingers.TouchEnd(404, 1, 1, input);
  // Identifier 5 is already down, so this start neither moves finger 0 nor takes a further id.
  fingers.TouchStart(5, 300, 300, input);
  Frame();
  EXPECT_EQ(Finger(0)->position, kx::Vec2(200, 520));
  EXPECT_EQ(input.TouchCount(), 2);

  fingers.TouchCancel(17, input);
  Frame();
  EXPECT_EQ(Finger(1)->phase, kx::TouchPhase::Canceled);
}

TEST_F(FingersFixture, MouseIsFingerZeroOnlyWhileNoTouchIsDown) {
  fingers.MouseMove(50, 50, input);  // hovering is no touch
  Frame();
  EXPECT_EQ(input.TouchCount(), 0);

  fingers.MouseDown(50, 60, input);
  // Sent before the press has had its frame, yet the new touch already appears at the moved
  // position: 55 * 2 = 110 and 720 - 120 = 600.
  fingers.MouseMove(55, 60, input);
  Frame();
  ASSERT_NE(Finger(0), nullptr);
  EXPECT_EQ(Finger(0)->position, kx::Vec2(110, 600));
  EXPECT_TRUE(input.PointerDown());

  // A touch takes over: the mouse drag is cancelled and the touch gets finger 0 next frame.
  fingers.TouchStart(3, 200, 100, input);
  // The button is still held as far as the browser knows, so its move and release keep coming;
  // they must not disturb the finger that now belongs to the touch.
  fingers.MouseMove(60, 60, input);
  fingers.MouseUp(60, 60, input);
  Frame();
  EXPECT_EQ(Finger(0)->phase, kx::TouchPhase::Canceled);
  // Finger 0 cannot be cancelled and begin again in the same frame, so the touch waits one frame
  // for it.
  Frame();
  EXPECT_EQ(Finger(0)->phase, kx::TouchPhase::Began);
  EXPECT_EQ(Finger(0)->position, kx::Vec2(400, 520));

  fingers.MouseDown(10, 10, input);  // ignored while the touch is down
  fingers.TouchEnd(3, 200, 100, input);
  Frame();
  // The first frame still lists the lifted touch in its last phase; the second drops it. The
  // ignored mouse press must not surface once the touch is gone.
  Frame();
  EXPECT_EQ(input.TouchCount(), 0);
  EXPECT_EQ(fingers.FingersDown(), 0);
}

TEST_F(FingersFixture, CancelAllLiftsEveryFinger) {
  fingers.TouchStart(1, 10, 10, input);
  fingers.TouchStart(2, 20, 20, input);
  Frame();
  fingers.CancelAll(input);
  Frame();
  // Cancelled touches stay listed for one frame so that the game can react, and are gone in the
  // next.
  ASSERT_EQ(input.TouchCount(), 2);
  for (const kx::Touch& t : input.Touches()) EXPECT_EQ(t.phase, kx::TouchPhase::Canceled);
  Frame();
  EXPECT_EQ(input.TouchCount(), 0);
  EXPECT_EQ(fingers.FingersDown(), 0);
}

}  // namespace
