#include "main/options.h"

#include <cstdlib>
#include <cstring>

const char* LaunchUsage() {
  return "usage: kalvex [--scene NAME] [--screen WxH] [--data-dir DIR] [--content-dir DIR] [--seed N] [--mute] [--debug]\n"
         "              [--screenshot FILE.png] [--input SCRIPT.json] [--frames N]\n"
         "       kalvex --headless --scene NAME --frames N [--dt SECONDS] [--input SCRIPT.json] [--dump STATE.json]\n"
         "              [--data-dir DIR] [--seed N] [--screen WxH]\n";
}

std::optional<LaunchOptions> ParseLaunchOptions(int argc, char** argv, std::string& error) {
  LaunchOptions o;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&](const char* what) -> const char* {
      if (i + 1 >= argc) {
        error = a + " needs " + what;
        return nullptr;
      }
      return argv[++i];
    };
    auto number = [&](const char* v, double lo) -> std::optional<double> {
      char* end = nullptr;
      double d = std::strtod(v, &end);
      if (!end || *end || d < lo) {
        error = a + ": '" + v + "' is not a valid number";
        return std::nullopt;
      }
      return d;
    };
    const char* v = nullptr;
    if (a == "--headless") {
      o.headless = true;
    } else if (a == "--mute") {
      o.mute = true;
    } else if (a == "--debug") {
      o.debug = true;
    } else if (a == "--scene") {
      if (!(v = value("a scene name"))) return std::nullopt;
      o.scene = v;
    } else if (a == "--frames") {
      if (!(v = value("a frame count"))) return std::nullopt;
      auto n = number(v, 0);
      if (!n) return std::nullopt;
      o.frames = static_cast<int>(*n);
    } else if (a == "--dt") {
      if (!(v = value("seconds"))) return std::nullopt;
      auto n = number(v, 0);
      if (!n) return std::nullopt;
      o.dt = static_cast<float>(*n);
    } else if (a == "--seed") {
      if (!(v = value("a seed"))) return std::nullopt;
      auto n = number(v, 0);
      if (!n) return std::nullopt;
      o.seed = static_cast<std::uint64_t>(*n);
    } else if (a == "--input") {
      if (!(v = value("a script file"))) return std::nullopt;
      o.inputScript = v;
    } else if (a == "--dump") {
      if (!(v = value("a file"))) return std::nullopt;
      o.dumpPath = v;
    } else if (a == "--screenshot") {
      if (!(v = value("a file"))) return std::nullopt;
      o.screenshotPath = v;
    } else if (a == "--data-dir") {
      if (!(v = value("a folder"))) return std::nullopt;
      o.dataDir = v;
    } else if (a == "--content-dir") {
      if (!(v = value("a folder"))) return std::nullopt;
      o.contentDir = v;
    } else if (a == "--screen") {
      if (!(v = value("WIDTHxHEIGHT"))) return std::nullopt;
      int w = 0, h = 0;
      if (std::sscanf(v, "%dx%d", &w, &h) != 2 || w <= 0 || h <= 0) {
        error = "--screen takes WIDTHxHEIGHT, such as 1920x1080";
        return std::nullopt;
      }
      o.width = w;
      o.height = h;
    } else if (a == "--help" || a == "-h") {
      error = "";
      return std::nullopt;
    } else {
      error = "unknown option " + a;
      return std::nullopt;
    }
  }
  if (o.headless && o.frames <= 0) {
    error = "--headless needs --frames N";
    return std::nullopt;
  }
  return o;
}
