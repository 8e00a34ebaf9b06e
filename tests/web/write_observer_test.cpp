// The post-write hook the browser host uses to flush player data to browser storage.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/files.h"

namespace {

std::vector<std::string> written;
void Record(const std::string& path) { written.push_back(path); }

TEST(WriteObserver, SeesEverySuccessfulAtomicWriteAndNoFailedOne) {
  namespace fs = std::filesystem;
  fs::path dir = fs::temp_directory_path() / ("kalvex-observer-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
  fs::remove_all(dir);
  written.clear();
  kx::files::SetWriteObserver(Record);

  std::string prefs = (dir / "prefs.json").string();
  ASSERT_TRUE(kx::files::WriteTextAtomic(prefs, "{}"));
  ASSERT_TRUE(kx::files::WriteTextAtomic(prefs, "{\"a\":1}"));
  // A folder where the file should be: the write fails and nothing is reported.
  fs::create_directories(dir / "blocked.json");
  std::string error;
  EXPECT_FALSE(kx::files::WriteTextAtomic((dir / "blocked.json").string(), "x", &error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(written, (std::vector<std::string>{prefs, prefs}));
  EXPECT_EQ(kx::files::ReadText(prefs).value_or(""), "{\"a\":1}");

  kx::files::SetWriteObserver(nullptr);
  ASSERT_TRUE(kx::files::WriteTextAtomic(prefs, "{}"));
  EXPECT_EQ(written.size(), 2u);
  fs::remove_all(dir);
}

}  // namespace
