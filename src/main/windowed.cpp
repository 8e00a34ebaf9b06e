/*
 * Runs one game session on a build with a display, either in a window or as a run of scripted
 * frames that ends in a saved picture. Both ways read the input script first, load the start
 * scene, feed the script to the world's input frame by frame and quit the world at the end. The
 * result is 0 for a saved picture, 1 for a failed one, 2 for a bad script or a build without a
 * window, and otherwise what the scene load or the window loop returned.
 */
#include "main/windowed.h"

#include <algorithm>
#include <limits>

#include "engine/core/files.h"
#include "engine/core/log.h"
#include "engine/input/input_script.h"
#include "engine/net/http_client.h"
#include "engine/scene/world.h"
#include "main/headless_runner.h"

#ifdef KALVEX_HAS_WINDOW
#include "platform/desktop/desktop_app.h"
#include "platform/desktop/desktop_notifications.h"
#endif
#ifdef KALVEX_HAS_CURL
#include "platform/net/curl_http_backend.h"
#endif

namespace {
bool ReadScript(const LaunchOptions& options, kx::InputScript& script) {
  // No script path counts as success and leaves the script empty.
  if (options.inputScript.empty()) return true;
  auto text = kx::files::ReadText(options.inputScript);
  std::string error;
  auto parsed = text ? kx::InputScript::Parse(*text, &error) : std::nullopt;
  if (!parsed) {
    kx::Log::Error(options.inputScript + ": " + (text ? error : "cannot be read"));
    return false;
  }
  script = std::move(*parsed);
  return true;
}
}  // namespace

int RunWithDisplay(kx::World& world, const LaunchOptions& options) {
#ifdef KALVEX_HAS_CURL
  world.System<kx::net::HttpClient>().SetBackend(std::make_unique<kx::platform::CurlHttpBackend>());
#endif
#ifdef KALVEX_HAS_WINDOW
  kx::InputScript script;
  if (!ReadScript(options, script)) return 2;
  // A player's run leaves reminders with the desktop; scripted and test runs never do.
  if (options.screenshotPath.empty() && options.frames <= 0 && options.inputScript.empty()) kx::platform::InstallDesktopNotifications(world);
  if (int failed = LoadStartScene(world, options)) return failed;

  if (!options.screenshotPath.empty()) {
    // Scripted frames at a fixed step, then one picture of the last one.
    world.GetInput().SetScreenSize(options.width, options.height);
    int last = script.LastFrame();
    // Without a frame count the run goes one frame past the last scripted one, so a last frame of
    // 30 gives 31 steps. The limit check keeps the addition from overflowing.
    int frames = options.frames > 0 ? options.frames : std::max(1, last < std::numeric_limits<int>::max() ? last + 1 : last);
    for (int frame = 0; frame < frames;) {
      ++frame;
      script.Feed(frame, world.GetInput(), [&world](bool paused) { world.SetApplicationPaused(paused); });
      world.Step(options.dt);
    }
    bool ok = kx::platform::RenderScreenshot(world, options.width, options.height, options.screenshotPath);
    world.Quit();
    return ok ? 0 : 1;
  }

  kx::platform::WindowOptions window;
  if (options.width != 1920 || options.height != 1080) {
    window.width = options.width;
    window.height = options.height;
  }
  window.mute = options.mute;
  window.maxFrames = options.frames;
  if (!script.Events().empty()) {
    // The callback holds the local script by reference, so the window loop has to finish before
    // this function returns.
    window.onFrame = [&script, &world](kx::platform::GlfwWindow&, int frame) {
      script.Feed(frame, world.GetInput(), [&world](bool paused) { world.SetApplicationPaused(paused); });
    };
  }
  int result = kx::platform::RunWindowed(world, window);
  world.Quit();
  return result;
#else
  kx::Log::Error("This build has no window; run with --headless");
  return 2;
#endif
}
