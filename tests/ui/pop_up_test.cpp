// The show/hide state machine and the shared pop-up.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/frame_routine.h"
#include "engine/animation/animation_clip.h"
#include "engine/animation/animator.h"
#include "core/pop_up_panel.h"
#include "core/show_hidable.h"
#include "engine/ui/ui_animator.h"
#include "ui_fixture.h"

using namespace kx;
using namespace kx::ui;
using uitest::UiWorld;

namespace {

// Exercises a panel that moves from Hide through ShowAnimation to Show and back through
// HideAnimation, or jumps straight across when nothing is animated. Panel wires a bare ShowHidable
// with a dependent object and a record of its state changes; PopUp wires a PopUpPanel with texts
// and buttons that can be tapped. Both leave their object switched off, so a test begins with a
// show, steps frames until the animation has run out, and then hides, taps or goes back.
// Completion callbacks are counted to prove that each runs once, or not at all when cancelled.
struct Panel {
  Panel(UiWorld& ui, bool animated, float length = 0.2f) {
    object = ui.W().CreateObject("Panel", ui.canvasObject);
    object->AddComponent<RectTransform>();
    object->AddComponent<CanvasGroup>();
    panel = object->AddComponent<ShowHidable>();
    companion = ui.W().CreateObject("Companion");
    // The companion is not a child of the panel, so the hierarchy does not switch it; it follows
    // the panel through this list.
    panel->dependObjects.push_back(companion);
    if (animated) {
      animator = object->AddComponent<UiAnimator>();
      animator->AddShowHideStates(length);
      panel->anim = animator;
    }
    // Switched off once everything is wired, and before the listener is added, so that changes
    // starts out empty.
    object->SetActive(false);
    // The listener keeps a pointer to this Panel, which therefore must stay where it was built.
    panel->ShowStateChanged.Add([this](IShowHideable*, bool v) { changes.push_back(v); });
  }
  SceneObject* object;
  SceneObject* companion;
  ShowHidable* panel;
  UiAnimator* animator = nullptr;
  std::vector<bool> changes;
};

}  // namespace

TEST(ShowHidable, ImmediateShowAndHide) {
  UiWorld ui;
  Panel p(ui, false);
  // Being listed is enough for the companion to go off with the panel, before any Show or Hide has
  // been called.
  EXPECT_FALSE(p.companion->ActiveSelf());
  int shown = 0, hidden = 0;
  p.panel->Show(false, [&] { ++shown; });
  EXPECT_TRUE(p.object->ActiveSelf());
  EXPECT_EQ(p.panel->CurrentShowState(), ShowState::Show);
  // Without animation the callback runs inside Show itself, so no frame is needed.
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(p.changes, std::vector<bool>{true});
  EXPECT_TRUE(p.companion->ActiveSelf());
  // Showing a shown panel is an error, not a silent no-op; the same goes for hiding a hidden one
  // below.
  EXPECT_THROW(p.panel->Show(false), InvalidOperationError);
  // Without an animator an animated hide is immediate too.
  p.panel->Hide(true, [&] { ++hidden; });
  EXPECT_FALSE(p.object->ActiveSelf());
  EXPECT_EQ(p.panel->CurrentShowState(), ShowState::Hide);
  EXPECT_EQ(hidden, 1);
  EXPECT_EQ(p.changes, (std::vector<bool>{true, false}));
  EXPECT_FALSE(p.companion->ActiveSelf());
  EXPECT_THROW(p.panel->Hide(false), InvalidOperationError);
}

TEST(ShowHidable, AnimatedShowCompletesWhenTheClipEnds) {
  UiWorld ui;
  Panel p(ui, true, 0.2f);
  int shown = 0;
  p.panel->Show(true, [&] { ++shown; });
  // Never inside the call that starts it.
  EXPECT_EQ(p.panel->CurrentShowState(), ShowState::ShowAnimation);
  EXPECT_EQ(shown, 0);
  EXPECT_TRUE(p.object->ActiveSelf());
  // A show during the show, and during the hide animation, is refused.
  EXPECT_THROW(p.panel->Show(true), InvalidOperationError);
  // Twenty frames are enough to outlast the 0.2 clip.
  ui.Step(20);
  EXPECT_EQ(p.panel->CurrentShowState(), ShowState::Show);
  EXPECT_EQ(shown, 1);
  EXPECT_FLOAT_EQ(p.object->GetComponent<CanvasGroup>()->alpha, 1.0f);
  p.panel->Hide(true);
  EXPECT_EQ(p.panel->CurrentShowState(), ShowState::HideAnimation);
  EXPECT_THROW(p.panel->Show(true), InvalidOperationError);
  ui.Step(20);
  EXPECT_EQ(p.panel->CurrentShowState(), ShowState::Hide);
  // One entry per direction: the start and the end of an animation are not reported separately,
  // and the refused calls add nothing.
  EXPECT_EQ(p.changes, (std::vector<bool>{true, false}));
}

