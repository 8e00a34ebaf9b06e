/*
 * Plays a scene for a bounded number of frames and turns what went wrong into an exit code.
 * RunHeadless reads the input script first, so a bad script ends the run before any scene is
 * loaded; it then calls LoadStartScene, steps the world, quits it, and afterwards writes the dump
 * and looks for unsaved player data.
 */
#include "main/headless_runner.h"

#include <cstdio>

#include "engine/content/content_store.h"
#include "engine/core/files.h"
#include "engine/core/log.h"
#include "engine/input/input_script.h"
#include "engine/scene/world.h"
#include "storage/storage_context.h"

int LoadStartScene(kx::World& world, const LaunchOptions& options) {
  kx::ContentStore& content = world.Content();
  auto fileOf = [&](const std::string& name) { return content.PathOf("scenes/" + name + ".json"); };
  std::string scene = options.scene;
  if (scene.empty()) {
    // The first scene of the build that exists.
    for (int i = 0; i < world.SceneCountInBuild() && scene.empty(); ++i)
      if (kx::files::Exists(fileOf(world.SceneName(i)))) scene = world.SceneName(i);
    if (scene.empty()) {
      kx::Log::Error("No scene of the build has a file in " + content.PathOf("scenes"));
      return 1;
    }
  }
  // Tested before the file, so a mistyped name gets code 2 and a listed scene without its file
  // gets code 1.
  if (world.SceneIndex(scene) < 0) {
    kx::Log::Error("Unknown scene '" + scene + "': it is not listed in " + content.PathOf(kx::ContentStore::kSceneListFile));
    return 2;
  }
  if (!kx::files::Exists(fileOf(scene))) {
    kx::Log::Error("Scene '" + scene + "' is in the build but its file " + fileOf(scene) + " is missing");
    return 1;
  }
  world.LoadScene(scene);
  return 0;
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
  // Errors while the scene loads or starts (its first frame, where its objects load what
  // they use) mean broken content: the run fails rather than playing on with defaults.
  std::size_t errorsBefore = kx::Log::ErrorCount();
  if (int failed = LoadStartScene(world, options)) return failed;
  int result = 0;
  // Frames are numbered from 1 for the script: with options.frames at 3, Feed sees 1, 2 and 3,
  // unless a quit request ends the loop sooner.
  for (int frame = 0; frame < options.frames && !world.QuitRequested();) {
    ++frame;  // counted before the step, so that a run of INT_MAX frames ends without overflow
    script.Feed(frame, world.GetInput(), [&world](bool paused) { world.SetApplicationPaused(paused); });
    world.Step(options.dt);
    // A difference, so errors logged before the scene was loaded do not count against it.
    std::size_t errors = kx::Log::ErrorCount() - errorsBefore;
    if (frame == 1 && errors > 0) {
      std::string scene = world.ActiveScene() ? world.ActiveScene()->Name() : options.scene;
      kx::Log::Error("Scene '" + scene + "' started with " + std::to_string(errors) + (errors == 1 ? " error" : " errors") + " (above)");
      result = 1;
      break;
    }
  }
  // A failed first frame also comes through here, so its state can still be dumped.
  world.Quit();
  if (!options.dumpPath.empty()) {
    kx::Json dump = kx::DumpTree(world.Roots());
    dump["frames"] = world.GetTime().FrameCount();
    dump["time"] = world.GetTime().TimeSinceStart();
    dump["scene"] = world.ActiveScene() ? world.ActiveScene()->Name() : "";
    std::string error;
    // A failed write returns at once, before the check for unsaved data.
    if (!kx::files::WriteTextAtomic(options.dumpPath, dump.dump(1), &error)) {
      kx::Log::Error("Dump not written: " + error);
      return 1;
    }
  }
  // Unsaved data fails the run even when each frame went well.
  if (std::string unsaved = StorageContext::UnsavedData(world); !unsaved.empty()) {
    kx::Log::Error("Player data not saved: " + unsaved);
    result = 1;
  }
  return result;
}
