// The game binary's reminders, end to end: an input script sends the application to the
// background and back, and the dump shows what is pending at the end of the run.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "support/test_world.h"

namespace {

// The NotificationManager's dumped state anywhere in the tree.
const nlohmann::json* FindState(const nlohmann::json& node) {
  // Depth-first search that returns the first match as a pointer into the given tree, so the
  // parsed dump must outlive the result.
  if (node.is_object()) {
    if (node.value("type", "") == "NotificationManager" && node.contains("state")) return &node["state"];
    for (const auto& v : node)
      if (const auto* found = FindState(v)) return found;
  } else if (node.is_array()) {
    for (const auto& v : node)
      if (const auto* found = FindState(v)) return found;
  }
  // Reached for plain values and for branches without a match; the caller has to check for null.
  return nullptr;
}

}  // namespace

TEST(RemindersE2E, LeavingAndComingBackInAScriptedRun) {
  // Ticks are 100 ns long: 24 * 3600 * 10,000,000 = 864,000,000,000 a day.
  constexpr long long kDay = 864000000000LL;
  struct Case {
    const char* events;
    std::size_t pending;
  } cases[] = {
      {R"([{"frame":5,"type":"pause"}])", 2},
      {R"([{"frame":5,"type":"pause"},{"frame":8,"type":"resume"}])", 0},
      {R"([{"frame":3,"type":"pause"},{"frame":4,"type":"resume"},{"frame":6,"type":"pause"},{"frame":7,"type":"pause"}])", 2},
  };
  // The last case pauses twice in a row after a resume and still expects two reminders, so a
  // repeated pause must not add more. The latest event is at frame 8, within the 12 frames of the
  // run.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.events);
    // A new folder for each case keeps saved data and reminders of one run out of the next.
    kxtest::TempDir dir;
    dir.Write("input.json", c.events);
    std::string cmd = std::string(KALVEX_BINARY) + " --headless --scene MainMenu --frames 12 --input " + dir.File("input.json") + " --dump " +
                      dir.File("dump.json") + " --data-dir " + dir.File("data") + " > " + dir.File("log.txt") + " 2>&1";
    int status = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << cmd;
    nlohmann::json dump = nlohmann::json::parse(std::ifstream(dir.File("dump.json")));
    const nlohmann::json* state = FindState(dump);
    ASSERT_NE(state, nullptr);
    const auto& pending = (*state)["pending"];
    // Must stop the test on a mismatch, because the entries are indexed below.
    ASSERT_EQ(pending.size(), c.pending);
    if (c.pending == 2) {
      EXPECT_EQ(pending[0]["title"], "Your reward is ready!");
      EXPECT_EQ(pending[0]["text"], "Daily Reward awaits you!");
      EXPECT_EQ(pending[1]["title"], "Kalvex");
      EXPECT_EQ(pending[1]["text"], "Build new weapons");
      // Only the gap is compared, so the result does not depend on when the run took place.
      EXPECT_EQ(pending[1]["fireUtcTicks"].get<long long>() - pending[0]["fireUtcTicks"].get<long long>(), 5 * kDay);
    }
  }
}
