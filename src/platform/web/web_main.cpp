// The browser host: the page's animation-frame callback steps the world once per frame,
// browser touch and mouse events feed its input, player data lives in IndexedDB.
#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include "engine/content/content_store.h"
#include "engine/core/files.h"
#include "engine/core/log.h"
#include "engine/scene/world.h"
#include "platform/web/browser_fingers.h"
#include "engine/net/http_client.h"
#include "platform/web/fetch_http_backend.h"
#include "app/game_manager.h"
#include "engine/audio/audio.h"
#include "engine/device/haptics.h"
#include "platform/desktop/openal_audio.h"
#include "platform/web/web_display.h"
#include "platform/web/web_haptics.h"
#include "platform/web/web_links.h"
#include "platform/web/web_notifications.h"
#include "platform/notifications/notification_service.h"
#include "platform/web/web_state.h"
#include "sounds/sound_synth.h"

namespace {

// The synthesised clips are made here instead of being downloaded (into the in-memory content
// folder, which only lives as long as the page).
void MakeSoundClips() {
  const std::string folder = std::string(KALVEX_CONTENT_DIR) + "/sounds";
  kx::files::EnsureDirectory(folder);
  int failed = 0;
  for (const std::string& name : sounds::SoundNames()) {
    std::ofstream out(folder + "/" + name + ".wav", std::ios::binary | std::ios::trunc);
    const std::string wav = sounds::SynthesiseWav(name);
    if (!out.write(wav.data(), static_cast<std::streamsize>(wav.size()))) ++failed;
  }
  if (failed) kx::Log::Warning("Sound: " + std::to_string(failed) + " clips could not be made");
}

constexpr const char* kCanvas = "#canvas";
constexpr const char* kDataDir = "/kalvex-data";
constexpr float kMaxFrameDelta = 0.25f;

struct WebApp {
  std::unique_ptr<kx::World> world;
  std::unique_ptr<kx::web::WebDisplay> display;
  kx::web::BrowserFingers fingers;
  kx::web::GameProbe probe;
  std::string startScene;
  std::string startGun;
  double lastFrameMs = -1.0;
  double nextStepMs = 0.0;  // frame pacing for a target frame rate below the display's
  double firstFrameMs = -1.0;
  long frames = 0;
  bool portrait = false;
  bool hidden = false;
  bool paused = false;  // set from the page (tests, dialogs)
  bool wasRunning = true;
  std::string exported;  // the last string handed to the page
};

// The page's one game; the exported C functions below reach it.
WebApp* app = nullptr;

}  // namespace

// The game's log on the browser console at its own level (the page keeps a copy).
EM_JS(void, kx_web_log, (int level, const char* text), {
  var line = UTF8ToString(text);
  if (Module.kalvexLog) Module.kalvexLog(level, line);
  else if (level >= 3) console.error(line);
  else if (level == 2) console.warn(line);
  else if (level == 1) console.info(line);
  else console.debug(line);
});

static void PrintToConsole(kx::LogLevel level, const std::string& message) { kx_web_log(static_cast<int>(level), message.c_str()); }

// Mirrors the in-memory data folder into IndexedDB; writes during a sync run once it ends.
EM_JS(void, kx_web_sync_data, (), {
  if (Module.kalvexSyncing) { Module.kalvexSyncAgain = true; return; }
  Module.kalvexSyncing = true;
  FS.syncfs(false, function(err) {
    Module.kalvexSyncing = false;
    if (err) console.warn('Kalvex: saving player data failed: ' + err);
    if (Module.kalvexSyncAgain) { Module.kalvexSyncAgain = false; _kx_web_sync_later(); }
    else if (Module.onKalvexSaved) Module.onKalvexSaved();
  });
});

// Mounts the IndexedDB-backed data folder, loads what it holds, then starts the game.
EM_JS(void, kx_web_mount_data, (const char* folder), {
  var dir = UTF8ToString(folder);
  try { FS.mkdir(dir); } catch (e) {}
  FS.mount(IDBFS, {}, dir);
  FS.syncfs(true, function(err) {
    if (err) console.warn('Kalvex: player data could not be loaded, starting fresh: ' + err);
    _kx_web_start();
  });
});

// Devices without a sensor report readings of null, which are no readings.
EM_JS(void, kx_web_listen_motion, (), {
  window.addEventListener('devicemotion', function(e) {
    var g = e.accelerationIncludingGravity;
    if (!g || typeof g.x !== 'number' || typeof g.y !== 'number' || typeof g.z !== 'number') return;
    _kx_web_motion(g.x, g.y, g.z);
  });
});

