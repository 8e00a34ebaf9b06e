/*
 * Plays the engine's sounds through OpenAL on a set of sources made at the start. Play loads a
 * clip's WAV file into a buffer on first use, takes a source from FreeSource and returns a new
 * voice id, which the other calls look up in voices_. sources_ and owner_ run in parallel:
 * owner_[i] is the voice on sources_[i], or 0 when it is free, and has to change together with
 * voices_. Update frees the sources whose sounds have ended.
 */
#include "platform/desktop/openal_audio.h"

#include <AL/al.h>
#include <AL/alc.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#if defined(__linux__) && !defined(__EMSCRIPTEN__)
#include <dlfcn.h>
#define KALVEX_QUIET_ALSA 1
#endif

#include "engine/core/files.h"
#include "engine/core/log.h"

namespace kx::platform {
namespace {

std::uint32_t U32(const std::string& b, std::size_t at) {
  // Little-endian: the hex bytes 44 AC 00 00 give 44100. The casts to unsigned char stop bytes
  // from 0x80 up from sign-extending. The caller makes sure that four bytes are there.
  return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) | static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24;
}
std::uint16_t U16(const std::string& b, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8);
}

#ifdef KALVEX_QUIET_ALSA
void IgnoreAlsaError(const char*, int, const char*, int, const char*, ...) {}
#endif

// Opening the device is quiet: without one, OpenAL and the ALSA library it tries print
// lines of their own, and the caller says once that sound is off. A user who set OpenAL's
// log level keeps it, and ALSA's messages with it.
class QuietDeviceOpen {
 public:
  QuietDeviceOpen() {
    if (std::getenv("ALSOFT_LOGLEVEL")) return;
    setenv("ALSOFT_LOGLEVEL", "0", 0);  // read once, by the first OpenAL call
#ifdef KALVEX_QUIET_ALSA
    alsa_ = dlopen("libasound.so.2", RTLD_LAZY | RTLD_LOCAL);
    // If the library or the function is missing, the pointers stay null and the device is opened
    // with ALSA's handler unchanged.
    if (alsa_) setHandler_ = reinterpret_cast<SetHandler>(dlsym(alsa_, "snd_lib_error_set_handler"));
    if (setHandler_) setHandler_(&IgnoreAlsaError);
#endif
  }
  ~QuietDeviceOpen() {
#ifdef KALVEX_QUIET_ALSA
    if (setHandler_) setHandler_(nullptr);  // ALSA's own handler again
    if (alsa_) dlclose(alsa_);
#endif
  }
  QuietDeviceOpen(const QuietDeviceOpen&) = delete;
  QuietDeviceOpen& operator=(const QuietDeviceOpen&) = delete;

 private:
#ifdef KALVEX_QUIET_ALSA
  using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
  using SetHandler = int (*)(Handler);
  void* alsa_ = nullptr;
  SetHandler setHandler_ = nullptr;
#endif
};

}  // namespace

// Walks the chunks after the 12-byte header up to the first data chunk, and returns 16-bit samples
// for 8-bit files too. On failure the result is a default WavData, which LoadClip recognises by
// its channels being 0.
WavData ParseWav(const std::string& bytes, std::string* error) {
  WavData out;
  auto fail = [&](const char* why) {
    if (error) *error = why;
    return WavData{};
  };
  if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0) return fail("not a RIFF/WAVE file");
  std::size_t at = 12;
  int format = 0, bits = 0;
  bool haveFmt = false;
  while (at + 8 <= bytes.size()) {
    std::string id = bytes.substr(at, 4);
    std::uint32_t size = U32(bytes, at + 4);
    std::size_t body = at + 8;
    // The loop condition keeps body within the file, so the subtraction cannot wrap. A chunk
    // claiming 1000 bytes with 600 left is read as 600.
    if (size > bytes.size() - body) size = static_cast<std::uint32_t>(bytes.size() - body);  // truncated: take what is there
    if (id == "fmt ") {
      // The last field read below, bits, ends at byte 16 of the chunk.
      if (size < 16) return fail("short fmt chunk");
      format = U16(bytes, body);
      out.channels = U16(bytes, body + 2);
      out.sampleRate = static_cast<int>(U32(bytes, body + 4));
      bits = U16(bytes, body + 14);
      haveFmt = true;
    } else if (id == "data") {
      if (!haveFmt) return fail("data before fmt");
      if (format != 1) return fail("not PCM");
      if (out.channels < 1 || out.channels > 2 || out.sampleRate < 1000 || out.sampleRate > 192000) return fail("unsupported channels or rate");
      if (bits == 16) {
        // The division drops an odd trailing byte.
        out.samples.resize(size / 2);
        for (std::size_t i = 0; i < out.samples.size(); ++i) out.samples[i] = static_cast<std::int16_t>(U16(bytes, body + 2 * i));
      } else if (bits == 8) {
        out.samples.resize(size);
        // 8-bit samples are unsigned around 128: 128 becomes 0, 255 becomes 32512 and 0 becomes
        // -32768.
        for (std::size_t i = 0; i < size; ++i) out.samples[i] = static_cast<std::int16_t>((static_cast<int>(static_cast<unsigned char>(bytes[body + i])) - 128) << 8);
      } else {
        return fail("only 8 and 16 bit samples");
      }
      // Keeps complete frames only: 5 stereo samples become 4.
      out.samples.resize(out.samples.size() - out.samples.size() % static_cast<std::size_t>(out.channels));
      return out;
    }
    // Chunks are padded to an even length, so a body of 5 bytes is followed by 1 to skip.
    at = body + size + (size & 1u);
  }
  return fail("no data chunk");
}

