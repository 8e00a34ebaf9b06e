#include "main/headless_runner.h"

#include <cstdio>

#include "engine/content/content_store.h"
#include "engine/core/files.h"
#include "engine/core/log.h"
#include "engine/input/input_script.h"
#include "engine/scene/world.h"
#include "storage/storage_context.h"

bool LoadStartScene(kx::World& world, const LaunchOptions& options) {
  std::string scene = options.scene;
  if (scene.empty()) {
    // The first scene of the build that exists.
    for (int i = 0; i < world.SceneCountInBuild(); ++i) {
      std::string name = world.SceneName(i);
      if (kx::files::Exists(world.Content().PathOf("scenes/" + name + ".json"))) {
        scene = name;
        break;
      }
    }
  }
  if (scene.empty() || world.SceneIndex(scene) < 0) {
    kx::Log::Error("Unknown scene '" + scene + "'");
    return false;
  }
  world.LoadScene(scene);
  return true;
}

int RunHeadless(kx::World& world, const LaunchOptions& options) {
  kx::InputScript script;
  if (!options.inputScript.empty()) {
    auto text = kx::files::ReadText(options.inputScript);
    if (!text) {
      kx::Log::Error("Cannot read input script " + options.inputScript);
      return 2;
    }
    std::string error;
    auto parsed = kx::InputScript::Parse(*text, &error);
    if (!parsed) {
      kx::Log::Error(options.inputScript + ": " + error);
      return 2;
    }
    script = std::move(*parsed);
  }
  if (!LoadStartScene(world, options)) return 2;
  for (int frame = 1; frame <= options.frames && !world.QuitRequested(); ++frame) {
    script.Feed(frame, world.GetInput());
    world.Step(options.dt);
  }
  world.Quit();
  if (!options.dumpPath.empty()) {
    kx::Json dump = kx::DumpTree(world.Roots());
    dump["frames"] = world.GetTime().FrameCount();
    dump["time"] = world.GetTime().TimeSinceStart();
    dump["scene"] = world.ActiveScene() ? world.ActiveScene()->Name() : "";
    std::string error;
    if (!kx::files::WriteTextAtomic(options.dumpPath, dump.dump(1), &error)) {
      kx::Log::Error("Dump not written: " + error);
      return 1;
    }
  }
  if (std::string unsaved = StorageContext::UnsavedData(world); !unsaved.empty()) {
    kx::Log::Error("Player data not saved: " + unsaved);
    return 1;
  }
  return 0;
}
