// Touches from queued finger events, and the input script that feeds them.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/files.h"
#include "engine/input/input.h"
#include "engine/input/input_script.h"
#include "support/test_world.h"

namespace {

// Events of one frame as words: kind (d down, m move, u up, c cancel), finger, '@', x.
void Queue(kx::Input& input, const std::string& events) {
  std::istringstream words(events);
  std::string w;
  while (words >> w) {
    // A finger is a single digit, with '@' at index 2 and the number from index 3: "d0@10" presses
    // finger 0 at x 10.
    int finger = w[1] - '0';
    // A word without a position, such as "c0", gets x 0. The y is 0 throughout, as the expected
    // touches show x alone.
    kx::Vec2 at(w.size() > 3 ? std::stof(w.substr(3)) : 0.0f, 0.0f);
    switch (w[0]) {
      case 'd': input.PressFinger(finger, at); break;
      case 'm': input.MoveFinger(finger, at); break;
      case 'u': input.ReleaseFinger(finger, at); break;
      case 'c': input.CancelFinger(finger); break;
      default: FAIL() << "bad event word " << w;
    }
  }
}

// The touches of a frame as words: finger, phase (B S M E C), '@', x.
std::string Touches(const kx::Input& input) {
  std::string out;
  for (const kx::Touch& t : input.Touches()) {
    if (!out.empty()) out += ' ';
    // The phase's numeric value indexes the letters, so 0 is B, 1 M, 2 S, 3 E and 4 C; reordering
    // the enum would break this. Finger 0 in phase 0 at x 10 becomes "0B@10". Fractions of x are
    // cut off.
    out += std::to_string(t.fingerId) + "BMSEC"[static_cast<int>(t.phase)] + '@' + std::to_string(static_cast<int>(t.position.x));
  }
  return out;
}

struct TouchCase {
  const char* name;
  std::vector<std::string> events;   // per frame
  // Usually longer than events: the extra frames queue nothing and let phases still held back come
  // out.
  std::vector<std::string> touches;  // per frame, as many frames as listed here
};

// Found by GoogleTest through overload lookup, so a failing case is shown by its name.
void PrintTo(const TouchCase& c, std::ostream* out) { *out << c.name; }

class TouchOrderTest : public testing::TestWithParam<TouchCase> {};

// A finger shows one phase per frame, so a quick tap is spread out. Two taps queued in frame 1
// give begin and end at 10 in frames 1 and 2, begin and end at 60 in frames 3 and 4, then nothing.
TEST_P(TouchOrderTest, EveryPressGetsItsOwnEndInOrder) {
  const TouchCase& c = GetParam();
  kx::Input input;
  for (size_t frame = 0; frame < c.touches.size(); ++frame) {
    if (frame < c.events.size()) Queue(input, c.events[frame]);
    // Turns the queued events into this frame's touches, so it has to come after Queue and before
    // the comparison.
    input.BeginFrame(0.1f);
    EXPECT_EQ(Touches(input), c.touches[frame]) << "frame " << frame + 1;
  }
}

// A begin carries the latest position queued for its own touch: in MovesBelongToTheirOwnTouch the
// press at 10 and release at 30 show as a begin at 30, while the second touch keeps its move to
// 70. The last case shows that waiting is per finger: finger 1 ends in frame 2 while finger 0
// still has a second touch to come. Case names become part of the test names, so they must be
// unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Input, TouchOrderTest,
    testing::Values(
        TouchCase{"TapTwiceInOneFrame", {"d0@10 u0@10 d0@50 u0@60"}, {"0B@10", "0E@10", "0B@60", "0E@60", ""}},
        TouchCase{"SecondReleaseNextFrame", {"d0@10 u0@10 d0@50", "u0@60"}, {"0B@10", "0E@10", "0B@60", "0E@60", ""}},
        TouchCase{"PressAgainInTheFrameOfTheRelease", {"d0@10", "u0@10 d0@50", "u0@50"}, {"0B@10", "0E@10", "0B@50", "0E@50", ""}},
        TouchCase{"MovesBelongToTheirOwnTouch", {"d0@10 u0@30 d0@50 m0@70", "", "", "m0@80", "u0@90"},
                  {"0B@30", "0E@30", "0B@70", "0M@80", "0E@90", ""}},
        TouchCase{"ReleaseWithoutPress", {"u0@10"}, {"", ""}},
        TouchCase{"ReleaseBeforePress", {"u0@10 d0@20"}, {"0B@20", "0S@20"}},
        TouchCase{"SecondReleaseIsIgnored", {"d0@10 u0@20 u0@30"}, {"0B@20", "0E@20", ""}},
        TouchCase{"PressOnAFingerStillDownCancelsItsTouch", {"d0@10", "d0@50", "u0@60"}, {"0B@10", "0C@10", "0B@60", "0E@60", ""}},
        TouchCase{"TwoPressesInOneFrame", {"d0@10 d0@50 u0@60"}, {"0B@10", "0C@10", "0B@60", "0E@60", ""}},
        TouchCase{"CancelThenPress", {"d0@10 c0 d0@50 u0@50"}, {"0B@10", "0C@10", "0B@50", "0E@50", ""}},
        TouchCase{"OtherFingersAreNotHeldBack", {"d0@10 u0@10 d0@50 d1@5 u1@6", "m1@7"},
                  {"0B@10 1B@6", "0E@10 1E@6", "0B@50", "0S@50"}}),
    [](const testing::TestParamInfo<TouchCase>& info) { return std::string(info.param.name); });