EM_JS(void, kx_web_notify_first_frame, (double ms), {
  if (Module.onKalvexFirstFrame) Module.onKalvexFirstFrame(ms, Module.kalvexMainMs || -1);
});

EM_JS(void, kx_web_notify_error, (const char* text), {
  if (Module.onKalvexError) Module.onKalvexError(UTF8ToString(text));
});

EM_JS(void, kx_web_notify_portrait, (int portrait), {
  if (Module.onKalvexOrientation) Module.onKalvexOrientation(!!portrait);
});

namespace {

void OnDataWritten(const std::string& path) {
  if (path.rfind(kDataDir, 0) == 0) kx_web_sync_data();
}

void Resize() {
  if (!app || !app->world) return;
  double cssW = 0.0, cssH = 0.0;
  emscripten_get_element_css_size(kCanvas, &cssW, &cssH);
  double ratio = emscripten_get_device_pixel_ratio();
  int w = std::max(1, static_cast<int>(cssW * ratio + 0.5));
  int h = std::max(1, static_cast<int>(cssH * ratio + 0.5));
  emscripten_set_canvas_element_size(kCanvas, w, h);
  app->fingers.SetView(static_cast<float>(cssW), static_cast<float>(cssH), w, h);
  app->world->GetInput().SetScreenSize(w, h);
  if (app->display) app->display->Resize(w, h);
  bool portrait = cssH > cssW;
  if (portrait != app->portrait) {
    app->portrait = portrait;
    kx_web_notify_portrait(portrait ? 1 : 0);
  }
}

bool Running() { return app && app->world && !app->portrait && !app->hidden && !app->paused; }

void UpdatePause() {
  if (!app || !app->world) return;
  bool running = Running();
  if (running == app->wasRunning) return;
  app->wasRunning = running;
  app->fingers.CancelAll(app->world->GetInput());
  app->world->SetApplicationPaused(!running);
  app->world->System<kx::Audio>().Backend().SetPaused(!running);
  app->lastFrameMs = -1.0;  // no catch-up step for the time spent paused
}

EM_BOOL OnFrame(double nowMs, void*) {
  if (!app || !app->world) return EM_FALSE;
  UpdatePause();
  // Animation frames come at the display's rate; the game's target frame rate drops some.
  int target = app->world->GetTime().TargetFrameRate();
  if (Running() && target > 0 && app->lastFrameMs >= 0.0) {
    double period = 1000.0 / target;
    if (nowMs + 1.0 < app->nextStepMs) return EM_TRUE;
    app->nextStepMs = std::max(app->nextStepMs + period, nowMs - period);
  } else {
    app->nextStepMs = nowMs + (target > 0 ? 1000.0 / target : 0.0);
  }
  if (Running()) {
    float dt = app->lastFrameMs < 0.0 ? 1.0f / 60.0f : static_cast<float>((nowMs - app->lastFrameMs) / 1000.0);
    dt = std::clamp(dt, 0.0f, kMaxFrameDelta);
    app->lastFrameMs = nowMs;
    app->world->Step(dt);
    app->probe.Update(*app->world);
    ++app->frames;
  }
  if (app->display) app->display->Draw(*app->world);
  if (app->firstFrameMs < 0.0) {
    app->firstFrameMs = emscripten_get_now();
    kx_web_notify_first_frame(app->firstFrameMs);
  }
  return app->world->QuitRequested() ? EM_FALSE : EM_TRUE;
}

EM_BOOL OnTouch(int type, const EmscriptenTouchEvent* e, void*) {
  if (!app || !app->world) return EM_TRUE;
  kx::Input& input = app->world->GetInput();
  for (int i = 0; i < e->numTouches; ++i) {
    const EmscriptenTouchPoint& t = e->touches[i];
    if (!t.isChanged) continue;
    auto x = static_cast<float>(t.targetX), y = static_cast<float>(t.targetY);
    switch (type) {
      case EMSCRIPTEN_EVENT_TOUCHSTART: app->fingers.TouchStart(t.identifier, x, y, input); break;
      case EMSCRIPTEN_EVENT_TOUCHMOVE: app->fingers.TouchMove(t.identifier, x, y, input); break;
      case EMSCRIPTEN_EVENT_TOUCHEND: app->fingers.TouchEnd(t.identifier, x, y, input); break;
      default: app->fingers.TouchCancel(t.identifier, input); break;
    }
  }
  return EM_TRUE;  // no emulated mouse events, no scrolling or zooming of the page
}

EM_BOOL OnMouse(int type, const EmscriptenMouseEvent* e, void*) {
  if (!app || !app->world || (type != EMSCRIPTEN_EVENT_MOUSEMOVE && e->button != 0)) return EM_FALSE;
  kx::Input& input = app->world->GetInput();
  auto x = static_cast<float>(e->targetX), y = static_cast<float>(e->targetY);
  if (type == EMSCRIPTEN_EVENT_MOUSEDOWN) app->fingers.MouseDown(x, y, input);
  else if (type == EMSCRIPTEN_EVENT_MOUSEMOVE) app->fingers.MouseMove(x, y, input);
  else app->fingers.MouseUp(x, y, input);
  return EM_TRUE;
}

bool KeyOf(const char* code, kx::Key& key) {
  static const struct {
    const char* code;
    kx::Key key;
  } table[] = {
      {"Escape", kx::Key::Escape}, {"Backspace", kx::Key::Back}, {"Space", kx::Key::Space},
      {"Enter", kx::Key::Enter},   {"ArrowLeft", kx::Key::Left}, {"ArrowRight", kx::Key::Right},
      {"ArrowUp", kx::Key::Up},    {"ArrowDown", kx::Key::Down}, {"KeyA", kx::Key::A},
      {"KeyB", kx::Key::B},        {"KeyC", kx::Key::C},         {"KeyD", kx::Key::D},
      {"KeyF", kx::Key::F},        {"KeyP", kx::Key::P},         {"KeyQ", kx::Key::Q},
      {"KeyR", kx::Key::R},        {"KeyS", kx::Key::S},         {"KeyT", kx::Key::T},
      {"KeyW", kx::Key::W},        {"KeyX", kx::Key::X},         {"KeyZ", kx::Key::Z},
      {"ShiftLeft", kx::Key::Shift}, {"ShiftRight", kx::Key::Shift},
  };
  for (const auto& entry : table)
    if (std::strcmp(entry.code, code) == 0) {
      key = entry.key;
      return true;
    }
  return false;
}

EM_BOOL OnKey(int type, const EmscriptenKeyboardEvent* e, void*) {
  kx::Key key;
  if (!app || !app->world || !KeyOf(e->code, key)) return EM_FALSE;
  if (type == EMSCRIPTEN_EVENT_KEYDOWN) {
    if (!e->repeat) app->world->GetInput().PressKey(key);
  } else {
    app->world->GetInput().ReleaseKey(key);
  }
  return EM_TRUE;
}

EM_BOOL OnResize(int, const EmscriptenUiEvent*, void*) {
  Resize();
  return EM_FALSE;
}

EM_BOOL OnVisibility(int, const EmscriptenVisibilityChangeEvent* e, void*) {
  if (app) app->hidden = e->hidden;
  UpdatePause();
  return EM_FALSE;
}

EM_BOOL OnBlur(int, const EmscriptenFocusEvent*, void*) {
  if (app && app->world) app->fingers.CancelAll(app->world->GetInput());
  return EM_FALSE;
}

void InstallCallbacks() {
  emscripten_set_touchstart_callback(kCanvas, nullptr, EM_TRUE, OnTouch);
  emscripten_set_touchmove_callback(kCanvas, nullptr, EM_TRUE, OnTouch);
  emscripten_set_touchend_callback(kCanvas, nullptr, EM_TRUE, OnTouch);
  emscripten_set_touchcancel_callback(kCanvas, nullptr, EM_TRUE, OnTouch);
  emscripten_set_mousedown_callback(kCanvas, nullptr, EM_TRUE, OnMouse);
  // Moves and releases outside the canvas still belong to a drag that started on it.
  emscripten_set_mousemove_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, nullptr, EM_TRUE, OnMouse);
  emscripten_set_mouseup_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, nullptr, EM_TRUE, OnMouse);
  emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE, OnKey);
  emscripten_set_keyup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE, OnKey);
  emscripten_set_resize_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_FALSE, OnResize);
  kx_web_listen_motion();
  emscripten_set_visibilitychange_callback(nullptr, EM_FALSE, OnVisibility);
  emscripten_set_blur_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_FALSE, OnBlur);
}

