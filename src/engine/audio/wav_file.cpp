/*
 * Finds the format and sample size of a WAV file by seeking from chunk header to chunk header, so
 * the samples themselves are not read into memory. The walk ends at the first data chunk, which
 * must follow an accepted fmt chunk. Each refusal goes through one local helper that fills the
 * optional error text and returns an empty result.
 */
#include "engine/audio/wav_file.h"

#include <cstring>
#include <fstream>

namespace kx {

namespace {
// The top byte is widened to unsigned first, because shifting an int such as 0x80 left by 24 would
// reach the sign bit.
std::uint32_t Le32(const unsigned char* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint32_t(p[3]) << 24); }
std::uint16_t Le16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
}  // namespace

float WavHeader::Seconds() const {
  const double bytesPerSecond = static_cast<double>(sampleRate) * channels * (bitsPerSample / 8);
  return bytesPerSecond > 0 ? static_cast<float>(dataBytes / bytesPerSecond) : 0.0f;
}

std::optional<WavHeader> ReadWavHeader(const std::string& path, std::string* error) {
  auto fail = [&](const std::string& why) -> std::optional<WavHeader> {
    if (error) *error = why;
    return std::nullopt;
  };
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return fail("cannot be read");
  const std::uint64_t fileSize = static_cast<std::uint64_t>(in.tellg());
  in.seekg(0);
  unsigned char riff[12];
  if (!in.read(reinterpret_cast<char*>(riff), 12) || std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "WAVE", 4) != 0)
    return fail("not a RIFF/WAVE file");
  WavHeader header;
  bool haveFmt = false;
  std::uint64_t at = 12;
  while (at + 8 <= fileSize) {
    unsigned char chunk[8];
    in.seekg(static_cast<std::streamoff>(at));
    if (!in.read(reinterpret_cast<char*>(chunk), 8)) break;
    const std::uint64_t size = Le32(chunk + 4);
    const std::uint64_t body = at + 8;
    // The loop condition guarantees body <= fileSize, so this subtraction cannot wrap.
    if (size > fileSize - body) return fail(std::string("chunk '") + std::string(reinterpret_cast<char*>(chunk), 4) + "' runs past the end of the file");
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      unsigned char fmt[16];
      if (size < 16 || !in.read(reinterpret_cast<char*>(fmt), 16)) return fail("short fmt chunk");
      if (Le16(fmt) != 1) return fail("not PCM");
      header.channels = Le16(fmt + 2);
      header.sampleRate = static_cast<int>(Le32(fmt + 4));
      header.bitsPerSample = Le16(fmt + 14);
      if (header.channels < 1 || header.channels > 2) return fail("unsupported channel count " + std::to_string(header.channels));
      if (header.sampleRate < 1000 || header.sampleRate > 192000) return fail("unsupported sample rate " + std::to_string(header.sampleRate));
      if (header.bitsPerSample != 8 && header.bitsPerSample != 16) return fail("only 8 and 16 bit samples");
      const int block = header.channels * header.bitsPerSample / 8;
      if (Le16(fmt + 12) != block || Le32(fmt + 8) != static_cast<std::uint32_t>(header.sampleRate * block))
        return fail("inconsistent block size or byte rate");
      haveFmt = true;
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      if (!haveFmt) return fail("data before fmt");
      if (size == 0) return fail("no samples");
      header.dataBytes = static_cast<std::uint32_t>(size);
      return header;
    }
    // Chunks start at even offsets: one at 12 with 5 bytes of body is followed by the next at 26,
    // not 25.
    at = body + size + (size & 1u);
  }
  return fail(haveFmt ? "no data chunk" : "no fmt chunk");
}

}  // namespace kx