std::unique_ptr<OpenAlAudioBackend> OpenAlAudioBackend::Create(std::string* error, int voices) {
  ALCdevice* device = nullptr;
  {
    QuietDeviceOpen quiet;
    device = alcOpenDevice(nullptr);
  }
  if (!device) {
    if (error) *error = "no audio output device";
    return nullptr;
  }
  ALCcontext* context = alcCreateContext(device, nullptr);
  // Nothing owns the device and context yet, so they are released by hand. Once b holds them its
  // destructor does that, also for the return without voices below.
  if (!context || !alcMakeContextCurrent(context)) {
    if (context) alcDestroyContext(context);
    alcCloseDevice(device);
    if (error) *error = "cannot start OpenAL on the output device";
    return nullptr;
  }
  std::unique_ptr<OpenAlAudioBackend> b(new OpenAlAudioBackend());
  b->device_ = device;
  b->context_ = context;
  b->sources_.resize(static_cast<std::size_t>(std::clamp(voices, 1, 128)));
  alGenSources(static_cast<ALsizei>(b->sources_.size()), b->sources_.data());
  if (alGetError() != AL_NO_ERROR) {
    // Fewer sources than asked: take them one at a time.
    b->sources_.clear();
    for (int i = 0; i < voices; ++i) {
      ALuint s = 0;
      alGenSources(1, &s);
      if (alGetError() != AL_NO_ERROR) break;
      b->sources_.push_back(s);
    }
  }
  if (b->sources_.empty()) {
    if (error) *error = "OpenAL gave no voices";
    return nullptr;
  }
  b->owner_.assign(b->sources_.size(), 0);
  alListener3f(AL_POSITION, 0.0f, 0.0f, 0.0f);
  alListenerf(AL_GAIN, 1.0f);
  // Turns off attenuation by distance.
  alDistanceModel(AL_NONE);
  return b;
}

OpenAlAudioBackend::~OpenAlAudioBackend() {
  if (!context_) return;
  alcMakeContextCurrent(static_cast<ALCcontext*>(context_));
  // Sources go before buffers, since OpenAL refuses to delete a buffer still attached to a source.
  // The context must be current for both, and is unset before it is destroyed.
  for (ALuint s : sources_) alSourceStop(s);
  if (!sources_.empty()) alDeleteSources(static_cast<ALsizei>(sources_.size()), sources_.data());
  for (auto& [id, buffer] : buffers_) alDeleteBuffers(1, &buffer);
  alcMakeContextCurrent(nullptr);
  alcDestroyContext(static_cast<ALCcontext*>(context_));
  alcCloseDevice(static_cast<ALCdevice*>(device_));
}

bool OpenAlAudioBackend::LoadClip(AudioClip& clip) {
  // Buffers are kept by clip id, so a clip that loaded is not read again; its length and loaded
  // flag were set then.
  if (buffers_.count(clip.id)) return true;
  auto bytes = files::ReadText(clip.path);
  if (!bytes) return false;
  std::string error;
  WavData wav = ParseWav(*bytes, &error);
  if (wav.channels == 0) {
    Log::Warning("Sound \"" + clip.name + "\" cannot be played: " + error);
    return false;
  }
  ALuint buffer = 0;
  alGenBuffers(1, &buffer);
  // OpenAL copies the samples, so wav may go out of scope afterwards.
  alBufferData(buffer, wav.channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16, wav.samples.data(),
               static_cast<ALsizei>(wav.samples.size() * sizeof(std::int16_t)), wav.sampleRate);
  if (alGetError() != AL_NO_ERROR) {
    alDeleteBuffers(1, &buffer);
    return false;
  }
  buffers_[clip.id] = buffer;
  clip.length = wav.Seconds();
  clip.loaded = true;
  return true;
}

