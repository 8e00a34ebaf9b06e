// The game binary's failures: bad arguments and broken content end the run with a message
// naming the problem and a non-zero exit code; a start without sound says so in one line.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <functional>
#include <sstream>

#include "engine/core/files.h"
#include "render_support.h"
#include "support/test_world.h"

namespace {

// The exit code stays at -1 unless a normal exit supplies one, so it can't be mistaken for the 0,
// 1 or 2 the tests expect.
struct GameRun {
  int exitCode = -1;
  std::string errors;  // what the binary wrote to stderr
};

// Runs the game binary with its stderr kept; stdout is dropped.
GameRun RunGame(const kxtest::TempDir& dir, const std::string& args, const std::string& env = "") {
  std::string err = dir.File("stderr.txt");
  // env comes first so that the shell applies its assignments, or an env command, to this one run.
  // The paths are quoted because they may hold spaces; args is pasted in as it is, so callers
  // quote their own paths.
  std::string command = env + " \"" + KALVEX_BINARY + "\" " + args + " >/dev/null 2>\"" + err + "\"";
  int status = std::system(command.c_str());
  GameRun run;
  // std::system returns a wait status, not the exit code: on Linux an exit with 2 arrives as 512,
  // and WEXITSTATUS turns it back into 2.
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  // A missing stderr file reads as no output, so the message checks fail with a report instead of
  // the test crashing.
  run.errors = kx::files::ReadText(err).value_or("");
  return run;
}

void Write(const std::string& file, const std::string& text) {
  std::string error;
  // A fatal assertion leaves only this helper; the test is marked failed but its caller carries
  // on.
  ASSERT_TRUE(kx::files::WriteTextAtomic(file, text, &error)) << error;
}

// Replaces text in a file of the copied content; the text must be there.
void Edit(const std::string& file, const std::string& from, const std::string& to) {
  auto text = kx::files::ReadText(file);
  ASSERT_TRUE(text) << file;
  auto at = text->find(from);
  // Without this check a content file that no longer holds the text would be played unedited, and
  // the case would fail for a misleading reason.
  ASSERT_NE(at, std::string::npos) << from << " in " << file;
  // Only the first match is replaced, so an edit of "{" changes the outermost object of a JSON
  // file.
  text->replace(at, from.size(), to);
  Write(file, *text);
}

TEST(CommandLine, FailuresEndTheRunWithTheirExitCodeAndAMessage) {
  using ContentEdit = std::function<void(const std::string& content)>;
  struct Case {
    const char* args;  // {content} stands for the copied content folder
    // A null edit skips the copy altogether, while a lambda that does nothing still makes the copy
    // and plays it. That is how the table covers both the shipped folder and an untouched copy.
    ContentEdit edit;  // applied to a copy of the content; none runs the shipped content
    int exitCode;
    const char* message;   // in stderr
    const char* summary = "";  // the runner's own line after the content's errors
  };
  // Several cases sit right at a limit: 2147483648 is one more than the largest frame count, and
  // the seed 18446744073709551616 (2 to the power 64) is refused while the last case, one lower,
  // must run. Likewise a step of 1 is accepted and 1.5 is not.
  const Case cases[] = {
      // Bad arguments: 2.
      {"--scene Sandbox --frames 1e20", nullptr, 2, "--frames: '1e20' is not a whole number from 1 to 2147483647"},
      {"--scene Sandbox --frames 0", nullptr, 2, "--frames: '0'"},
      {"--scene Sandbox --frames 2147483648", nullptr, 2, "--frames: '2147483648'"},
      {"--scene Sandbox --frames 2 --seed 1e30", nullptr, 2, "--seed: '1e30' is not a whole number"},
      {"--scene Sandbox --frames 2 --seed -1", nullptr, 2, "--seed: '-1'"},
      {"--scene Sandbox --frames 2 --seed 18446744073709551616", nullptr, 2, "--seed: '18446744073709551616'"},
      {"--scene Sandbox --frames 2 --dt nan", nullptr, 2, "--dt: 'nan' is not a frame step in seconds"},
      {"--scene Sandbox --frames 2 --dt inf", nullptr, 2, "--dt: 'inf'"},
      {"--scene Sandbox --frames 2 --dt 1e30", nullptr, 2, "--dt: '1e30'"},
      {"--scene Sandbox --frames 2 --dt 0", nullptr, 2, "--dt: '0'"},
      {"--scene Sandbox --frames 2 --dt 1.5", nullptr, 2, "--dt: '1.5'"},
      {"--scene Sandbox --frames 2 --screen 99999999999x10", nullptr, 2, "--screen takes WIDTHxHEIGHT"},
      {"--scene Nowhere --frames 2", nullptr, 2, "Unknown scene 'Nowhere'"},
      {"--scene Sandbox --frames 2 --input {content}/input.json",
       [](const std::string& c) { Write(c + "/input.json", R"([{"frame": 1, "type": "down", "finger": 1e30, "x": 1, "y": 1}])"); }, 2,
       "input.json: line 1, event 1: 'finger'"},
      // Content that cannot be played: 1.
      {"--scene Gallery --frames 2", [](const std::string& c) { std::filesystem::remove(c + "/scenes/Gallery.json"); }, 1,
       "Scene 'Gallery' is in the build but its file"},
      {"--scene Sandbox --frames 2", [](const std::string& c) { Edit(c + "/scenes/Sandbox.json", "\"name\": \"Floor\"", "\"name\": \"Floor\", \"colour\": 1"); },
       1, "unknown key 'colour'", "Scene 'Sandbox' started with 1 error"},
      {"--scene Sandbox --frames 2", [](const std::string& c) { Edit(c + "/templates/test/crate.json", "{", "{{"); }, 1, "crate.json: not valid JSON", "Scene 'Sandbox' started with"},
      {"--scene Build --frames 2", [](const std::string& c) { Edit(c + "/templates/guns/magazine_rifle.json", "{", "{\"colour\": 1, "); }, 1,
       "magazine_rifle.json: object 'MagazineRifle': unknown key 'colour'", "Scene 'Build' started with"},
      {"--scene Build --frames 2", [](const std::string& c) { Edit(c + "/catalogue/guns.json", "\"unLockVideoCount\": 1", "\"unLockVideoCount\": 1e30"); }, 1,
       "\"unLockVideoCount\" is not a whole number", "Scene 'Build' started with"},
      // The copied content itself plays.
      {"--scene Build --frames 2", [](const std::string&) {}, 0, ""},
      {"--scene Sandbox --frames 2 --dt 1 --seed 18446744073709551615", nullptr, 0, ""},
  };
  for (const Case& c : cases) {
    // A fresh folder per case keeps saved data and edited content from reaching the next case.
    kxtest::TempDir dir;
    std::string args = std::string("--headless ") + c.args + " --data-dir \"" + dir.File("data") + "\"";
    if (c.edit) {
      std::string content = dir.File("content");
      // The recursive option is needed because the edits reach into subfolders such as scenes and
      // templates/guns.
      std::filesystem::copy(KALVEX_CONTENT_DIR, content, std::filesystem::copy_options::recursive);
      c.edit(content);
      args += " --content-dir \"" + content + "\"";
      // The copy's path is known only now, so the placeholder, 9 characters long, is filled in
      // here: "--input {content}/input.json" becomes the path of the file the edit just wrote.
      for (auto at = args.find("{content}"); at != std::string::npos; at = args.find("{content}")) args.replace(at, 9, content);
    }
    GameRun run = RunGame(dir, args);
    // These checks are non-fatal, so one failing case still lets the rest of the table run.
    EXPECT_EQ(run.exitCode, c.exitCode) << c.args << "\n" << run.errors;
    EXPECT_NE(run.errors.find(c.message), std::string::npos) << c.args << "\n" << run.errors;
    EXPECT_NE(run.errors.find(c.summary), std::string::npos) << c.args << "\n" << run.errors;
    // "runtime error" is the wording of UndefinedBehaviorSanitizer, which by default reports and
    // carries on, so the exit code alone would not show it.
    EXPECT_EQ(run.errors.find("runtime error"), std::string::npos) << "undefined behaviour on " << c.args << "\n" << run.errors;
  }
}

TEST(CommandLine, WithoutASoundDeviceOneLineSaysSoundIsOff) {
  KX_REQUIRE_DISPLAY();
  kxtest::TempDir dir;
  // OpenAL restricted to ALSA, and ALSA given a configuration without any device.
  dir.Write("alsa.conf", "");
  // The two log variables are unset so that the tester's own settings can't change what OpenAL
  // prints. Naming alsa as the only driver stops OpenAL from falling back to another backend that
  // does find a device.
  std::string env = "env -u ALSOFT_LOGLEVEL -u ALSOFT_LOGFILE ALSOFT_DRIVERS=alsa ALSA_CONFIG_PATH=\"" + dir.File("alsa.conf") + "\"";
  GameRun run = RunGame(dir, "--scene Sandbox --frames 2 --screen 320x180 --data-dir \"" + dir.File("data") + "\"", env);
  // Missing sound must not end the run: the game still plays its frames and exits with 0.
  ASSERT_EQ(run.exitCode, 0) << run.errors;
  std::istringstream lines(run.errors);
  std::vector<std::string> soundLines;
  // "ound" matches both "Sound" and "sound". Lines from ALSA and OpenAL themselves are collected
  // too, so library noise next to the game's own line fails the count below.
  for (std::string line; std::getline(lines, line);)
    if (line.find("ALSA") != std::string::npos || line.find("AL lib") != std::string::npos || line.find("ound") != std::string::npos ||
        line.find("audio") != std::string::npos)
      soundLines.push_back(line);
  // Fatal because the next check reads the first element.
  ASSERT_EQ(soundLines.size(), 1u) << run.errors;
  EXPECT_EQ(soundLines[0], "[info] Sound is off: no audio output device");
}

}  // namespace
