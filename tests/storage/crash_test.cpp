// A writer killed at random moments never leaves a record half-written or lost.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>
#include <thread>

#include "engine/core/log.h"
#include "engine/prefs/preference_store.h"
#include "storage/key_value_store.h"
#include "storage/number_text.h"
#include "support/test_world.h"

namespace {

constexpr int kFlags = 24;
constexpr int kLinesPerFile = 8;  // small files, so new files and the file list are written often

std::string FlagKey(int i) { return "locked_flag" + std::to_string(i); }
std::string RoundKey(int r) { return "round" + std::to_string(r); }

// Round r sets every flag to r in order, then adds the record "round<r>".
[[noreturn]] void WriterLoop(const std::string& folder) {
  kx::Log::SetPrintLevel(kx::LogLevel::Silent);
  kx::PreferenceStore prefs(folder + "/prefs.json");
  storage::KeyValueStore store(folder, prefs, kLinesPerFile);
  int round = 0;
  while (store.HasKey(RoundKey(round + 1))) ++round;
  for (int r = round + 1; r < round + 100000; ++r) {
    for (int i = 0; i < kFlags; ++i) store.Set(FlagKey(i), storage::FormatInt(r));
    store.Set(RoundKey(r), "1");
  }
  _exit(0);
}

TEST(CrashSafety, KilledWriterLeavesEveryFlagAtItsOldOrNewValue) {
  kxtest::TempDir dir;
  std::mt19937 random(12345);
  int lastComplete = 0;  // the highest round whose record was seen
  int kills = 0;
  for (int attempt = 0; attempt < 40; ++attempt) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) WriterLoop(dir.path);
    // Mostly short runs; every tenth one long enough to finish rounds on a slow disk too.
    const int micros = attempt % 10 == 9 ? 300000 : 2000 + static_cast<int>(random() % 30000);
    std::this_thread::sleep_for(std::chrono::microseconds(micros));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    kills += WIFSIGNALED(status) ? 1 : 0;

    kx::LogCapture log;
    kx::PreferenceStore prefs(dir.File("prefs.json"));
    storage::KeyValueStore store(dir.path, prefs, kLinesPerFile);
    for (const auto& e : log.Entries())
      EXPECT_NE(e.level, kx::LogLevel::Warning) << "attempt " << attempt << ": " << e.message;
    int complete = 0;
    while (store.HasKey(RoundKey(complete + 1))) ++complete;
    ASSERT_GE(complete, lastComplete) << "a round record was lost";
    for (int r = 1; r <= complete; ++r) ASSERT_TRUE(store.HasKey(RoundKey(r)));
    // Flags run from the newest round down: a prefix at complete+1, the rest at complete.
    int previous = complete + 1;
    for (int i = 0; i < kFlags; ++i) {
      const std::string* text = store.Find(FlagKey(i));
      if (complete == 0 && !text) {
        previous = 0;
        continue;
      }
      ASSERT_NE(text, nullptr) << "attempt " << attempt << ": flag " << i << " lost";
      auto v = storage::ParseInt32(*text);
      ASSERT_TRUE(v) << *text;
      ASSERT_TRUE(*v == complete || *v == complete + 1) << "flag " << i << " = " << *v << ", round " << complete;
      ASSERT_LE(*v, previous) << "flag " << i << " is newer than an earlier one";
      previous = *v;
    }
    lastComplete = complete;
  }
  EXPECT_GT(kills, 30);
  EXPECT_GT(lastComplete, 0) << "the writer made progress";
}

}  // namespace
