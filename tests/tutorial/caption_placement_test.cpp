// The hand's caption on a first visit, played to the end by following the hand at phone and
// tablet shapes: at every step it lies on screen, covers no button and no label, and no other
// button is nearer to it than the gesture it explains; the caption of the last step says what
// its button says.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "engine/ui/rect_transform.h"
#include "engine/ui/graphic.h"
#include "engine/ui/selectable.h"
#include "tutorial/gesture_highlight_panel.h"
#include "tutorial_fixture.h"

namespace {

using kx::ui::Rect;
using tutorialtest::FirstVisit;

bool Overlap(const Rect& a, const Rect& b) {
  return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

// Gap between two rectangles (0 when they touch or overlap).
float Distance(const Rect& a, const Rect& b) {
  const float dx = std::max({0.0f, b.x - (a.x + a.width), a.x - (b.x + b.width)});
  const float dy = std::max({0.0f, b.y - (a.y + a.height), a.y - (b.y + b.height)});
  return std::hypot(dx, dy);
}

struct Named {
  std::string path;
  Rect rect;
};

Rect RectOf(const nlohmann::json& r) { return Rect{r[0].get<float>(), r[1].get<float>(), r[2].get<float>(), r[3].get<float>()}; }

std::string Text(const Rect& r) {
  return std::to_string(static_cast<int>(r.x)) + "," + std::to_string(static_cast<int>(r.y)) + " " + std::to_string(static_cast<int>(r.width)) + "x" +
         std::to_string(static_cast<int>(r.height));
}

// What is wrong with the caption now; empty when nothing is. It must lie on screen, cover no
// button, and be nearer to what the gesture covers (the hand and the button it taps) than to
// any other button.
std::string CaptionFault(FirstVisit& v, int width, int height) {
  const nlohmann::json hand = v.State()["hand"];
  GestureHighlightPanel* panel = v.Manager()->GestureHighlightPanel();
  if (!hand.value("showing", false) || hand.value("caption", std::string()).empty() || !panel || !panel->_captionBox) return "";
  const Rect caption = panel->_captionBox->WorldRect();
  const kx::Vec2 tip(hand["target"][0].get<float>(), hand["target"][1].get<float>());
  if (caption.x < -0.5f || caption.y < -0.5f || caption.x + caption.width > width + 0.5f || caption.y + caption.height > height + 0.5f)
    return "off screen at " + Text(caption);
  std::vector<Named> buttons;
  int target = -1;
  for (kx::ui::Button* b : kx::ui::Button::ActiveButtons(*v.tw)) {
    const Rect r = kx::ui::FindRect(b->Owner())->WorldRect();
    if (r.Contains(tip) && (target < 0 || r.width * r.height < buttons[target].rect.width * buttons[target].rect.height))
      target = static_cast<int>(buttons.size());
    buttons.push_back({b->Owner().Path(), r});
  }
  for (const Named& b : buttons)
    if (Overlap(caption, b.rect)) return Text(caption) + " covers " + b.path + " at " + Text(b.rect);
  kx::SceneObject* overlay = &panel->Owner();
  for (kx::ui::Text* t : v.tw->FindObjectsOfType<kx::ui::Text>()) {
    if (t->GetText().empty() || !t->Visible() || t->Owner().IsChildOf(overlay)) continue;
    kx::ui::RectTransform* box = kx::ui::FindRect(t->Owner());
    // The line's own width inside its box, by its alignment.
    Rect r = box->WorldRect();
    const float ink = t->PreferredSize(0, -1.0f) * r.width / std::max(1.0f, box->GetRect().width);
    if (ink > 0.0f && ink < r.width) {
      r.x += (r.width - ink) * 0.5f * static_cast<float>(static_cast<int>(t->alignment) % 3);
      r.width = ink;
    }
    if (Overlap(caption, r) && !r.Contains(tip)) return Text(caption) + " covers \"" + t->GetText() + "\" at " + Text(r);
  }
  Rect owned = hand.contains("handRect") ? RectOf(hand["handRect"]) : Rect{tip.x, tip.y, 0.0f, 0.0f};
  if (target >= 0) {
    const Rect& t = buttons[target].rect;
    const float x0 = std::min(owned.x, t.x), y0 = std::min(owned.y, t.y);
    owned = Rect{x0, y0, std::max(owned.x + owned.width, t.x + t.width) - x0, std::max(owned.y + owned.height, t.y + t.height) - y0};
  }
  const float own = Distance(caption, owned);
  for (int i = 0; i < static_cast<int>(buttons.size()); ++i)
    if (i != target && Distance(caption, buttons[i].rect) <= own)
      return Text(caption) + " is nearer to " + buttons[i].path + " at " + Text(buttons[i].rect) + " than to its gesture at " + Text(owned);
  return "";
}

TEST(CaptionPlacement, EveryCaptionOfTheFirstVisitBelongsToItsTargetAtEveryShape) {
  const std::pair<int, int> sizes[] = {{1920, 1080}, {2340, 1080}, {1600, 1200}, {1280, 800}};
  for (auto [w, h] : sizes) {
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    FirstVisit v(w, h);
    v.Step(2);
    ASSERT_TRUE(v.Showing());
    // One report per caption, from a moment the hand has settled on it.
    std::map<std::string, std::string> faults;
    std::vector<std::string> finishCaptions;
    int seen = 0;
    const int limit = static_cast<int>(200.0f / guntest::kDt);
    for (int i = 0; i < limit && v.Showing(); ++i) {
      v.Step(4);
      const std::string caption = v.State()["hand"].value("caption", std::string());
      if (!caption.empty()) ++seen;
      if (std::string fault = CaptionFault(v, w, h); !fault.empty()) faults.emplace(caption, fault);
      // The last step's button reads Back while the explorer is open, then Finish.
      if (v.BuildStep() == "finish" && (finishCaptions.empty() || finishCaptions.back() != caption)) finishCaptions.push_back(caption);
      v.FollowHand();
    }
    ASSERT_FALSE(v.Showing()) << "stuck at " << v.State().dump();
    EXPECT_GT(seen, 10);
    EXPECT_EQ(finishCaptions, (std::vector<std::string>{"Tap to go back", "Tap to finish"}));
    for (const auto& [caption, fault] : faults) ADD_FAILURE() << "\"" << caption << "\": " << fault;
  }
}

}  // namespace
