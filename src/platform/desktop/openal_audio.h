#pragma once
// Sound output through OpenAL: clips read from 8/16-bit PCM WAV files, a pool of voices
// (one-shots overlap; when all are busy the oldest one-shot gives way).
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/audio.h"

namespace kx::platform {

// PCM samples of a WAV file, converted to 16-bit.
struct WavData {
  int channels = 0;
  int sampleRate = 0;
  std::vector<std::int16_t> samples;  // interleaved
  float Seconds() const { return channels > 0 && sampleRate > 0 ? static_cast<float>(samples.size()) / static_cast<float>(channels * sampleRate) : 0.0f; }
};
// Empty (channels 0) with a message when the bytes are not a PCM WAV file.
WavData ParseWav(const std::string& bytes, std::string* error = nullptr);

class OpenAlAudioBackend : public AudioBackend {
 public:
  // Null with a reason when no output device can be opened.
  static std::unique_ptr<OpenAlAudioBackend> Create(std::string* error = nullptr, int voices = 32);
  ~OpenAlAudioBackend() override;

  bool LoadClip(AudioClip& clip) override;
  VoiceId Play(const VoiceRequest& request) override;
  void Stop(VoiceId voice) override;
  bool IsPlaying(VoiceId voice) const override;
  void SetVolume(VoiceId voice, float volume) override;
  void SetPosition(VoiceId voice, const Vec3& position) override;
  void SetListener(const Vec3& position) override;
  void SetPaused(bool paused) override;
  void Update(double unscaledTime) override;

 private:
  struct Voice {
    unsigned source;
    bool oneShot;
    bool loop;
    std::uint64_t started;
  };
  OpenAlAudioBackend() = default;
  int FreeSource();

  void* device_ = nullptr;
  void* context_ = nullptr;
  std::vector<unsigned> sources_;
  std::vector<VoiceId> owner_;  // voice playing on each source, 0 when free
  std::map<int, unsigned> buffers_;  // clip id -> buffer
  std::map<VoiceId, Voice> voices_;
  VoiceId next_ = 1;
  std::uint64_t order_ = 0;
  bool paused_ = false;
};

}  // namespace kx::platform
