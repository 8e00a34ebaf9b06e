#pragma once
// Sound: clips by name (content/sounds/<name>.wav), voices played through an AudioBackend
// held by the world's Audio system, and the AudioSource component. The default backend is
// headless: it plays nothing and records every voice so tests can read what played.
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/content/fields.h"
#include "engine/core/maths.h"
#include "engine/scene/component.h"
#include "engine/scene/world_system.h"

namespace kx {

class World;

// A named clip. The backend that loads it fills `length` and may keep its own buffer keyed
// by `id`.
struct AudioClip {
  std::string name;
  std::string path;   // file path of the samples
  int id = 0;         // unique within the world
  float length = 0.0f;  // seconds; 0 when unknown
  bool loaded = false;
};
using AudioClipHandle = std::shared_ptr<AudioClip>;

using VoiceId = std::uint64_t;  // 0 = no voice

struct VoiceRequest {
  AudioClipHandle clip;
  float volume = 1.0f;  // source volume times one-shot scale times master volume
  float pitch = 1.0f;
  bool loop = false;
  bool oneShot = false;
  bool spatial = false;  // positioned in the world
  Vec3 position{0.0f};
  std::string emitter;  // scene object path, or "" for a point emitter
  double time = 0.0;    // world unscaled time of the request
  std::int64_t frame = 0;
};

class AudioBackend {
 public:
  virtual ~AudioBackend() = default;
  // Reads the clip's samples and sets its length; false when it cannot.
  virtual bool LoadClip(AudioClip& clip) = 0;
  // Starts a voice; 0 when nothing could play.
  virtual VoiceId Play(const VoiceRequest& request) = 0;
  virtual void Stop(VoiceId voice) = 0;
  virtual bool IsPlaying(VoiceId voice) const = 0;
  virtual void SetVolume(VoiceId voice, float volume) = 0;
  virtual void SetPosition(VoiceId voice, const Vec3& position) = 0;
  virtual void SetListener(const Vec3& position) {}
  virtual void SetPaused(bool paused) {}
  // Once per frame, after everything else, with the world's unscaled time.
  virtual void Update(double unscaledTime) = 0;
};

// Plays nothing; keeps a record of each voice. A voice lasts its clip's length (read from the
// WAV header when the file exists, else 0: it ends at the next update); looping voices last
// until stopped.
class HeadlessAudioBackend : public AudioBackend {
 public:
  struct Record {
    VoiceId id = 0;
    std::string clip;
    double time = 0.0;
    std::int64_t frame = 0;
    float volume = 1.0f;
    Vec3 position{0.0f};
    bool spatial = false;
    bool loop = false;
    bool oneShot = false;
    std::string emitter;
    bool stopped = false;  // stopped before its end
  };

  bool LoadClip(AudioClip& clip) override;
  VoiceId Play(const VoiceRequest& request) override;
  void Stop(VoiceId voice) override;
  bool IsPlaying(VoiceId voice) const override;
  void SetVolume(VoiceId voice, float volume) override;
  void SetPosition(VoiceId voice, const Vec3& position) override;
  void Update(double unscaledTime) override;

  const std::vector<Record>& Records() const { return records_; }
  std::size_t CountOf(const std::string& clip) const;
  void ClearRecords() { records_.clear(); }
  std::size_t LiveVoices() const { return live_.size(); }

  // Length in seconds from a RIFF/WAVE header; 0 when ReadWavHeader refuses the file.
  static float WavLength(const std::string& path);

 private:
  struct Voice {
    double end;  // unscaled time at which it ends; <0 for loops
    std::size_t record;
  };
  std::map<VoiceId, Voice> live_;
  std::vector<Record> records_;
  VoiceId next_ = 1;
  double now_ = 0.0;
};

class AudioSource;

class Audio : public WorldSystem {
 public:
  explicit Audio(World& world);
  ~Audio() override;

  // Replaces the backend; known clips are loaded into the new one.
  void SetBackend(std::unique_ptr<AudioBackend> backend);
  AudioBackend& Backend() { return *backend_; }
  // The headless backend when it is the one in use, else null.
  HeadlessAudioBackend* Recorder();

  // "sounds/<name>.wav", made once per name. A clip whose samples cannot be loaded is still
  // returned (it records in headless runs and is silent elsewhere); "" and names that
  // IsSafeContentName refuses give null (the latter logged once).
  AudioClipHandle Clip(const std::string& name);

  float MasterVolume() const { return masterVolume_; }
  void SetMasterVolume(float volume);

  // A voice not tied to a source, at a world position.
  VoiceId PlayAtPoint(const AudioClipHandle& clip, const Vec3& position, float volume);
  VoiceId Start(VoiceRequest request);  // fills time and frame, applies the master volume

  void EndFrame() override;
  void Add(AudioSource* source);
  void Remove(AudioSource* source);

 private:
  World& world_;
  std::unique_ptr<AudioBackend> backend_;
  std::map<std::string, AudioClipHandle> clips_;
  std::set<std::string> refused_;
  std::vector<Ref<AudioSource>> sources_;
  float masterVolume_ = 1.0f;
  int nextClipId_ = 1;
};

class AudioSource : public Component {
  KX_COMPONENT(AudioSource)

 public:
  std::string clip;  // clip name
  float volume = 1.0f;
  float pitch = 1.0f;
  bool loop = false;
  bool playOnAwake = false;
  bool mute = false;
  float spatialBlend = 0.0f;  // 0 = flat, 1 = positioned at the object

  // Restarts the source's clip from the start (stops its current voice first).
  void Play();
  // Stops the main voice and every one-shot voice.
  void Stop();
  // Another voice of `clip` (the source's own clip when null), overlapping the others.
  void PlayOneShot(const AudioClipHandle& oneShotClip, float volumeScale = 1.0f);
  void PlayOneShot(const std::string& clipName, float volumeScale = 1.0f);
  void PlayOneShot(float volumeScale = 1.0f) { PlayOneShot(AudioClipHandle{}, volumeScale); }
  // True while the main voice or any one-shot voice is playing.
  bool IsPlaying() const;
  AudioClipHandle Clip() const;
  void SetClip(const std::string& name) { clip = name; }

  // Plays a clip once at a world position through a temporary emitter.
  static void PlayClipAtPoint(World& world, const std::string& clip, const Vec3& position, float volume = 1.0f);
  static void PlayClipAtPoint(World& world, const AudioClipHandle& clip, const Vec3& position, float volume = 1.0f);

  void VisitFields(FieldVisitor& v) override {
    v("clip", clip);
    v("volume", volume);
    v("pitch", pitch);
    v("loop", loop);
    v("playOnAwake", playOnAwake);
    v("mute", mute);
    v("spatialBlend", spatialBlend);
  }
  void Validate(ValidationReport& report) override;

  // Called by the Audio system each frame: follows the object and drops ended voices.
  void UpdateVoices();

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  VoiceRequest Request(const AudioClipHandle& c, float scale, bool oneShot) const;
  Audio& System() const;

  VoiceId main_ = 0;
  std::vector<VoiceId> oneShots_;
};

}  // namespace kx
