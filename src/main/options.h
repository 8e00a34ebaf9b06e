#pragma once
// Command line of the game binary.
#include <cstdint>
#include <optional>
#include <string>

// Largest accepted --dt, in seconds, and side of --screen, in pixels.
constexpr float kMaxFrameStep = 1.0f;
constexpr int kMaxScreenSide = 16384;

struct LaunchOptions {
  bool headless = false;
  std::string scene;  // first playable scene of the build when empty
  std::string gun;    // catalogue id the workshop opens with (empty: the menu's choice)
  int frames = 0;     // headless: frames to run
  float dt = 1.0f / 45.0f;
  std::string inputScript;
  std::string dumpPath;
  std::string screenshotPath;
  // Icon capture mode: the folder icons are written to.
  std::string captureIconsDir;
  std::string dataDir;
  std::string contentDir;
  std::uint64_t seed = 1;
  int width = 1920;
  int height = 1080;
  bool mute = false;
  bool debug = false;
};

// Empty with a message on a bad command line.
std::optional<LaunchOptions> ParseLaunchOptions(int argc, char** argv, std::string& error);
const char* LaunchUsage();
