#pragma once
// Reads and checks the header of a PCM WAV file (the sound format of content/sounds).
#include <cstdint>
#include <optional>
#include <string>

namespace kx {

struct WavHeader {
  int channels = 0;
  int sampleRate = 0;
  int bitsPerSample = 0;
  std::uint32_t dataBytes = 0;
  float Seconds() const;
};

// The header of a playable file: RIFF/WAVE, a "fmt " chunk of PCM with 1 or 2 channels,
// 1000 to 192000 Hz, 8 or 16 bits and a consistent block size, then a non-empty "data" chunk
// that lies wholly inside the file. Empty with the reason in *error otherwise.
std::optional<WavHeader> ReadWavHeader(const std::string& path, std::string* error = nullptr);

}  // namespace kx