// The events the script feeds at one frame, as touch words in feed order.
std::vector<std::string> FedAt(const kx::InputScript& script, int frame) {
  // A word is the type's number, a colon, the finger, '@' and x. The expected list further down
  // shows down as 0, move as 1 and up as 2.
  std::vector<std::string> out;
  for (const auto& e : script.Events())
    if (e.frame == frame) out.push_back(std::to_string(static_cast<int>(e.type)) + ":" + std::to_string(e.finger) + "@" + std::to_string(static_cast<int>(e.value.x)));
  return out;
}

// Frame 3 is written before frame 2 on purpose: frames decide when events are fed, and the written
// order counts within one frame.
TEST(InputScriptTest, EventsAreFedAtTheirFrameInTheOrderWritten) {
  std::string error;
  auto script = kx::InputScript::Parse(R"({"events": [
      {"frame": 3, "type": "up", "finger": 0, "x": 30, "y": 0},
      {"frame": 2, "type": "down", "finger": 0, "x": 10, "y": 0},
      {"frame": 2, "type": "up", "finger": 0, "x": 20, "y": 0},
      {"frame": 2, "type": "down", "finger": 0, "x": 25, "y": 0},
      {"frame": 5.0, "type": "key_down", "key": "escape"}]})",
                                       &error);
  ASSERT_TRUE(script) << error;
  // The 5.0 in the text is accepted as a whole frame number.
  EXPECT_EQ(script->LastFrame(), 5);
  kx::Input input;
  std::vector<std::string> seen;
  for (int frame = 1; frame <= 6; ++frame) {
    // Feeding must come before BeginFrame for the events to show in the same frame.
    script->Feed(frame, input);
    input.BeginFrame(0.1f);
    seen.push_back(Touches(input));
    if (input.BackPressed()) seen.back() += " back";
  }
  // Frame 2 feeds down 10, up 20 and down 25, so the first touch begins at 20 and ends in frame 3.
  // The up at 30 arrives in frame 3, so the second touch begins at 30 in frame 4 and ends in frame
  // 5, together with the escape key that counts as back.
  EXPECT_EQ(seen, (std::vector<std::string>{"", "0B@20", "0E@20", "0B@30", "0E@30 back", ""}));

  // Added events go after those already at their frame.
  script->Add({2, kx::InputScriptEvent::Type::Move, 0, kx::Vec3(26, 0, 0), kx::Key::Escape});
  // Added last but for the earliest frame, so it must be fed at frame 1 all the same.
  script->Add({1, kx::InputScriptEvent::Type::KeyDown, 0, kx::Vec3(0.0f), kx::Key::Back});
  // The added move comes fourth, behind the three events that frame 2 already had.
  EXPECT_EQ(FedAt(*script, 2), (std::vector<std::string>{"0:0@10", "2:0@20", "0:0@25", "1:0@26"}));
  // A fresh input, so the back press can come from nothing but the added event.
  kx::Input again;
  script->Feed(1, again);
  again.BeginFrame(0.1f);
  EXPECT_TRUE(again.BackPressed());
}

struct BadScript {
  const char* name;
  // A std::string rather than a C string, because the NulByte case holds a zero byte in the middle
  // and gives its length, 7.
  std::string text;
  // Compared for equality, so a change of wording in the parser has to be made here too.
  const char* message;  // the whole error text
};

void PrintTo(const BadScript& c, std::ostream* out) { *out << c.name; }

class BadScriptTest : public testing::TestWithParam<BadScript> {};

