// Player data that cannot be written: logged once, retried quietly, reported at the end of a run.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "engine/core/files.h"
#include "engine/core/log.h"
#include "storage/data_manager.h"
#include "storage/storage_context.h"
#include "support/test_world.h"

using kxtest::TempDir;
using kxtest::TestWorld;

namespace {

// Follows preferences and data-file writes, which fail and are reported separately, from a good
// save through failure to recovery.
TEST(UnsavedData, AFailingSaveIsLoggedOnceReportedAndRecovers) {
  TempDir dir;
  TestWorld w(dir.path);
  StorageContext& storage = StorageContext::Of(*w);
  w->Prefs().SetInt("EnableVibration", 0);
  w.Step();
  // A folder takes the preference file's place: every save of this run fails.
  std::filesystem::remove(dir.File("prefs.json"));
  // The file inside keeps the folder from being empty, so it cannot simply be replaced by a file
  // of that name.
  dir.Write("prefs.json/inside.txt", "mine");
  kx::LogCapture log;
  w->Prefs().SetInt("EnableSmoke", 0);
  // Thirty frames, three seconds of game time: enough for repeated attempts, which must still
  // leave a single log line.
  w.Step(0.1f, 30);
  EXPECT_EQ(log.Count("Preferences not saved"), 1u) << "not once a frame";
  EXPECT_TRUE(w->Prefs().SaveFailing());
  EXPECT_NE(StorageContext::UnsavedData(*w).find("preferences"), std::string::npos);

  // Stands in for a full disk. The text put into error is what the report quotes as the last
  // failure.
  storage.Data().SetFileWriter([](const std::string&, const std::string&, std::string* error) {
    if (error) *error = "disk full";
    return false;
  });
  EXPECT_FALSE(DataManager::SetInt("locked_A", 1));
  EXPECT_NE(StorageContext::UnsavedData(*w).find("1 data-file write(s) (last: disk full)"), std::string::npos)
      << StorageContext::UnsavedData(*w);

  std::filesystem::remove_all(dir.File("prefs.json"));
  // Nothing is set again, so this save must come from the change still pending.
  w.Step();
  EXPECT_FALSE(w->Prefs().SaveFailing()) << "kept trying, and succeeded";
  EXPECT_TRUE(log.Contains("saved to " + dir.File("prefs.json") + " again"));
  // The default is 1, so a 0 can only have come from the file.
  EXPECT_EQ(kx::PreferenceStore(dir.File("prefs.json")).GetInt("EnableSmoke", 1), 0);
}

// The game binary run headless, its exit code and what it printed.
int RunHeadless(const std::string& args, std::string* output) {
  std::string command = std::string(KALVEX_BINARY) + " --headless " + args + " 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return -1;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output->append(buffer, n);
  int status = ::pclose(pipe);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(UnsavedData, AHeadlessRunWhoseDataFolderIsAFileFails) {
  TempDir dir;
  dir.Write("not-a-folder", "x");
  std::string output;
  EXPECT_NE(RunHeadless("--scene Build --frames 5 --data-dir " + dir.File("not-a-folder"), &output), 0) << output;
  EXPECT_NE(output.find("Player data not saved: preferences"), std::string::npos) << output;
  EXPECT_EQ(kx::files::ReadText(dir.File("not-a-folder")).value_or(""), "x");

  // The counterpart: this folder does not exist yet, and the run must create it and exit with 0.
  output.clear();
  EXPECT_EQ(RunHeadless("--scene Build --frames 5 --data-dir " + dir.File("data"), &output), 0) << output;
  EXPECT_TRUE(kx::files::Exists(dir.File("data/prefs.json")));
}

}  // namespace
