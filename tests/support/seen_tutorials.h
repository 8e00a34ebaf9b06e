#pragma once
// A data folder for the game binary in which the first-time tutorials and the lessons after a failed shot count as seen, for
// tests of other things that start in the workshop.
#include <filesystem>
#include <fstream>
#include <string>

namespace kxtest {

inline void MarkTutorialsSeen(const std::string& dataDir) {
  std::filesystem::create_directories(dataDir);
  std::ofstream(std::filesystem::path(dataDir) / "prefs.json", std::ios::binary)
      << R"({"values": {"IsBasicTutorialCompleted": {"t": "i", "v": 1}, "HasReloadTutorialComplete": {"t": "i", "v": 1},)"
      << R"("HasLoadTutorialComplete": {"t": "i", "v": 1}, "HasSafetySwitchTutorialComplete": {"t": "i", "v": 1}}, "version": 1})";
}

}  // namespace kxtest