// Returns an index into sources_ with its owner_ entry cleared, or -1. The first source that is
// unowned or has stopped wins; the state check catches sounds that ended since the last Update.
int OpenAlAudioBackend::FreeSource() {
  for (std::size_t i = 0; i < sources_.size(); ++i) {
    if (owner_[i] == 0) return static_cast<int>(i);
    ALint state = 0;
    alGetSourcei(sources_[i], AL_SOURCE_STATE, &state);
    if (state == AL_STOPPED || state == AL_INITIAL) {
      voices_.erase(owner_[i]);
      owner_[i] = 0;
      return static_cast<int>(i);
    }
  }
  // Every voice busy: the oldest one-shot gives way.
  int oldest = -1;
  std::uint64_t best = ~0ull;
  for (std::size_t i = 0; i < sources_.size(); ++i) {
    auto it = voices_.find(owner_[i]);
    // Voices not marked oneShot are never taken here. With one-shots started at 4 and 7 and an
    // unmarked voice at 1, the one from 4 gives way; with no one-shot the result is -1 and Play
    // returns 0.
    if (it != voices_.end() && it->second.oneShot && it->second.started < best) {
      best = it->second.started;
      oldest = static_cast<int>(i);
    }
  }
  if (oldest >= 0) {
    alSourceStop(sources_[static_cast<std::size_t>(oldest)]);
    voices_.erase(owner_[static_cast<std::size_t>(oldest)]);
    owner_[static_cast<std::size_t>(oldest)] = 0;
  }
  return oldest;
}

VoiceId OpenAlAudioBackend::Play(const VoiceRequest& request) {
  if (!request.clip) return 0;
  if (!buffers_.count(request.clip->id) && !LoadClip(*request.clip)) return 0;
  int slot = FreeSource();
  if (slot < 0) return 0;
  ALuint s = sources_[static_cast<std::size_t>(slot)];
  // OpenAL does not let the buffer be changed while a source is playing or paused.
  alSourceStop(s);
  alSourcei(s, AL_BUFFER, static_cast<ALint>(buffers_[request.clip->id]));
  // OpenAL rejects a negative gain.
  alSourcef(s, AL_GAIN, std::max(0.0f, request.volume));
  alSourcef(s, AL_PITCH, std::clamp(request.pitch, 0.1f, 4.0f));
  alSourcei(s, AL_LOOPING, request.loop ? AL_TRUE : AL_FALSE);
  // The workshop is flat: sounds play centred; positioned ones keep their position for a
  // distance model that may be switched on later.
  alSourcei(s, AL_SOURCE_RELATIVE, request.spatial ? AL_FALSE : AL_TRUE);
  if (request.spatial) alSource3f(s, AL_POSITION, request.position.x, request.position.y, request.position.z);
  else alSource3f(s, AL_POSITION, 0.0f, 0.0f, 0.0f);
  // While paused the voice is only registered; SetPaused(false) starts it.
  if (!paused_) alSourcePlay(s);
  // Ids count up, so the id of a voice that has ended finds nothing in voices_ and is ignored by
  // the other calls.
  VoiceId id = next_++;
  owner_[static_cast<std::size_t>(slot)] = id;
  voices_[id] = Voice{s, request.oneShot, request.loop, order_++};
  return id;
}

void OpenAlAudioBackend::Stop(VoiceId voice) {
  auto it = voices_.find(voice);
  if (it == voices_.end()) return;
  alSourceStop(it->second.source);
  for (std::size_t i = 0; i < sources_.size(); ++i)
    if (owner_[i] == voice) owner_[i] = 0;
  voices_.erase(it);
}

bool OpenAlAudioBackend::IsPlaying(VoiceId voice) const {
  auto it = voices_.find(voice);
  if (it == voices_.end()) return false;
  // While paused, a voice still registered counts as playing, even one that has not started yet.
  if (paused_) return true;
  ALint state = 0;
  alGetSourcei(it->second.source, AL_SOURCE_STATE, &state);
  return state == AL_PLAYING || state == AL_PAUSED;
}

void OpenAlAudioBackend::SetVolume(VoiceId voice, float volume) {
  auto it = voices_.find(voice);
  if (it != voices_.end()) alSourcef(it->second.source, AL_GAIN, std::max(0.0f, volume));
}

void OpenAlAudioBackend::SetPosition(VoiceId voice, const Vec3& position) {
  auto it = voices_.find(voice);
  if (it != voices_.end()) alSource3f(it->second.source, AL_POSITION, position.x, position.y, position.z);
}

void OpenAlAudioBackend::SetListener(const Vec3& position) { alListener3f(AL_POSITION, position.x, position.y, position.z); }

void OpenAlAudioBackend::SetPaused(bool paused) {
  // Without this check a repeated SetPaused(false) would restart sounds, since alSourcePlay on a
  // playing source begins again from the start.
  if (paused == paused_) return;
  paused_ = paused;
  for (auto& [id, v] : voices_) {
    if (paused) alSourcePause(v.source);
    else alSourcePlay(v.source);
  }
}

void OpenAlAudioBackend::Update(double unscaledTime) {
  // Play may have set up a voice on a reused source that still reads AL_STOPPED; freeing it here
  // would lose it before the resume.
  if (paused_) return;
  for (std::size_t i = 0; i < sources_.size(); ++i) {
    if (owner_[i] == 0) continue;
    ALint state = 0;
    alGetSourcei(sources_[i], AL_SOURCE_STATE, &state);
    if (state == AL_STOPPED) {
      voices_.erase(owner_[i]);
      owner_[i] = 0;
    }
  }
}

}  // namespace kx::platform