TEST(ShowHidable, HideDuringShowCancelsTheShowCompletionAtOnce) {
  UiWorld ui;
  Panel p(ui, true, 0.2f);
  int shown = 0, hidden = 0, hideCompleteFrame = -1;
  p.panel->Show(true, [&] { ++shown; });
  ui.Step(3);
  // Hide is allowed while the show still runs, unlike Show during a hide, which throws.
  p.panel->Hide(true, [&] {
    ++hidden;
    hideCompleteFrame = static_cast<int>(ui.W().GetTime().FrameCount());
  });
  EXPECT_EQ(p.object->GetComponents<LateCall>().size(), 1u);  // only the hide's wait is left
  // Steps until the hide completes, at most 30 frames, and checks before each one that the object
  // is still on, since it must not vanish before its clip has played.
  for (int i = 0; i < 30 && hidden == 0; ++i) {
    EXPECT_TRUE(p.object->ActiveSelf());
    ui.Step();
  }
  EXPECT_EQ(shown, 0);
  EXPECT_EQ(hidden, 1);
  EXPECT_FALSE(p.object->ActiveSelf());
  // The callback may come only when the hide clip is practically at its end, not at the point the
  // interrupted show had reached.
  EXPECT_GE(p.animator->NormalizedTime(), 0.99f);
  // The show never completed, yet its true is there, so the change is reported without waiting for
  // the show's completion.
  EXPECT_EQ(p.changes, (std::vector<bool>{true, false}));
  // Well past the length of the cancelled show, in case its callback were merely late.
  ui.Step(30);
  EXPECT_EQ(shown, 0);
}

TEST(ShowHidable, HideCalledFromTheShowCompletionDoesNotCompleteTheShowTwice) {
  UiWorld ui;
  Panel p(ui, true, 0.1f);
  int shown = 0;
  p.panel->Show(true, [&] {
    ++shown;
    // Calls back into the panel while its show completion is still running. The count has to stay
    // at 1, so Hide must not find a show completion left to run.
    p.panel->Hide(false);
  });
  ui.Step(20);
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(p.panel->CurrentShowState(), ShowState::Hide);
  EXPECT_FALSE(p.object->ActiveSelf());
}

TEST(ShowHidable, SwitchedOffFromOutsideDuringTheShowCanBeShownAgain) {
  UiWorld ui;
  Panel p(ui, true, 0.1f);
  p.panel->Show(true);
  ui.Step();
  // Bypasses Hide. The state has to fall back to Hide at once, because a panel left in
  // ShowAnimation would refuse the next Show with an exception.
  p.object->SetActive(false);
  EXPECT_EQ(p.panel->CurrentShowState(), ShowState::Hide);
  int shown = 0;
  p.panel->Show(true, [&] { ++shown; });
  ui.Step(20);
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(p.panel->CurrentShowState(), ShowState::Show);
}

TEST(ShowHidable, AParentSwitchedOffDuringTheShowLetsItFinishLater) {
  UiWorld ui;
  Panel p(ui, true, 0.1f);
  SceneObject* holder = ui.W().CreateObject("Holder", ui.canvasObject);
  holder->AddComponent<RectTransform>();
  p.object->SetParent(holder, false);
  int shown = 0;
  p.panel->Show(true, [&] { ++shown; });
  ui.Step(2);
  // Only the parent goes off; the panel's own switch stays on. So the state is kept, unlike when
  // the panel itself is switched off, and the wait goes on once the parent is back.
  holder->SetActive(false);
  ui.Step(20);
  EXPECT_EQ(shown, 0);
  EXPECT_EQ(p.panel->CurrentShowState(), ShowState::ShowAnimation);
  holder->SetActive(true);
  ui.Step(20);
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(p.panel->CurrentShowState(), ShowState::Show);
}