TEST_P(BadScriptTest, IsRefusedWithTheLineAndField) {
  std::string error;
  EXPECT_FALSE(kx::InputScript::Parse(GetParam().text, &error));
  EXPECT_EQ(error, GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    InputScript, BadScriptTest,
    testing::Values(
        BadScript{"FingerString", R"([{"frame":5,"type":"down","finger":"a","x":960,"y":540}])",
                  "line 1, event 1: 'finger' must be a whole number from 0 to 1023, not a string"},
        BadScript{"XNull", "[\n {\"frame\": 1, \"type\": \"down\", \"x\": 1, \"y\": 1},\n {\"frame\": 2, \"type\": \"move\", \"x\": null, \"y\": 1}\n]",
                  "line 3, event 2: 'x' must be a number from -100000.0 to 100000.0, not null"},
        BadScript{"YStringUnderEventsKey", "{\"note\": [1, 2],\n \"events\": [\n  {\"frame\": 1,\n   \"type\": \"up\", \"x\": 1, \"y\": \"1\"}]}",
                  "line 3, event 1: 'y' must be a number from -100000.0 to 100000.0, not a string"},
        BadScript{"AccelString", R"([{"frame":1,"type":"accel","z":"down"}])", "line 1, event 1: 'z' must be a number from -1000.0 to 1000.0, not a string"},
        BadScript{"FrameOverflow", R"([{"frame":4294967301,"type":"down","x":1,"y":1}])",
                  "line 1, event 1: 'frame' must be a whole number from 1 to 1000000000, not 4294967301"},
        BadScript{"FrameNegative", R"([{"frame":-3,"type":"down","x":1,"y":1}])", "line 1, event 1: 'frame' must be a whole number from 1 to 1000000000, not -3"},
        BadScript{"FrameFraction", R"([{"frame":2.5,"type":"down","x":1,"y":1}])", "line 1, event 1: 'frame' must be a whole number from 1 to 1000000000, not 2.5"},
        BadScript{"FingerHuge", R"([{"frame":1,"type":"cancel","finger":1e20}])", "line 1, event 1: 'finger' must be a whole number from 0 to 1023, not 1e+20"},
        BadScript{"FingerOverflow", R"([{"frame":1,"type":"down","finger":4294967296,"x":1,"y":1}])",
                  "line 1, event 1: 'finger' must be a whole number from 0 to 1023, not 4294967296"},
        BadScript{"XAbsurd", R"([{"frame":1,"type":"down","x":1e30,"y":1}])", "line 1, event 1: 'x' must be a number from -100000.0 to 100000.0, not 1e+30"},
        BadScript{"XMissing", R"([{"frame":1,"type":"down","y":1}])", "line 1, event 1: needs a number 'x'"},
        BadScript{"FrameMissing", R"([{"type":"down","x":1,"y":1}])", "line 1, event 1: needs a whole 'frame'"},
        BadScript{"TypeUnknown", R"([{"frame":1,"type":"tap"}])", "line 1, event 1: unknown 'type' \"tap\""},
        BadScript{"TypeNotString", R"([{"frame":1,"type":7}])", "line 1, event 1: needs a 'type' string, not 7"},
        BadScript{"KeyUnknown", R"([{"frame":1,"type":"key_up","key":"home"}])", "line 1, event 1: unknown 'key' \"home\""},
        BadScript{"EventNotObject", "[{\"frame\": 1, \"type\": \"key_down\", \"key\": \"a\"},\n \"tap\"]",
                  "line 2, event 2: an event must be an object, not a string"},
        BadScript{"NotJson", "[\n{\"frame\": 1,\n\"type\": \"down\" \"x\": 1}]", "line 3: input script is not valid JSON"},
        BadScript{"NumberOverflow", "[\n{\"frame\": 1e999}]", "line 2: input script is not valid JSON"},
        BadScript{"NulByte", std::string("[]\n\0[1]", 7), "line 2: input script is not valid JSON"},
        BadScript{"NoEventList", R"({"frames": []})", "input script must be a list of events"}),
    [](const testing::TestParamInfo<BadScript>& info) { return std::string(info.param.name); });

// Covers the path from the program's command line to the parser's message, which the cases above
// test directly.
TEST(InputScriptTest, TheRunnerRefusesAWrongFieldWithItsLine) {
  kxtest::TempDir dir;
  dir.Write("input.json", "[\n  {\"frame\": 5, \"type\": \"down\", \"finger\": \"a\", \"x\": 960, \"y\": 540}\n]");
  // The data folder lies in the temporary folder, so the run keeps its data apart from other runs.
  std::string cmd = std::string(KALVEX_BINARY) + " --headless --scene Sandbox --frames 10 --input " + dir.File("input.json") +
                    " --data-dir " + dir.File("data") + " > " + dir.File("out.txt") + " 2>&1";
  int status = std::system(cmd.c_str());
  // The exit code below has a meaning only when the process ended by exiting, so this check comes
  // first and stops the test.
  ASSERT_TRUE(WIFEXITED(status)) << "no crash";
  // Asks for exactly 2, so a run that accepts the script and ends with 0 fails here.
  EXPECT_EQ(WEXITSTATUS(status), 2);
  auto out = kx::files::ReadText(dir.File("out.txt"));
  ASSERT_TRUE(out);
  // The runner puts the file name in front of the parser's text. The search stops before the
  // allowed range, which the cases above already compare in full.
  EXPECT_NE(out->find("input.json: line 2, event 1: 'finger' must be a whole number"), std::string::npos) << *out;
}

}  // namespace
