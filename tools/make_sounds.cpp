// Writes the game's synthesised sound clips as WAV files.
//   kalvex_make_sounds [output folder]   (default: content/sounds)
// Every run writes the same bytes.
#include <cstdio>
#include <filesystem>
#include <string>

#include "engine/core/files.h"
#include "sounds/sound_synth.h"

int main(int argc, char** argv) {
  std::filesystem::path dir = argc > 1 ? argv[1] : "content/sounds";
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  int failures = 0;
  for (const std::string& name : sounds::SoundNames()) {
    std::string path = (dir / (name + ".wav")).string();
    std::string error;
    if (kx::files::WriteTextAtomic(path, sounds::SynthesiseWav(name), &error)) {
      std::printf("wrote %s\n", path.c_str());
    } else {
      std::fprintf(stderr, "cannot write %s: %s\n", path.c_str(), error.c_str());
      ++failures;
    }
  }
  return failures ? 1 : 0;
}