namespace {

// Builds the object tree that PopUpPanel works on and fills its fields by hand. The button count
// sets how many answers the panel can offer, and without an animator its hides are immediate.
struct PopUp {
  explicit PopUp(UiWorld& ui, int buttonCount = 2, bool animated = true) {
    object = ui.W().CreateObject("PopUpPanel", ui.canvasObject);
    object->AddComponent<RectTransform>()->Stretch();
    object->AddComponent<CanvasGroup>();
    panel = object->AddComponent<PopUpPanel>();
    if (animated) {
      auto* a = object->AddComponent<UiAnimator>();
      a->AddShowHideStates(0.2f);
      panel->anim = a;
    }
    auto label = [&](const std::string& name, SceneObject* parent) {
      SceneObject* o = ui.W().CreateObject(name, parent);
      o->AddComponent<RectTransform>();
      return o->AddComponent<Text>();
    };
    panel->_titleTxt = label("Title", object);
    panel->_messageTxt = label("Message", object);
    for (int i = 0; i < buttonCount; ++i) {
      // Centres lie at x 400 and 800 with a width of 300, so the buttons span 250 to 550 and 650
      // to 950 and a tap on one cannot hit the other.
      Button* b = ui.ButtonAt("Button" + std::to_string(i), {400.0f + 400.0f * static_cast<float>(i), 300.0f}, {300, 100}, object);
      label("Label", &b->Owner());
      panel->_buttons.push_back(b);
      centres.push_back({400.0f + 400.0f * static_cast<float>(i), 300.0f});
    }
    object->SetActive(false);
  }
  // The caption is a Text on a child of the button, and its button may be switched off, as the
  // second one is in an info box.
  std::string Label(int i) { return panel->_buttons[static_cast<size_t>(i)]->Owner().GetComponentInChildren<Text>(true)->GetText(); }
  bool ButtonShown(int i) { return panel->_buttons[static_cast<size_t>(i)]->Owner().ActiveSelf(); }
  SceneObject* object;
  PopUpPanel* panel;
  std::vector<Vec2> centres;
};

}  // namespace

TEST(PopUpPanel, InfoBoxHidesThePanelBeforeCallingBack) {
  UiWorld ui;
  PopUp p(ui);
  bool hidingWhenCalled = false;
  int closed = 0;
  p.panel->ShowAsInfo("Locked", "Watch a video", [&] {
    ++closed;
    // Records the state at the moment of the call: the hide has to be under way before the
    // callback runs.
    hidingWhenCalled = p.panel->CurrentShowState() == ShowState::HideAnimation;
  });
  EXPECT_EQ(p.panel->_titleTxt->GetText(), "Locked");
  EXPECT_EQ(p.panel->_messageTxt->GetText(), "Watch a video");
  EXPECT_TRUE(p.ButtonShown(0));
  EXPECT_FALSE(p.ButtonShown(1));
  EXPECT_EQ(p.Label(0), "Ok");
  ui.Step(20);
  ui.Tap(p.centres[0]);
  EXPECT_EQ(closed, 1);
  EXPECT_TRUE(hidingWhenCalled);
  ui.Step(20);
  EXPECT_FALSE(p.object->ActiveSelf());
}

TEST(PopUpPanel, ConfirmationButtonsInOrderAndReshowReplacesListeners) {
  UiWorld ui;
  PopUp p(ui);
  std::vector<std::string> calls;
  // The first button answers false and the second true, which is what the recorded strings tell
  // apart.
  p.panel->ShowAsConfirmation("Buy?", "Sure?", [&](bool yes) { calls.push_back(yes ? "first:yes" : "first:no"); });
  EXPECT_EQ(p.Label(0), "No");
  EXPECT_EQ(p.Label(1), "Yes");
  ui.Step(20);
  ui.Tap(p.centres[1]);
  ui.Step(20);
  ASSERT_EQ(calls, std::vector<std::string>{"first:yes"});
  p.panel->ShowAsConfirmation("Again?", "Sure?", [&](bool yes) { calls.push_back(yes ? "second:yes" : "second:no"); });
  ui.Step(20);
  ui.Tap(p.centres[0]);
  ui.Step(20);
  // A listener left over from the first showing would add a "first:no" to the list.
  EXPECT_EQ(calls, (std::vector<std::string>{"first:yes", "second:no"}));
}

TEST(PopUpPanel, RateOnStoreTextsAndTooManyButtons) {
  UiWorld ui;
  PopUp p(ui);
  bool answer = false;
  p.panel->ShowForRateOnStore([&](bool yes) { answer = yes; });
  EXPECT_EQ(p.panel->_titleTxt->GetText(), "Rate us on store?");
  EXPECT_EQ(p.panel->_messageTxt->GetText(),
            "If you enjoy using our game, please take a moment to rate it? <color=#008000ff>Thank you for your support!</color>");
  EXPECT_EQ(p.Label(0), "No, Thank you");
  EXPECT_EQ(p.Label(1), "Yes");
  ui.Step(20);
  ui.Tap(p.centres[1]);
  EXPECT_TRUE(answer);
  ui.Step(20);

  PopUpPanel::ViewModel v;
  // One more than the two buttons the panel was built with.
  v.Buttons.resize(3);
  // Caught by hand because the message is checked too, which EXPECT_THROW cannot do.
  try {
    p.panel->SetMViewModel(v);
    FAIL() << "expected an error";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "Too Many Buttons");
  }
}

