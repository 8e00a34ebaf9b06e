// Particle bursts, audio voices through the recording backend, and vibration.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "engine/audio/audio.h"
#include "engine/core/log.h"
#include "engine/device/haptics.h"
#include "engine/particles/particle_system.h"
#include "support/test_world.h"

using kx::Vec3;
using kxtest::TempDir;
using kxtest::TestWorld;

namespace {

// Steps a test world by hand and checks what its effects leave behind: live particles, recorded
// voices and recorded vibrations. The particle tests build their system with MakeFlash, whose
// fixed burst, lifetime, speeds and spread are the numbers the expectations are worked out from.
// The audio tests share a fixture that writes a sound file, opens a world on its folder and keeps
// pointers to the recorder and one source. Ages and counts depend on the order of Play, Step and
// Stop.
kx::ParticleSystem* MakeFlash(kx::World& w, Vec3 pos) {
  kx::SceneObject* o = w.CreateObject("Flash");
  o->GetTransform().SetPosition(pos);
  auto* p = o->AddComponent<kx::ParticleSystem>();
  p->burstCount = 5;
  p->lifetime = 0.3f;
  p->startSpeedMin = 1.0f;
  p->startSpeedMax = 2.0f;
  p->spreadAngle = 30.0f;
  return p;
}

// Two bursts overlap, one emitted at time 0 and one at 0.1 s, each living 0.3 s. The live count
// therefore goes 5, 10, 5, 0 as the clock reaches 0, 0.1, 0.3 and 0.4 s.
TEST(ParticleSystem, PlayReTriggersABurstAndParticlesAgeOut) {
  TestWorld w;
  auto* flash = MakeFlash(*w, Vec3(1, 2, 0));
  EXPECT_FALSE(flash->IsPlaying());
  flash->Play();
  ASSERT_EQ(flash->Particles().size(), 5u);
  for (const kx::Particle& p : flash->Particles()) {
    EXPECT_EQ(p.position, Vec3(1, 2, 0));
    const float speed = glm::length(p.velocity);
    EXPECT_GE(speed, 1.0f - 1e-5f);
    EXPECT_LE(speed, 2.0f + 1e-5f);
    EXPECT_LE(kx::maths::Angle(p.velocity, Vec3(0, 1, 0)), 30.0f + 1e-3f);
  }
  w.Step(0.1f);
  flash->Play();  // while still playing: another burst
  EXPECT_EQ(flash->Particles().size(), 10u);
  EXPECT_EQ(flash->PlayCount(), 2);
  EXPECT_TRUE(flash->IsPlaying());
  w.Step(0.1f, 2);  // the first burst is 0.3 s old
  EXPECT_EQ(flash->Particles().size(), 5u);
  w.Step(0.1f);
  EXPECT_TRUE(flash->Particles().empty());
  EXPECT_FALSE(flash->IsPlaying());

  // Steady emission for a duration, then Stop keeps or clears what is alive.
  flash->burstCount = 0;
  // With no burst, 20 particles a second for 0.5 s give about 10. The ten steps cover 1 s, well
  // past the duration, and the 10 s lifetime keeps early particles from ageing out before the
  // count.
  flash->emissionRate = 20.0f;
  flash->duration = 0.5f;
  flash->lifetime = 10.0f;
  flash->Play();
  w.Step(0.1f, 10);
  EXPECT_NEAR(static_cast<float>(flash->Particles().size()), 10.0f, 1.0f);
  EXPECT_FALSE(flash->IsEmitting());
  flash->Stop();
  EXPECT_TRUE(flash->IsPlaying());
  flash->Stop(true);
  EXPECT_FALSE(flash->IsPlaying());
}

TEST(ParticleSystem, AFollowedObjectCarriesTheSystemAndItsLiveParticles) {
  TestWorld w;
  auto* flash = MakeFlash(*w, Vec3(1, 2, 0));
  // With no speed of their own the particles change place only by being carried, so they must land
  // exactly on the muzzle's new position.
  flash->startSpeedMin = flash->startSpeedMax = 0.0f;
  kx::SceneObject* muzzle = w->CreateObject("Muzzle");
  muzzle->GetTransform().SetPosition(Vec3(1, 2, 0));
  flash->follow = muzzle;
  flash->Play();
  muzzle->GetTransform().SetPosition(Vec3(1.5f, 2.5f, 0));
  w.Step(0.05f);
  EXPECT_EQ(flash->GetTransform().Position(), Vec3(1.5f, 2.5f, 0));
  for (const kx::Particle& p : flash->Particles()) EXPECT_EQ(p.position, Vec3(1.5f, 2.5f, 0));

  // A followed object that is gone leaves the system where it was.
  w->DestroyImmediate(muzzle);
  w.Step(0.05f);
  EXPECT_EQ(flash->GetTransform().Position(), Vec3(1.5f, 2.5f, 0));
  ASSERT_FALSE(flash->Particles().empty());
  EXPECT_EQ(flash->Particles()[0].position, Vec3(1.5f, 2.5f, 0));

  // Nor does an object below the system's own move it (it would run away at every step).
  kx::SceneObject* child = w->CreateObject("Child");
  child->SetParent(&flash->Owner(), false);
  child->GetTransform().SetLocalPosition(Vec3(1, 0, 0));
  // The child sits 1 unit from its parent, so following it would push both on by a unit at each
  // step: after three steps x would be 4.5, not 1.5.
  flash->follow = child;
  w.Step(0.05f, 3);
  EXPECT_EQ(flash->GetTransform().Position(), Vec3(1.5f, 2.5f, 0));
}

TEST(ParticleSystem, SimulationRepeatsExactlyForTheSameSeed) {
  // Seeding comes before Play, because the burst draws its random speeds and directions there.
  // Gravity and drag are switched on so that the integration is compared too, and the positions
  // must match exactly, with no tolerance.
  auto run = [](std::uint64_t seed) {
    TestWorld w;
    w->GetRandom().Seed(seed);
    auto* flash = MakeFlash(*w, Vec3(0));
    flash->gravity = 1.0f;
    flash->drag = 0.5f;
    flash->Play();
    w.Step(0.05f, 3);
    std::vector<Vec3> out;
    for (const kx::Particle& p : flash->Particles()) out.push_back(p.position);
    return out;
  };
  EXPECT_EQ(run(7), run(7));
  EXPECT_NE(run(7), run(8));
}

// Builds a mono 16-bit PCM WAV: a 44-byte header, then two zero bytes a sample, which is silence.
// For 1000 Hz and 300 samples the data size is 600, the RIFF size 636 and the byte rate 2000. The
// numbers are copied in the host's byte order, which must be little-endian to suit the format.
void WriteWav(const TempDir& dir, const std::string& name, int sampleRate, int samples) {
  std::string data(44 + samples * 2, '\0');
  auto put32 = [&](int at, std::uint32_t v) { std::memcpy(&data[at], &v, 4); };
  auto put16 = [&](int at, std::uint16_t v) { std::memcpy(&data[at], &v, 2); };
  std::memcpy(&data[0], "RIFF", 4);
  put32(4, static_cast<std::uint32_t>(36 + samples * 2));
  std::memcpy(&data[8], "WAVEfmt ", 8);
  put32(16, 16);
  put16(20, 1);
  put16(22, 1);
  put32(24, static_cast<std::uint32_t>(sampleRate));
  put32(28, static_cast<std::uint32_t>(sampleRate * 2));
  put16(32, 2);
  put16(34, 16);
  std::memcpy(&data[36], "data", 4);
  put32(40, static_cast<std::uint32_t>(samples * 2));
  dir.Write("sounds/" + name + ".wav", data);
}

// The sound file is written before the world is opened on its folder. Since dir is declared before
// w, it is destroyed after it, so the folder outlasts the world. The raw pointers are usable only
// while w lives.
struct AudioFixture : ::testing::Test {
  AudioFixture() {
    WriteWav(dir, "shot", 1000, 300);  // 0.3 s
    w = std::make_unique<TestWorld>("", dir.path);
    audio = &(**w).System<kx::Audio>();
    recorder = audio->Recorder();
    gun = (**w).CreateObject("Gun");
    gun->GetTransform().SetPosition(Vec3(3, 4, 0));
    source = gun->AddComponent<kx::AudioSource>();
    source->clip = "shot";
    source->volume = 0.5f;
  }
  TempDir dir;
  std::unique_ptr<TestWorld> w;
  kx::Audio* audio;
  kx::HeadlessAudioBackend* recorder;
  kx::SceneObject* gun;
  kx::AudioSource* source;
};

TEST_F(AudioFixture, ClipsKnowTheirLengthAndVoicesEndAfterIt) {
  ASSERT_NE(recorder, nullptr);
  kx::AudioClipHandle shot = audio->Clip("shot");
  EXPECT_EQ(shot, audio->Clip("shot"));
  EXPECT_TRUE(shot->loaded);
  EXPECT_FLOAT_EQ(shot->length, 0.3f);
  kx::AudioClipHandle missing = audio->Clip("click");  // no file: still a recordable handle
  EXPECT_FALSE(missing->loaded);
  EXPECT_EQ(audio->Clip(""), nullptr);

  // Two steps bring the 0.3 s clip to 0.2 s, still sounding; two more bring it to 0.4 s, past its
  // end. The voice ran out by itself, so its record is not marked as stopped.
  source->Play();
  EXPECT_TRUE(source->IsPlaying());
  w->Step(0.1f, 2);
  EXPECT_TRUE(source->IsPlaying());
  w->Step(0.1f, 2);
  EXPECT_FALSE(source->IsPlaying());
  ASSERT_EQ(recorder->Records().size(), 1u);
  const auto& r = recorder->Records()[0];
  EXPECT_EQ(r.clip, "shot");
  EXPECT_EQ(r.volume, 0.5f);
  EXPECT_EQ(r.emitter, "Gun");
  EXPECT_FALSE(r.oneShot);
  EXPECT_FALSE(r.stopped);
}

TEST_F(AudioFixture, PlayRestartsOneShotsOverlapAndStopSilencesAll) {
  source->Play();
  w->Step(0.1f);
  source->Play();  // restart: the first voice is stopped
  ASSERT_EQ(recorder->Records().size(), 2u);
  EXPECT_TRUE(recorder->Records()[0].stopped);
  EXPECT_EQ(recorder->LiveVoices(), 1u);

  source->Stop();
  source->PlayOneShot(1.0f);
  w->Step(0.1f);
  // The argument scales the source's volume of 0.5, so 0.5 is recorded as 0.25 and 2.0 as 1.0. The
  // one-shot started 0.1 s earlier is still sounding and makes the third live voice.
  source->PlayOneShot(0.5f);
  source->PlayOneShot("click", 2.0f);
  EXPECT_EQ(recorder->LiveVoices(), 3u);  // overlapping voices
  ASSERT_EQ(recorder->Records().size(), 5u);
  EXPECT_EQ(recorder->Records()[3].volume, 0.25f);
  EXPECT_TRUE(recorder->Records()[3].oneShot);
  EXPECT_EQ(recorder->Records()[4].clip, "click");
  EXPECT_EQ(recorder->Records()[4].volume, 1.0f);
  EXPECT_EQ(recorder->CountOf("shot"), 4u);
  EXPECT_TRUE(source->IsPlaying());
  source->Stop();
  EXPECT_FALSE(source->IsPlaying());
  EXPECT_EQ(recorder->LiveVoices(), 0u);

  // Disabled sources refuse to play; disabling stops a looping voice.
  source->loop = true;
  source->Play();
  w->Step(1.0f);
  EXPECT_TRUE(source->IsPlaying());
  source->SetEnabled(false);
  EXPECT_EQ(recorder->LiveVoices(), 0u);
  kx::LogCapture log;
  const std::size_t before = recorder->Records().size();
  source->Play();
  EXPECT_EQ(recorder->Records().size(), before);
  EXPECT_TRUE(log.Contains("cannot play while disabled"));
}

TEST_F(AudioFixture, ClipAtPointAndMasterVolume) {
  audio->SetMasterVolume(0.5f);
  w->Step(0.25f);
  kx::AudioSource::PlayClipAtPoint(**w, "shot", Vec3(0, 0, -20), 0.8f);
  ASSERT_EQ(recorder->Records().size(), 1u);
  const auto& r = recorder->Records()[0];
  EXPECT_EQ(r.volume, 0.8f * 0.5f);
  EXPECT_EQ(r.position, Vec3(0, 0, -20));
  EXPECT_TRUE(r.spatial);
  EXPECT_EQ(r.emitter, "");
  EXPECT_EQ(r.frame, (**w).GetTime().FrameCount());
  EXPECT_DOUBLE_EQ(r.time, (**w).GetTime().UnscaledTime());

  // A positioned source follows its object.
  source->spatialBlend = 1.0f;
  source->PlayOneShot();
  gun->GetTransform().SetPosition(Vec3(7, 0, 0));
  w->Step(0.05f);
  EXPECT_EQ(recorder->Records().back().position, Vec3(7, 0, 0));
  // Destroying the object ends its voices; the point voice plays on.
  w->world->Destroy(gun);
  // At the checks below the point voice is 0.1 s old, within the clip's 0.3 s, so it is the one
  // voice still live.
  w->Step(0.05f);
  ASSERT_EQ(recorder->Records().size(), 2u);
  EXPECT_TRUE(recorder->Records()[1].stopped);
  EXPECT_FALSE(recorder->Records()[0].stopped);
  EXPECT_EQ(recorder->LiveVoices(), 1u);
}

TEST(Haptics, VibrationIsRecordedAndLoggedAtDebugLevel) {
  TestWorld w;
  kx::LogCapture log;
  auto& haptics = w->System<kx::Haptics>();
  w.Step(0.1f);
  haptics.Vibrate(20);
  haptics.Vibrate(0);
  ASSERT_NE(haptics.Recorder(), nullptr);
  ASSERT_EQ(haptics.Recorder()->Calls().size(), 1u);
  EXPECT_EQ(haptics.Recorder()->Calls()[0].milliseconds, 20);
  EXPECT_EQ(haptics.Recorder()->Calls()[0].frame, 1);
  ASSERT_FALSE(log.Entries().empty());
  EXPECT_EQ(log.Entries().back().level, kx::LogLevel::Debug);
  EXPECT_EQ(log.Entries().back().message, "Vibrate 20 ms");

  // Stands in for the recording backend: after the swap calls reach this one and Recorder()
  // returns null. The world's haptics own the backend, so the total is kept outside it, where the
  // test can read it.
  struct Counting : kx::HapticsBackend {
    int* total;
    explicit Counting(int* t) : total(t) {}
    void Vibrate(int ms) override { *total += ms; }
  };
  int total = 0;
  haptics.SetBackend(std::make_unique<Counting>(&total));
  haptics.Vibrate(20);
  EXPECT_EQ(total, 20);
  EXPECT_EQ(haptics.Recorder(), nullptr);
}

}  // namespace