std::string StartScene(kx::World& world, const std::string& wanted) {
  if (!wanted.empty()) {
    if (world.SceneIndex(wanted) >= 0) return wanted;
    kx::Log::Error("Unknown scene '" + wanted + "', starting the first scene of the build");
  }
  for (int i = 0; i < world.SceneCountInBuild(); ++i) {
    std::string name = world.SceneName(i);
    if (kx::files::Exists(world.Content().PathOf("scenes/" + name + ".json"))) return name;
  }
  return {};
}

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE void kx_web_sync_later() { kx_web_sync_data(); }

// The browser reports the accelerometer in m/s^2 as a reaction to gravity; the engine takes
// the acceleration in g, pointing down when the device lies face up: (0, 0, -1).
EMSCRIPTEN_KEEPALIVE void kx_web_motion(double x, double y, double z) {
  if (!app || !app->world || !std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) return;
  constexpr double kGravity = 9.80665;
  app->world->GetInput().SetAcceleration(
      kx::Vec3(static_cast<float>(-x / kGravity), static_cast<float>(-y / kGravity), static_cast<float>(-z / kGravity)));
}

// Called once the player data folder is loaded from IndexedDB.
EMSCRIPTEN_KEEPALIVE void kx_web_start() {
  if (!app || app->world) return;
  MakeSoundClips();
  kx::files::SetWriteObserver(OnDataWritten);
  kx::WorldOptions options;
  options.contentDir = KALVEX_CONTENT_DIR;
  options.dataDir = kDataDir;
  app->world = std::make_unique<kx::World>(options);
  app->world->System<kx::Haptics>().SetBackend(std::make_unique<kx::web::WebHaptics>());
  app->world->System<kx::platform::LinkService>().SetBackend(std::make_unique<kx::web::WebLinks>());
  app->world->System<kx::platform::NotificationService>().SetBackend(std::make_unique<kx::web::WebNotifications>());
  app->world->System<kx::net::HttpClient>().SetBackend(std::make_unique<kx::web::FetchHttpBackend>());
  app->display = kx::web::WebDisplay::Create(kCanvas, *app->world);
  if (!app->display) kx_web_notify_error("This browser cannot show Kalvex: its WebGL 2 does not run the game's renderer.");
  std::string audioError;
  if (auto audio = kx::platform::OpenAlAudioBackend::Create(&audioError))
    app->world->System<kx::Audio>().SetBackend(std::move(audio));
  else
    kx::Log::Info("Sound is off: " + audioError);
  Resize();
  InstallCallbacks();
  std::string scene = StartScene(*app->world, app->startScene);
  // A gun named on the page opens in the workshop (as if chosen in the main menu).
  if (!app->startGun.empty()) GameManager::BuildLoadGunDetails.gunId = app->startGun;
  if (scene.empty()) {
    kx::Log::Error("No scene to start: the packaged content has no scenes");
  } else {
    kx::Log::Info("Starting scene " + scene);
    app->world->LoadScene(scene);
  }
  emscripten_request_animation_frame_loop(OnFrame, nullptr);
}