TEST(PopUpPanel, BackKeyHidesWithoutCallbackAndIsConsumedOnce) {
  UiWorld ui;
  PopUp p(ui);
  int callbacks = 0, screenBacks = 0;
  SceneObject* screen = ui.W().CreateObject("Screen");
  auto* owner = screen->AddComponent<Image>();
  // Stands for the screen below. Returning true consumes the press, so the counter shows which
  // presses got past the pop-up: none while it is open, and one after it has gone.
  ui.Ui().AddBackHandler(owner, back_priority::kScene, [&] {
    ++screenBacks;
    return true;
  });
  p.panel->ShowAsConfirmation("Quit?", "Really?", [&](bool) { ++callbacks; });
  ui.Step(20);
  ui.Back();
  EXPECT_EQ(p.panel->CurrentShowState(), ShowState::HideAnimation);
  EXPECT_EQ(screenBacks, 0);
  ui.Step(20);
  EXPECT_FALSE(p.object->ActiveSelf());
  EXPECT_EQ(callbacks, 0);
  ui.Back();
  EXPECT_EQ(screenBacks, 1);
}

TEST(PopUpPanel, WithoutAnimatorTheBackKeyStillReachesOneOwner) {
  UiWorld ui;
  PopUp p(ui, 2, false);
  int screenBacks = 0;
  SceneObject* screen = ui.W().CreateObject("Screen");
  // Registered at the panel priority, not the scene's. The pop-up disappears during the press
  // itself here, and that same press must still not be passed on to this handler.
  ui.Ui().AddBackHandler(screen->AddComponent<Image>(), back_priority::kPanel, [&] {
    ++screenBacks;
    return true;
  });
  p.panel->ShowAsInfo("Info", "Text", {});
  ui.Back();
  EXPECT_FALSE(p.object->ActiveSelf());
  EXPECT_EQ(screenBacks, 0);
}

TEST(ShowHidable, WorksWithTheEngineAnimator) {
  UiWorld ui;
  AnimationClip clip;
  clip.name = "panel_fade";
  clip.length = 0.2f;
  ui.W().System<Animation>().Register(clip);
  // Each round builds a new Panel in the same world, and both have to give the same callbacks.
  for (const char* clipName : {"panel_fade", ""}) {
    Panel p(ui, false);
    auto* animator = p.object->AddComponent<Animator>();
    animator->states = {{"Hide", clipName, 1.0f}, {"Show", clipName, 1.0f}};
    p.panel->anim = animator;
    int shown = 0, hidden = 0;
    p.panel->Show(true, [&] { ++shown; });
    // The engine's Animator must not complete the show inside the call either.
    EXPECT_EQ(shown, 0) << clipName;
    ui.Step(20);
    EXPECT_EQ(shown, 1) << clipName;
    p.panel->Hide(true, [&] { ++hidden; });
    EXPECT_TRUE(p.object->ActiveSelf());
    ui.Step(20);
    EXPECT_EQ(hidden, 1) << clipName;
    EXPECT_FALSE(p.object->ActiveSelf());
  }
}

TEST(PopUpPanel, OneAnswerPerShowingWhateverIsPressedDuringTheHide) {
  // A second tap on "Yes", a tap on "No" or the back key during the hide animation: the
  // callback has run once, with the first answer, and the hide is not restarted.
  enum class Then { TapYes, TapNo, Back };
  for (Then then : {Then::TapYes, Then::TapNo, Then::Back}) {
    // A fresh world for each case, so that no answer or half-finished hide carries over.
    UiWorld ui;
    PopUp p(ui);
    std::vector<bool> answers;
    p.panel->ShowAsConfirmation("Locked", "Unlock?", [&](bool yes) { answers.push_back(yes); });
    ui.Step(20);
    ui.Tap(p.centres[1]);
    // The cases below mean something only while the hide is still running, so the test stops if it
    // is not.
    ASSERT_EQ(p.panel->CurrentShowState(), ShowState::HideAnimation);
    EXPECT_FALSE(p.panel->Answerable());
    // The two questions differ during the hide: the panel takes no more answers, yet it still
    // counts as blocking.
    EXPECT_TRUE(p.panel->Blocking());
    if (then == Then::TapYes) ui.Tap(p.centres[1]);
    if (then == Then::TapNo) ui.Tap(p.centres[0]);
    if (then == Then::Back) ui.Back();
    ui.Step(20);
    // Exactly one entry: a second "Yes" would add another true, and "No" would add a false.
    EXPECT_EQ(answers, std::vector<bool>{true});
    EXPECT_FALSE(p.object->ActiveSelf());
  }
}
