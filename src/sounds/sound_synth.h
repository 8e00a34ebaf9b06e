#pragma once
// The game's sound clips, synthesised from noise, filters and decaying partials with fixed
// seeds: mono 16-bit 22.05 kHz WAV files. content/sounds holds them as made by
// kalvex_make_sounds; the browser build makes them at start-up instead of downloading them.
#include <string>
#include <vector>

namespace sounds {

// The clip names, without the ".wav".
std::vector<std::string> SoundNames();
// The WAV file of one clip; empty for an unknown name.
std::string SynthesiseWav(const std::string& name);

}  // namespace sounds