EMSCRIPTEN_KEEPALIVE long kx_web_frame_count() { return app ? app->frames : 0; }

// Milliseconds from the page's navigation start to the first drawn frame; negative before.
EMSCRIPTEN_KEEPALIVE double kx_web_first_frame_ms() { return app ? app->firstFrameMs : -1.0; }

// The scene tree with every declared field, as JSON.
EMSCRIPTEN_KEEPALIVE const char* kx_web_dump() {
  if (!app || !app->world) return "{}";
  app->exported = kx::DumpTree(app->world->Roots()).dump();
  return app->exported.c_str();
}

// A short summary of the running game for the page and its tests, as JSON.
EMSCRIPTEN_KEEPALIVE const char* kx_web_game_state() {
  if (!app || !app->world) return "{}";
  app->exported = app->probe.State(*app->world, app->frames).dump();
  return app->exported.c_str();
}

EMSCRIPTEN_KEEPALIVE void kx_web_set_paused(int paused) {
  if (!app) return;
  app->paused = paused != 0;
  UpdatePause();
}

EMSCRIPTEN_KEEPALIVE void kx_web_resize() { Resize(); }

// A string preference; written to storage at the end of the next frame.
EMSCRIPTEN_KEEPALIVE void kx_web_pref_set(const char* key, const char* value) {
  if (app && app->world && key && value) app->world->Prefs().SetString(key, value);
}

EMSCRIPTEN_KEEPALIVE void kx_web_pref_set_int(const char* key, int value) {
  if (app && app->world && key) app->world->Prefs().SetInt(key, value);
}

EMSCRIPTEN_KEEPALIVE const char* kx_web_pref_get(const char* key) {
  if (!app || !app->world || !key) return "";
  app->exported = app->world->Prefs().GetString(key);
  return app->exported.c_str();
}

}  // extern "C"

int main(int argc, char** argv) {
  kx::Log::SetPrinter(&PrintToConsole);
  app = new WebApp();  // lives as long as the page
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--scene") == 0) app->startScene = argv[i + 1];
    else if (std::strcmp(argv[i], "--gun") == 0) app->startGun = argv[i + 1];
  EM_ASM({ Module.kalvexMainMs = performance.now(); });
  kx_web_mount_data(kDataDir);
  return 0;
}
