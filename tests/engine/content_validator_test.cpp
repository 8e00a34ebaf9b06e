// The content validator over small content folders, each with one kind of fault.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/files.h"
#include "support/test_world.h"

using kxtest::TempDir;

namespace {

// Runs the content validator as a separate program over small generated folders and checks what it
// reports. A case holds the files to write, the file to blame and the text to look for. The test
// loop writes them under a fresh temporary folder, starts the validator through the shell with its
// output sent to a report, then reads that report back. A clean folder must give status 0. A
// faulty one must give another status and one report line that both starts with the file's path
// and holds the message.
struct ValidatorCase {
  const char* fault;
  std::vector<std::pair<std::string, std::string>> files;  // relative path, text
  // Empty marks the case that must pass; the loop then checks the exit status and skips the
  // search.
  std::string file;                                        // the file the message names
  // Matched as a substring. The catalogue messages repeat the file name, most others start at the
  // colon after the path.
  std::string expected;                                    // the rest of the message
};

// Opens the given number of objects, then closes as many, so the JSON stays well formed and depth
// is its one fault. Two levels give an object N whose children hold one more N with an empty list.
// The case below uses 300, past the limit of 256.
std::string DeepScene(int levels) {
  std::string text = R"({"objects": [)";
  for (int i = 0; i < levels; ++i) text += R"({"name": "N", "children": [)";
  for (int i = 0; i < levels; ++i) text += "]}";
  return text + "]}";
}

// Fillers are added until the text reaches 9 << 20 = 9437184 bytes, above the limit of 8388608
// that the message quotes. Each filler ends in a comma, so the final object without one is needed
// to keep the list valid JSON.
std::string BigScene() {
  std::string text = R"({"objects": [)";
  while (text.size() < (9u << 20)) text += R"({"name": "Filler"},)";
  return text + R"({"name": "Last"}]})";
}

// The lengths 20, 16 and 8 are given because the literals hold zero bytes; without them the
// strings would end at the first zero. The middle part describes 16-bit mono PCM at 44100 Hz
// (0xac44).
const std::string kWavHeaderOnly = std::string("RIFF\x24\0\0\0WAVEfmt \x10\0\0\0", 20) + std::string("\x01\0\x01\0\x44\xac\0\0\x88\x58\x01\0\x02\0\x10\0", 16) +
                                   std::string("data\xff\xff\0\0", 8);  // 65535 bytes of samples promised, none there

const ValidatorCase kCases[] = {
    {"a clean folder", {{"scenes/S.json", R"({"objects": [{"name": "Cam", "components": [{"type": "Camera"}]}]})"}}, "", ""},
    {"a catalogue field of the wrong type",
     {{"catalogue/guns.json", R"({"gunDetailsList": [{"_name": 5, "_id": "G"}]})"}},
     "catalogue/guns.json",
     "catalogue/guns.json entry 0: \"_name\" has the wrong type"},
    {"a catalogue template outside the folder",
     {{"catalogue/guns.json", R"({"gunDetailsList": [{"_name": "G", "_id": "G", "GunTemplate": "../guns/g"}]})"}},
     "catalogue/guns.json",
     "catalogue/guns.json entry 0: \"GunTemplate\": template name \"../guns/g\" is not allowed"},
    {"a material field of the wrong type",
     {{"materials/steel.json", R"({"shader": "lit", "floats": {"_Metallic": "very"}})"}},
     "materials/steel.json",
     ": material \"steel\": float _Metallic must be a number"},
    {"an unknown material field", {{"materials/steel.json", R"({"colours": {}})"}}, "materials/steel.json", ": material \"steel\": unknown field 'colours'"},
    {"a damaged sound file", {{"sounds/shot.wav", kWavHeaderOnly}}, "sounds/shot.wav", ": damaged sound file: chunk 'data' runs past the end"},
    {"a sound file that is not WAV", {{"sounds/shot.wav", "ID3 not a wave"}}, "sounds/shot.wav", ": damaged sound file: not a RIFF/WAVE file"},
    {"a float beyond float range",
     {{"scenes/S.json", R"({"objects": [{"name": "Cam", "components": [{"type": "Camera", "orthographicSize": 1e39}]}]})"}},
     "scenes/S.json",
     ": object 'Cam': component 'Camera', field 'orthographicSize': number out of float range"},
    {"an enum value out of range",
     {{"templates/gun.json", R"({"name": "Gun", "components": [{"type": "SimpleGunWithMagazine", "gunShootType": 99}]})"}},
     "templates/gun.json",
     ": object 'Gun': component 'SimpleGunWithMagazine', field 'gunShootType': 99 is out of range (0 to 2)"},
    {"a looping clip of length 0",
     {{"clips/spin.json", R"({"loop": true, "length": 0, "curves": [{"property": "position.x", "keys": [[0, 0]]}]})"}},
     "clips/spin.json",
     ": clip 'spin': \"length\": a looping clip needs a length above 0"},
    {"a scene list entry outside the folder",
     {{"scenes/scene_list.json", R"({"scenes": ["../templates/gun"]})"}},
     "scenes/scene_list.json",
     ": field 'scenes[0]': scene name '../templates/gun' is not allowed"},
    {"a nested template outside the folder",
     {{"scenes/S.json", R"({"objects": [{"name": "X", "template": "../clips/x"}]})"}},
     "scenes/S.json",
     ": object 'X': template '../clips/x' could not be loaded"},
    {"a clip name outside the folder",
     {{"scenes/S.json", R"({"objects": [{"name": "X", "components": [{"type": "ClipPlayer", "clips": ["../x"]}]}]})"}},
     "scenes/S.json",
     ": object 'X': component 'ClipPlayer', ClipPlayer clip name '../x' is not allowed"},
    {"a sound name outside the folder",
     {{"scenes/S.json", R"({"objects": [{"name": "X", "components": [{"type": "AudioSource", "clip": "/etc/x"}]}]})"}},
     "scenes/S.json",
     ": object 'X': component 'AudioSource', AudioSource clip name '/etc/x' is not allowed"},
    {"a name that is a number",
     {{"scenes/S.json", R"({"objects": [{"name": 5, "children": [{"name": "C"}]}]})"}},
     "scenes/S.json",
     ": object '': 'name' must be a string"},
    {"objects nested too deep", {{"scenes/S.json", DeepScene(300)}}, "scenes/S.json", "nested deeper than 256 levels"},
    {"an oversized scene", {{"scenes/Big.json", BigScene()}}, "scenes/Big.json", " bytes is over the content file limit of 8388608 bytes"},
    {"names that differ only by case",
     {{"templates/crate.json", R"({"name": "A"})"}, {"templates/Crate.json", R"({"name": "B"})"}},
     "templates/crate.json",
     ": differs only by case from "},
};

TEST(ValidatorTest, EachFaultFailsTheRunWithAMessageNamingFileAndField) {
  for (const ValidatorCase& c : kCases) {
    // A new folder per case keeps one case's faulty files out of the next run.
    TempDir dir;
    const std::string content = dir.File("content");
    // Written before the case's own files, so the case that brings its own scene_list.json has the
    // last word.
    dir.Write("content/scenes/scene_list.json", R"({"scenes": ["S"]})");
    for (const auto& [path, text] : c.files) dir.Write("content/" + path, text);
    const std::string report = dir.File("report.txt");
    // The error stream is redirected after the output stream so that both land in the report.
    const int status = std::system((std::string(KALVEX_VALIDATOR) + " --content-dir " + content + " > " + report + " 2>&1").c_str());
    auto text = kx::files::ReadText(report);
    // Stops the whole test, since the checks below read through this pointer.
    ASSERT_TRUE(text) << c.fault;
    if (c.file.empty()) {
      EXPECT_EQ(status, 0) << c.fault << ":\n" << *text;
      continue;
    }
    EXPECT_NE(status, 0) << c.fault << ":\n" << *text;
    // One line of the report starts with the file and holds the message. Case clashes name
    // whichever of the two files is listed second.
    bool found = false;
    std::istringstream lines(*text);
    for (std::string line; std::getline(lines, line);) {
      // Searching backwards from position 0 can match at the start alone, which makes this a
      // "starts with" test.
      const bool namesFile = line.rfind(content + "/" + c.file, 0) == 0 || line.rfind(content + "/templates/Crate.json", 0) == 0;
      // Path and message must share a line; a non-zero status by itself would not tell which fault
      // was found.
      if (namesFile && line.find(c.expected) != std::string::npos) found = true;
    }
    EXPECT_TRUE(found) << c.fault << ": expected '" << c.file << "' ... '" << c.expected << "' in:\n" << *text;
  }
}

}  // namespace
