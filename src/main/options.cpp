/*
 * Turns the command line into LaunchOptions in one pass from left to right, so a repeated option
 * keeps its last value. A missing result has two meanings, told apart by the error text: filled
 * for a mistake, empty for a request for help. The caller in main relies on this to choose the
 * stream for the usage text and the exit code.
 */
#include "main/options.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

// The limits here are typed by hand, so they have to be changed together with kMaxFrameStep,
// kMaxScreenSide and the ranges passed to whole().
const char* LaunchUsage() {
  return "usage: kalvex [--scene NAME] [--gun ID] [--screen WxH] [--data-dir DIR] [--content-dir DIR] [--seed N] [--mute] [--debug]\n"
         "              [--screenshot FILE.png] [--input SCRIPT.json] [--frames N]\n"
         "       kalvex --headless --scene NAME --frames N [--dt SECONDS] [--input SCRIPT.json] [--dump STATE.json]\n"
         "              [--data-dir DIR] [--seed N] [--screen WxH]\n"
         "       kalvex --capture-icons DIR [--content-dir DIR]\n"
         "       --frames 1 to 2147483647, --dt above 0 and at most 1, --seed 0 to 18446744073709551615,\n"
         "       --screen sides 1 to 16384\n";
}

std::optional<LaunchOptions> ParseLaunchOptions(int argc, char** argv, std::string& error) {
  LaunchOptions o;
  for (int i = 1; i < argc; ++i) {
    // Holds the option's name after value() has moved i on to the argument, which the error texts
    // of both lambdas depend on.
    std::string a = argv[i];
    auto value = [&](const char* what) -> const char* {
      if (i + 1 >= argc) {
        error = a + " needs " + what;
        return nullptr;
      }
      return argv[++i];
    };
    // Whole numbers are read as integers (digits only), never through a double.
    auto whole = [&](const char* v, std::uint64_t lo, std::uint64_t hi) -> std::optional<std::uint64_t> {
      std::uint64_t n = 0;
      const char* last = v + std::strlen(v);
      auto [end, ec] = std::from_chars(v, last, n);
      // Comparing end with last refuses trailing text: "12x" parses as 12 but stops at the x. A
      // sign or an empty string fails in from_chars, as does a number too large for 64 bits.
      if (ec != std::errc() || end != last || n < lo || n > hi) {
        error = a + ": '" + v + "' is not a whole number from " + std::to_string(lo) + " to " + std::to_string(hi);
        return std::nullopt;
      }
      return n;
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
    } else if (a == "--gun") {
      if (!(v = value("a catalogue gun id"))) return std::nullopt;
      o.gun = v;
    } else if (a == "--frames") {
      if (!(v = value("a frame count"))) return std::nullopt;
      // The upper bound is what lets the cast to int below keep the value intact.
      auto n = whole(v, 1, std::numeric_limits<int>::max());
      if (!n) return std::nullopt;
      o.frames = static_cast<int>(*n);
    } else if (a == "--dt") {
      if (!(v = value("seconds"))) return std::nullopt;
      // A frame step: finite, above 0 and at most kMaxFrameStep seconds.
      float dt = 0.0f;
      const char* last = v + std::strlen(v);
      auto [end, ec] = std::from_chars(v, last, dt);
      // from_chars also accepts "nan", which would slip past both range comparisons, so isfinite
      // has to be asked separately.
      if (ec != std::errc() || end != last || !std::isfinite(dt) || dt <= 0.0f || dt > kMaxFrameStep) {
        error = a + ": '" + v + "' is not a frame step in seconds (above 0, at most 1)";
        return std::nullopt;
      }
      o.dt = dt;
    } else if (a == "--seed") {
      if (!(v = value("a seed"))) return std::nullopt;
      auto n = whole(v, 0, std::numeric_limits<std::uint64_t>::max());
      if (!n) return std::nullopt;
      o.seed = *n;
    } else if (a == "--input") {
      if (!(v = value("a script file"))) return std::nullopt;
      o.inputScript = v;
    } else if (a == "--dump") {
      if (!(v = value("a file"))) return std::nullopt;
      o.dumpPath = v;
    } else if (a == "--screenshot") {
      if (!(v = value("a file"))) return std::nullopt;
      o.screenshotPath = v;
    } else if (a == "--capture-icons") {
      if (!(v = value("a folder"))) return std::nullopt;
      o.captureIconsDir = v;
      // main takes an empty folder to mean that no capture was asked for, so letting one through
      // would start the game instead.
      if (o.captureIconsDir.empty()) {
        error = "--capture-icons needs a folder";
        return std::nullopt;
      }
    } else if (a == "--data-dir") {
      if (!(v = value("a folder"))) return std::nullopt;
      o.dataDir = v;
    } else if (a == "--content-dir") {
      if (!(v = value("a folder"))) return std::nullopt;
      o.contentDir = v;
    } else if (a == "--screen") {
      if (!(v = value("WIDTHxHEIGHT"))) return std::nullopt;
      std::string text = v;
      std::size_t x = text.find('x');
      // Returns 0 for a bad side, which cannot be mistaken for a result because accepted sides
      // start at 1. The number is read as signed, so "-5" parses and is then refused by the range.
      auto side = [&](const std::string& digits) -> int {
        int n = 0;
        auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
        bool ok = !digits.empty() && ec == std::errc() && end == digits.data() + digits.size() && n >= 1 && n <= kMaxScreenSide;
        return ok ? n : 0;
      };
      // Split at the first x: "1920x1080" gives 1920 and 1080, while "1x2x3" leaves "2x3" for the
      // height, which side() turns into 0.
      int w = x == std::string::npos ? 0 : side(text.substr(0, x));
      int h = x == std::string::npos ? 0 : side(text.substr(x + 1));
      if (w == 0 || h == 0) {
        error = "--screen takes WIDTHxHEIGHT, each from 1 to " + std::to_string(kMaxScreenSide) + ", such as 1920x1080";
        return std::nullopt;
      }
      o.width = w;
      o.height = h;
    } else if (a == "--help" || a == "-h") {
      // Cleared explicitly, since an empty text is the mark of a help request. Options after this
      // one are not looked at.
      error = "";
      return std::nullopt;
    } else {
      error = "unknown option " + a;
      return std::nullopt;
    }
  }
  // Checked after the loop so that the two options may come in either order. --frames accepts
  // nothing below 1, so a count that fails here was not set on the command line.
  if (o.headless && o.frames <= 0) {
    error = "--headless needs --frames N";
    return std::nullopt;
  }
  return o;
}
