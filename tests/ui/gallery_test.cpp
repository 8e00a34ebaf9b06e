// The gallery scene end to end: it loads cleanly, lays out, and its buttons open the pop-up forms.
#include <gtest/gtest.h>

#include "core/pop_up_panel.h"
#include "engine/core/log.h"
#include "engine/ui/scroll_rect.h"
#include "ui_fixture.h"

using namespace kx;
using namespace kx::ui;

namespace {

// Runs the "Gallery" scene in a world on a manual clock and drives it with finger and key input,
// as a player would. A slash path is resolved to a RectTransform, whose centre becomes the touch
// point, and the outcome is read back from texts, rectangles and the draw list. Time moves through
// Step alone, so frames are stepped after each input before its effect is checked.
struct Gallery {
  explicit Gallery(int w = 1920, int h = 1080) {
    WorldOptions o;
    o.clock = &clock;
    o.contentDir = KALVEX_CONTENT_DIR;
    o.screenWidth = w;
    o.screenHeight = h;
    world = std::make_unique<World>(o);
    world->LoadScene("Gallery");
    Step(2);
  }
  void Step(int frames = 1) {
    for (int i = 0; i < frames; ++i) {
      clock.Advance(uitest::kFrame);
      world->Step(uitest::kFrame);
    }
  }
  // The first path segment is looked up in the world and the rest below that object:
  // "Gallery/Widgets/Toggle" finds "Gallery", then "Widgets/Toggle" from there. With a longer path
  // the root has to exist; a missing child gives null.
  RectTransform* Rt(const std::string& path) {
    SceneObject* o = world->FindObject(path.substr(0, path.find('/')));
    SceneObject* found = path.find('/') == std::string::npos ? o : o->Find(path.substr(path.find('/') + 1));
    return found ? found->GetComponent<RectTransform>() : nullptr;
  }
  void Tap(const std::string& path) {
    // Taken once, so press and release land on the same point even if the press moves the layout.
    // Each of the two gets its own frame.
    Vec2 at = Rt(path)->WorldRect().Center();
    world->GetInput().PressFinger(0, at);
    Step();
    world->GetInput().ReleaseFinger(0, at);
    Step();
  }
  std::string TextOf(const std::string& path) { return Rt(path)->Owner().GetComponent<Text>()->GetText(); }
  // Declared before world, so it is destroyed after the world that was given its address.
  ManualClock clock;
  std::unique_ptr<World> world;
};

bool Overlap(const Rect& a, const Rect& b) {
  // Strict comparisons let touching edges pass: x 0 to 10 beside x 10 to 20 fails at 10 < 10, so
  // there is no overlap.
  return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

}  // namespace

TEST(UiGallery, LoadsCleanlyAndLaysOutItsWidgetsApart) {
  // Has to exist before the scene loads, or the messages logged by loading would be missed.
  LogCapture log;
  Gallery g(1280, 720);
  for (const auto& e : log.Entries()) EXPECT_LT(e.level, LogLevel::Warning) << e.message;
  const char* panels[] = {"Gallery/Widgets", "Gallery/ScrollView", "Gallery/Grid"};
  for (const char* a : panels)
    for (const char* b : panels) {
      if (a != b) {
        EXPECT_FALSE(Overlap(g.Rt(a)->WorldRect(), g.Rt(b)->WorldRect())) << a << " / " << b;
      }
    }
  // Everything fits on the screen.
  for (const char* p : panels) {
    Rect r = g.Rt(p)->WorldRect();
    EXPECT_GE(r.x, 0.0f);
    EXPECT_LE(r.x + r.width, 1280.0f);
  }
  // Widgets stack top to bottom in the column.
  EXPECT_GT(g.Rt("Gallery/Widgets/Button")->WorldPosition().y, g.Rt("Gallery/Widgets/Toggle")->WorldPosition().y);
  EXPECT_GT(g.Rt("Gallery/Widgets/Toggle")->WorldPosition().y, g.Rt("Gallery/Widgets/Slider")->WorldPosition().y);
  const UiDrawList& list = g.world->System<UiSystem>().DrawList();
  int glyphs = 0;
  for (const auto& q : list.quads) glyphs += q.textureKind == QuadTexture::FontAtlas;
  EXPECT_GT(glyphs, 100);
  EXPECT_EQ(list.canvases.size(), 2u);
}

TEST(UiGallery, ButtonsOpenEachPopUpFormAndTheWidgetsReport) {
  Gallery g;
  auto* popUp = g.world->FindObjectOfType<PopUpPanel>(true);
  ASSERT_NE(popUp, nullptr);
  EXPECT_FALSE(popUp->Showing());

  g.Tap("Gallery/Widgets/PopUps/Confirm");
  EXPECT_TRUE(popUp->Showing());
  EXPECT_EQ(g.TextOf("SharedUI/PopUpPanel/Window/Title"), "Confirmation");
  // A confirmation uses Button0 and Button1, so the window's third button has to be off.
  EXPECT_FALSE(g.Rt("SharedUI/PopUpPanel/Window/Buttons/Button2")->Owner().ActiveSelf());
  g.Step(20);
  // The pop-up covers the gallery: a tap on the screen centre does not reach the widgets.
  EXPECT_EQ(g.world->System<UiSystem>().Raycast(g.Rt("Gallery/ScrollView")->WorldRect().Center()).object->Name(), "Window");
  g.Tap("SharedUI/PopUpPanel/Window/Buttons/Button1");
  g.Step(20);
  EXPECT_FALSE(popUp->Showing());
  EXPECT_EQ(g.TextOf("Gallery/Status"), "Confirmed: Yes");

  g.Tap("Gallery/Widgets/PopUps/Rate");
  g.Step(20);
  EXPECT_EQ(g.TextOf("SharedUI/PopUpPanel/Window/Buttons/Button0/Label"), "No, Thank you");
  g.world->GetInput().PressKey(Key::Escape);
  g.Step(20);
  EXPECT_FALSE(popUp->Showing());
  EXPECT_EQ(g.TextOf("Gallery/Status"), "Confirmed: Yes");  // back calls no callback

  g.Tap("Gallery/Widgets/Toggle");
  EXPECT_EQ(g.TextOf("Gallery/Status"), "Toggle: off");
  Rect slider = g.Rt("Gallery/Widgets/Slider")->WorldRect();
  // Tap would press the middle, so the finger goes down one pixel inside the right edge, still on
  // the slider, where the value reads 1.00.
  g.world->GetInput().PressFinger(0, Vec2(slider.x + slider.width - 1.0f, slider.Center().y));
  g.Step();
  g.world->GetInput().ReleaseFinger(0, Vec2(slider.x + slider.width - 1.0f, slider.Center().y));
  g.Step();
  EXPECT_EQ(g.TextOf("Gallery/Status"), "Slider: 1.00");
}
