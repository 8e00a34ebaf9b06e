/*
 * Gives tests a kx::World whose time moves only when they say so, a throwaway folder for its files
 * and a shared record of events. TempDir supplies the paths that TestWorld passes on as data or
 * content folder, so it has to outlive the world using it. Step then drives clock and world
 * together.
 */
#pragma once
// A world on a manual clock, stepped with a fixed frame time, for tests.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/time.h"
#include "engine/scene/world.h"

namespace kxtest {

struct TestWorld {
  explicit TestWorld(std::string dataDir = "", std::string contentDir = KALVEX_CONTENT_DIR, int screenWidth = 1920, int screenHeight = 1080) {
    kx::WorldOptions options;
    options.clock = &clock;
    options.screenWidth = screenWidth;
    options.screenHeight = screenHeight;
    options.contentDir = std::move(contentDir);
    options.dataDir = std::move(dataDir);
    world = std::make_unique<kx::World>(options);
  }
  kx::World& operator*() { return *world; }
  kx::World* operator->() { return world.get(); }
  void Step(float dt = 0.1f, int frames = 1) {
    for (int i = 0; i < frames; ++i) {
      // The clock moves first, so code that reads it during the frame sees the time the frame ends
      // at.
      clock.Advance(dt);
      world->Step(dt);
    }
  }

  // Declared before the world, which holds a pointer to it: it is built first and destroyed last.
  kx::ManualClock clock;
  std::unique_ptr<kx::World> world;
};

// A temporary folder removed at the end of the test.
struct TempDir {
  TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "kalvex-test-XXXXXX").string();
    char* made = mkdtemp(tmpl.data());
    path = made ? made : tmpl;
  }
  ~TempDir() {
    // The error code overload keeps a failed removal from throwing out of a destructor.
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::string path;
  std::string File(const std::string& name) const { return path + "/" + name; }
  void Write(const std::string& name, const std::string& text) const {
    std::filesystem::path p = std::filesystem::path(path) / name;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
  }
};

// Ordered record of what happened, shared by test components.
struct Journal {
  std::vector<std::string> entries;
  void Add(const std::string& e) { entries.push_back(e); }
  std::string Joined() const {
    std::string s;
    for (const auto& e : entries) s += (s.empty() ? "" : " ") + e;
    return s;
  }
  void Clear() { entries.clear(); }
};

}  // namespace kxtest
