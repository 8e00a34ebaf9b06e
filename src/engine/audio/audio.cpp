/*
 * Plays a world's sounds through a replaceable backend, and holds the headless one, which makes no
 * sound but records each request and works out when its voice would end. A source builds a
 * VoiceRequest, Audio::Start stamps it with time, frame and master volume, and the backend returns
 * a voice id, 0 meaning none. Sources keep those ids to stop or move their voices later. EndFrame
 * updates the backend first, then lets sources forget finished voices. Clips are cached by name
 * and shared.
 */
#include "engine/audio/audio.h"

#include <algorithm>

#include "engine/audio/wav_file.h"
#include "engine/content/component_registry.h"
#include "engine/content/content_names.h"
#include "engine/content/content_store.h"
#include "engine/core/log.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/transform.h"
#include "engine/scene/world.h"

KX_REGISTER_COMPONENT(kx::AudioSource);

namespace kx {

// ---- Headless backend ----

float HeadlessAudioBackend::WavLength(const std::string& path) {
  auto header = ReadWavHeader(path);
  return header ? header->Seconds() : 0.0f;
}

bool HeadlessAudioBackend::LoadClip(AudioClip& clip) {
  // An unreadable header gives length 0, which counts as not loaded.
  clip.length = WavLength(clip.path);
  return clip.length > 0.0f;
}

VoiceId HeadlessAudioBackend::Play(const VoiceRequest& r) {
  if (!r.clip) return 0;
  now_ = std::max(now_, r.time);
  Record rec;
  rec.id = next_++;
  rec.clip = r.clip->name;
  rec.time = r.time;
  rec.frame = r.frame;
  rec.volume = r.volume;
  rec.position = r.position;
  rec.spatial = r.spatial;
  rec.loop = r.loop;
  rec.oneShot = r.oneShot;
  rec.emitter = r.emitter;
  records_.push_back(rec);
  // Zero or negative pitch counts as 1, which keeps the division below valid.
  const float pitch = r.pitch > 0.0f ? r.pitch : 1.0f;
  // A negative end marks a loop, which Update never expires. A 1 second clip at pitch 2 started at
  // 10 ends at 10.5. The record is kept by index, which stays valid when records_ grows.
  live_[rec.id] = Voice{r.loop ? -1.0 : r.time + r.clip->length / pitch, records_.size() - 1};
  return rec.id;
}

void HeadlessAudioBackend::Stop(VoiceId voice) {
  auto it = live_.find(voice);
  if (it == live_.end()) return;
  if (it->second.record < records_.size()) records_[it->second.record].stopped = true;
  live_.erase(it);
}

bool HeadlessAudioBackend::IsPlaying(VoiceId voice) const { return live_.count(voice) > 0; }

void HeadlessAudioBackend::SetVolume(VoiceId voice, float volume) {
  auto it = live_.find(voice);
  if (it != live_.end() && it->second.record < records_.size()) records_[it->second.record].volume = volume;
}

void HeadlessAudioBackend::SetPosition(VoiceId voice, const Vec3& position) {
  auto it = live_.find(voice);
  if (it != live_.end() && it->second.record < records_.size()) records_[it->second.record].position = position;
}

void HeadlessAudioBackend::Update(double unscaledTime) {
  now_ = unscaledTime;
  for (auto it = live_.begin(); it != live_.end();) {
    // Only the live entry goes; the record stays, so tests can still look at finished sounds.
    if (it->second.end >= 0.0 && it->second.end <= now_) {
      it = live_.erase(it);
    } else {
      ++it;
    }
  }
}

std::size_t HeadlessAudioBackend::CountOf(const std::string& clip) const {
  // Counts every recorded start, including voices that have ended or been stopped.
  return std::count_if(records_.begin(), records_.end(), [&](const Record& r) { return r.clip == clip; });
}

// ---- Audio system ----

Audio::Audio(World& world) : world_(world), backend_(std::make_unique<HeadlessAudioBackend>()) {}
Audio::~Audio() = default;

void Audio::SetBackend(std::unique_ptr<AudioBackend> backend) {
  // Voice ids belong to the backend that issued them, so sources stop and forget theirs before it
  // is replaced.
  for (const auto& r : sources_)
    if (AudioSource* s = r.Get()) s->Stop();
  backend_ = backend ? std::move(backend) : std::make_unique<HeadlessAudioBackend>();
  // Clips are reloaded in place, so handles already held elsewhere work with the new backend.
  for (auto& [name, clip] : clips_) clip->loaded = backend_->LoadClip(*clip);
}

HeadlessAudioBackend* Audio::Recorder() { return dynamic_cast<HeadlessAudioBackend*>(backend_.get()); }

AudioClipHandle Audio::Clip(const std::string& name) {
  if (name.empty()) return nullptr;
  if (auto it = clips_.find(name); it != clips_.end()) return it->second;
  if (!IsSafeContentName(name)) {
    // The set lets each refused name be logged once, however often it is asked for.
    if (refused_.insert(name).second) Log::Error("Sound clip name '" + name + "' is not allowed");
    return nullptr;
  }
  auto clip = std::make_shared<AudioClip>();
  clip->name = name;
  clip->path = world_.Content().PathOf("sounds/" + name + ".wav");
  clip->id = nextClipId_++;
  clip->loaded = backend_->LoadClip(*clip);
  if (!clip->loaded && !Recorder()) Log::Warning("Sound clip '" + name + "' could not be loaded from " + clip->path);
  // A clip that failed to load is cached too, with loaded false. Callers get a handle rather than
  // null, and the file is not tried again until the backend changes.
  clips_[name] = clip;
  return clip;
}

void Audio::SetMasterVolume(float volume) { masterVolume_ = std::clamp(volume, 0.0f, 1.0f); }

VoiceId Audio::Start(VoiceRequest request) {
  if (!request.clip) return 0;
  request.time = world_.GetTime().UnscaledTime();
  request.frame = world_.GetTime().FrameCount();
  // Applied once at the start: volume 0.5 under master 0.5 plays at 0.25, and a later master
  // change does not reach voices already playing.
  request.volume *= masterVolume_;
  return backend_->Play(request);
}

VoiceId Audio::PlayAtPoint(const AudioClipHandle& clip, const Vec3& position, float volume) {
  VoiceRequest r;
  r.clip = clip;
  r.volume = volume;
  r.oneShot = true;
  r.spatial = true;
  r.position = position;
  return Start(std::move(r));
}

void Audio::Add(AudioSource* source) {
  // Prevents a source from being listed twice, and clears out dead references on the way.
  Remove(source);
  sources_.emplace_back(source);
}

void Audio::Remove(AudioSource* source) {
  std::erase_if(sources_, [&](const Ref<AudioSource>& r) { return !r || r.Get() == source; });
}

void Audio::EndFrame() {
  // Must come before UpdateVoices, which asks the backend which voices are still playing.
  backend_->Update(world_.GetTime().UnscaledTime());
  std::erase_if(sources_, [](const Ref<AudioSource>& r) { return !r; });
  for (const auto& r : sources_)
    if (AudioSource* s = r.Get()) s->UpdateVoices();
}

// ---- AudioSource ----

Audio& AudioSource::System() const { return GetWorld().System<Audio>(); }

AudioClipHandle AudioSource::Clip() const { return clip.empty() ? nullptr : System().Clip(clip); }

VoiceRequest AudioSource::Request(const AudioClipHandle& c, float scale, bool oneShot) const {
  VoiceRequest r;
  r.clip = c;
  // A muted source still starts a voice, at volume 0, so IsPlaying and the timing behave as usual.
  r.volume = mute ? 0.0f : volume * scale;
  r.pitch = pitch;
  r.loop = oneShot ? false : loop;
  r.oneShot = oneShot;
  // Any blend above 0 makes the voice fully spatial in the request; the amount itself is not
  // passed on.
  r.spatial = spatialBlend > 0.0f;
  r.position = GetTransform().Position();
  r.emitter = Owner().Path();
  return r;
}

void AudioSource::Validate(ValidationReport& report) {
  if (!clip.empty() && !IsSafeContentName(clip)) report.Error("AudioSource clip name '" + clip + "' is not allowed");
}

void AudioSource::Play() {
  if (!IsActiveAndEnabled()) {
    Log::Warning("AudioSource on '" + Owner().Path() + "' cannot play while disabled");
    return;
  }
  Audio& audio = System();
  // The old main voice is stopped before the clip is looked up, so a source without a clip falls
  // silent as well. One-shots play on.
  if (main_) audio.Backend().Stop(main_);
  main_ = 0;
  AudioClipHandle c = Clip();
  if (!c) {
    Log::Warning("AudioSource on '" + Owner().Path() + "' has no clip");
    return;
  }
  main_ = audio.Start(Request(c, 1.0f, false));
}

void AudioSource::Stop() {
  Audio* audio = GetWorld().FindSystem<Audio>();
  if (audio) {
    if (main_) audio->Backend().Stop(main_);
    for (VoiceId v : oneShots_) audio->Backend().Stop(v);
  }
  // Ids are forgotten even when there is no audio system left to stop them.
  main_ = 0;
  oneShots_.clear();
}

void AudioSource::PlayOneShot(const AudioClipHandle& oneShotClip, float volumeScale) {
  if (!IsActiveAndEnabled()) {
    Log::Warning("AudioSource on '" + Owner().Path() + "' cannot play while disabled");
    return;
  }
  AudioClipHandle c = oneShotClip ? oneShotClip : Clip();
  if (!c) {
    Log::Warning("AudioSource on '" + Owner().Path() + "' has no clip");
    return;
  }
  // A 0 means nothing was started, so there is no voice to track.
  if (VoiceId v = System().Start(Request(c, volumeScale, true))) oneShots_.push_back(v);
}

void AudioSource::PlayOneShot(const std::string& clipName, float volumeScale) {
  // An empty or refused name yields a null handle, so the source's own clip is played instead.
  PlayOneShot(System().Clip(clipName), volumeScale);
}

bool AudioSource::IsPlaying() const {
  Audio* audio = GetWorld().FindSystem<Audio>();
  if (!audio) return false;
  if (main_ && audio->Backend().IsPlaying(main_)) return true;
  return std::any_of(oneShots_.begin(), oneShots_.end(), [&](VoiceId v) { return audio->Backend().IsPlaying(v); });
}

void AudioSource::UpdateVoices() {
  AudioBackend& b = System().Backend();
  // Finished ids are dropped first, so positions are sent only for voices still playing.
  if (main_ && !b.IsPlaying(main_)) main_ = 0;
  std::erase_if(oneShots_, [&](VoiceId v) { return !b.IsPlaying(v); });
  if (spatialBlend > 0.0f) {
    const Vec3 p = GetTransform().Position();
    if (main_) b.SetPosition(main_, p);
    for (VoiceId v : oneShots_) b.SetPosition(v, p);
  }
}

void AudioSource::PlayClipAtPoint(World& world, const std::string& clip, const Vec3& position, float volume) {
  Audio& audio = world.System<Audio>();
  AudioClipHandle c = audio.Clip(clip);
  if (!c) {
    Log::Warning("PlayClipAtPoint: no clip");
    return;
  }
  // The voice id is not kept, so the sound plays to its end without a source to stop or move it.
  audio.PlayAtPoint(c, position, volume);
}

void AudioSource::PlayClipAtPoint(World& world, const AudioClipHandle& clip, const Vec3& position, float volume) {
  if (!clip) {
    Log::Warning("PlayClipAtPoint: no clip");
    return;
  }
  world.System<Audio>().PlayAtPoint(clip, position, volume);
}

void AudioSource::OnEnable() {
  System().Add(this);
  // Happens on every enable, not just the first, because OnDisable stops all of the source's
  // voices.
  if (playOnAwake) Play();
}

void AudioSource::OnDisable() {
  Stop();
  if (auto* a = GetWorld().FindSystem<Audio>()) a->Remove(this);
}

}  // namespace kx
