/*
 * Builds the game's sound clips sample by sample and packs them as WAV bytes. SynthesiseWav looks
 * a name up in kEntries, runs that recipe to get a float buffer, and hands the buffer to
 * EncodeWav, which evens out the level and writes the header and samples. Most recipes layer
 * Impact for knocks and clicks with Scrape for sliding parts; the shots and blasts shape noise and
 * a low sine in their own loops. Noise seeds are fixed in the recipes, so a clip comes out the
 * same on each call within a build.
 */
#include "sounds/sound_synth.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace sounds {
namespace {

// Samples per second. Buffer lengths, filter coefficients, the fade and the WAV header are derived
// from it, so one sample lasts about 45 microseconds throughout.
constexpr int kRate = 22050;
constexpr float kPi = 3.14159265f;

struct Noise {
  std::uint32_t state;
  // A xorshift generator stays at zero once its state is zero, so a seed of 0 is replaced by 1.
  explicit Noise(std::uint32_t seed) : state(seed ? seed : 1) {}
  float Next() {  // -1..1
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    // Dividing by 2^31 maps the 32-bit state to 0..2, and the subtraction centres it: a state of
    // 2^31 gives 0.
    return static_cast<float>(state) / 2147483648.0f - 1.0f;
  }
};

// One-pole low-pass and high-pass filters.
struct LowPass {
  float a, y = 0.0f;
  // The coefficient is the share of the gap to the input that is closed per sample. A cutoff of
  // 1800 Hz gives about 0.40, and 7000 Hz about 0.86, which follows the input more closely.
  explicit LowPass(float cutoff) : a(1.0f - std::exp(-2.0f * kPi * cutoff / kRate)) {}
  // The last output is kept in y, so a filter must be fed one sample at a time in order, and
  // separate signals need separate filters.
  float operator()(float x) { return y += a * (x - y); }
};
struct HighPass {
  LowPass lp;
  explicit HighPass(float cutoff) : lp(cutoff) {}
  // What the low-pass lets through is taken away, which leaves the part above the cutoff.
  float operator()(float x) { return x - lp(x); }
};

using Clip = std::vector<float>;

// Starts silent, so layers can be added straight away. The length is cut down to whole samples:
// 0.5 s gives 11025.
Clip Make(float seconds) { return Clip(static_cast<std::size_t>(seconds * kRate), 0.0f); }
float T(std::size_t i) { return static_cast<float>(i) / kRate; }

// Adds a metallic impact at time `at`: inharmonic partials with fast decays.
void Impact(Clip& c, float at, float gain, float base, float decay, std::uint32_t seed) {
  // Multiples of the base frequency. They are not whole numbers, which makes the sum ring like
  // metal rather than sound like a musical note.
  static const float ratios[] = {1.0f, 1.47f, 2.09f, 2.76f, 3.63f, 4.81f};
  Noise n(seed);
  LowPass body(base * 3.0f);
  // A start time beyond the end of the clip adds nothing, and a ring that outlasts the clip is cut
  // off there.
  std::size_t start = static_cast<std::size_t>(at * kRate);
  for (std::size_t i = start; i < c.size(); ++i) {
    float t = T(i - start);
    float v = 0.0f;
    // Higher partials are quieter and die sooner, and each starts k radians into its cycle. With
    // base 1400 and decay 0.02, partial 2 runs at 2926 Hz, fades with a time constant of 0.01 s
    // and has a third of the weight.
    for (int k = 0; k < 6; ++k) v += std::sin(2.0f * kPi * base * ratios[k] * t + static_cast<float>(k)) * std::exp(-t / (decay / (1.0f + 0.5f * static_cast<float>(k)))) / (1.0f + static_cast<float>(k));
    // A burst of filtered noise marks the moment of contact. Its 4 ms decay is fixed, so changing
    // decay alters the ring but not the click.
    float click = body(n.Next()) * std::exp(-t / 0.004f) * 2.5f;
    c[i] += gain * (0.5f * v + click);
  }
}

// Adds band-limited noise with an envelope.
void Scrape(Clip& c, float from, float to, float gain, float low, float high, std::uint32_t seed) {
  Noise n(seed);
  LowPass lp(high);
  HighPass hp(low);
  // The end is held to the clip's length. A start at or past that end skips the loop, so the
  // subtraction b - a inside it cannot wrap.
  std::size_t a = static_cast<std::size_t>(from * kRate), b = std::min(c.size(), static_cast<std::size_t>(to * kRate));
  for (std::size_t i = a; i < b; ++i) {
    float u = static_cast<float>(i - a) / static_cast<float>(std::max<std::size_t>(1, b - a));
    // Half a sine wave: silent at the start, full in the middle and back near zero at the end, so
    // the noise enters and leaves without a click.
    float env = std::sin(kPi * u);
    // A 37 Hz wobble between 0.2 and 1.0 that gives the noise a grating feel.
    float rough = 0.6f + 0.4f * std::sin(2.0f * kPi * 37.0f * T(i));
    // The low-pass at high and then the high-pass at low leave the band between them. The result
    // is added, so scrapes and impacts can overlap.
    c[i] += gain * env * rough * hp(lp(n.Next()));
  }
}

Clip Shot(bool suppressed) {
  Clip c = Make(suppressed ? 0.35f : 0.6f);
  Noise n(suppressed ? 21 : 11);
  LowPass crackLp(suppressed ? 1800.0f : 7000.0f), boomLp(suppressed ? 300.0f : 500.0f), tailLp(suppressed ? 700.0f : 1400.0f);
  for (std::size_t i = 0; i < c.size(); ++i) {
    float t = T(i);
    // One draw per sample feeds the three filters. Another draw here would shift the noise
    // sequence and change the whole clip.
    float noise = n.Next();
    float crack = crackLp(noise) * std::exp(-t / (suppressed ? 0.004f : 0.006f)) * (suppressed ? 0.5f : 1.6f);
    // The suppressed thump stays at 70 Hz. The open one slides from 95 to 50 Hz over the first
    // 0.12 s, passing 72.5 at 0.06 s, and then holds.
    float f = suppressed ? 70.0f : 95.0f - 45.0f * std::min(t / 0.12f, 1.0f);
    float boom = (std::sin(2.0f * kPi * f * t) * 0.8f + boomLp(noise) * 3.0f) * std::exp(-t / (suppressed ? 0.05f : 0.09f));
    float tail = tailLp(noise) * std::exp(-t / (suppressed ? 0.08f : 0.22f)) * (suppressed ? 0.3f : 0.7f);
    // This assigns instead of adding, so the Impact layer has to come after the loop or it would
    // be overwritten.
    c[i] = crack + boom * (suppressed ? 0.55f : 1.0f) + tail;
  }
  if (suppressed) Impact(c, 0.0f, 0.25f, 900.0f, 0.02f, 23);  // the action cycling is what is heard
  else Impact(c, 0.0f, 0.15f, 1400.0f, 0.02f, 13);
  return c;
}

Clip TriggerClick() {
  Clip c = Make(0.08f);
  Impact(c, 0.0f, 0.5f, 2600.0f, 0.008f, 31);
  Impact(c, 0.025f, 0.25f, 3400.0f, 0.006f, 32);
  return c;
}

Clip SelectorClick() {
  Clip c = Make(0.06f);
  Impact(c, 0.0f, 0.55f, 3100.0f, 0.006f, 41);
  return c;
}

// The scrape covers the travel and the louder knock at 0.19 s is the stop. It lands just before
// the scrape ends, so no gap is heard between them.
Clip BoltBack() {
  Clip c = Make(0.28f);
  Scrape(c, 0.0f, 0.2f, 0.35f, 800.0f, 5000.0f, 51);
  Impact(c, 0.0f, 0.35f, 1700.0f, 0.015f, 52);
  Impact(c, 0.19f, 0.7f, 1100.0f, 0.04f, 53);
  return c;
}

Clip BoltForward() {
  Clip c = Make(0.3f);
  Scrape(c, 0.0f, 0.12f, 0.3f, 900.0f, 6000.0f, 61);
  Impact(c, 0.11f, 0.9f, 900.0f, 0.05f, 62);
  Impact(c, 0.13f, 0.4f, 1500.0f, 0.03f, 63);
  return c;
}

Clip MagOut() {
  Clip c = Make(0.32f);
  Impact(c, 0.0f, 0.5f, 1900.0f, 0.012f, 71);
  Scrape(c, 0.03f, 0.3f, 0.22f, 400.0f, 3000.0f, 72);
  return c;
}

// The reverse of MagOut: the slide comes first, then the seating knock as the slide ends, with a
// lighter, higher click 25 ms later.
Clip MagIn() {
  Clip c = Make(0.3f);
  Scrape(c, 0.0f, 0.14f, 0.22f, 400.0f, 3000.0f, 81);
  Impact(c, 0.14f, 0.8f, 1200.0f, 0.03f, 82);
  Impact(c, 0.165f, 0.5f, 2100.0f, 0.015f, 83);
  return c;
}

Clip CaseBounce() {
  Clip c = Make(0.5f);
  // The gaps shrink from 160 to 110 to 70 ms while the gains fall, as with an object losing height
  // at each bounce.
  const float at[] = {0.0f, 0.16f, 0.27f, 0.34f};
  const float gain[] = {0.6f, 0.4f, 0.25f, 0.12f};
  for (int k = 0; k < 4; ++k) {
    // Two rings make up one bounce. This one rises by 300 Hz per bounce, from 3900 to 4800, while
    // the other stays at 5300. Seeds 91 to 94 and 95 to 98 keep their noise apart.
    Impact(c, at[k], gain[k] * 0.4f, 3900.0f + 300.0f * static_cast<float>(k), 0.09f, 91 + static_cast<std::uint32_t>(k));
    Impact(c, at[k], gain[k] * 0.3f, 5300.0f, 0.05f, 95 + static_cast<std::uint32_t>(k));
  }
  return c;
}

// ---- Pistol: slide and hammer ----

Clip SlideBack() {
  Clip c = Make(0.2f);
  Scrape(c, 0.0f, 0.12f, 0.3f, 1200.0f, 7000.0f, 101);
  Impact(c, 0.0f, 0.3f, 2300.0f, 0.01f, 102);
  Impact(c, 0.12f, 0.6f, 1600.0f, 0.025f, 103);
  return c;
}

Clip SlideForward() {
  Clip c = Make(0.22f);
  Scrape(c, 0.0f, 0.07f, 0.25f, 1400.0f, 8000.0f, 111);
  Impact(c, 0.07f, 0.85f, 1300.0f, 0.035f, 112);
  Impact(c, 0.085f, 0.35f, 2400.0f, 0.02f, 113);
  return c;
}

Clip Hammer() {
  Clip c = Make(0.1f);
  Impact(c, 0.0f, 0.7f, 2000.0f, 0.012f, 121);
  // Only 4 ms after the first hit, so the two blend into one sharp snap.
  Impact(c, 0.004f, 0.3f, 4200.0f, 0.006f, 122);
  return c;
}

// ---- Long guns: pump shotgun and bolt-action rifle ----

Clip ShotgunShot() {
  Clip c = Make(0.9f);
  Noise n(111);
  LowPass crackLp(5000.0f), boomLp(320.0f), tailLp(900.0f);
  for (std::size_t i = 0; i < c.size(); ++i) {
    float t = T(i);
    float noise = n.Next();
    float crack = crackLp(noise) * std::exp(-t / 0.008f) * 1.4f;
    // Lower and slower than the sweep in Shot: 70 down to 35 Hz over 0.2 s. The longer decays
    // below fit the 0.9 s clip.
    float f = 70.0f - 35.0f * std::min(t / 0.2f, 1.0f);
    float boom = (std::sin(2.0f * kPi * f * t) * 1.0f + boomLp(noise) * 3.5f) * std::exp(-t / 0.14f);
    float tail = tailLp(noise) * std::exp(-t / 0.32f) * 0.8f;
    c[i] = crack + boom + tail;
  }
  return c;
}

Clip PumpBack() {
  Clip c = Make(0.3f);
  Impact(c, 0.0f, 0.3f, 1300.0f, 0.02f, 121);
  Scrape(c, 0.01f, 0.2f, 0.3f, 300.0f, 2600.0f, 122);
  Impact(c, 0.2f, 0.8f, 800.0f, 0.05f, 123);
  return c;
}

Clip PumpForward() {
  Clip c = Make(0.3f);
  Scrape(c, 0.0f, 0.15f, 0.3f, 300.0f, 2800.0f, 131);
  Impact(c, 0.15f, 0.9f, 700.0f, 0.06f, 132);
  Impact(c, 0.17f, 0.4f, 1600.0f, 0.03f, 133);
  return c;
}

Clip ShellInsert() {
  Clip c = Make(0.22f);
  Scrape(c, 0.0f, 0.07f, 0.15f, 500.0f, 3500.0f, 141);
  Impact(c, 0.07f, 0.55f, 1500.0f, 0.025f, 142);
  Impact(c, 0.09f, 0.25f, 2400.0f, 0.012f, 143);
  return c;
}

Clip BoltLift() {
  Clip c = Make(0.16f);
  Impact(c, 0.0f, 0.45f, 2200.0f, 0.012f, 151);
  Scrape(c, 0.01f, 0.1f, 0.12f, 1200.0f, 6000.0f, 152);
  return c;
}

Clip BoltLock() {
  Clip c = Make(0.2f);
  Scrape(c, 0.0f, 0.06f, 0.12f, 1000.0f, 5000.0f, 161);
  Impact(c, 0.05f, 0.85f, 1250.0f, 0.035f, 162);
  return c;
}

// ---- Revolver ----

Clip RevolverShot() {
  // Starts from the finished open shot, so a change to Shot(false) is heard here and in MgShot as
  // well.
  Clip c = Shot(false);
  Impact(c, 0.0f, 0.2f, 700.0f, 0.05f, 101);  // the heavier, ringing report of a short barrel
  return c;
}

// Pawl over the ratchet while the cylinder turns: a run of small ticks, the last one locking.
Clip CylinderRatchet() {
  Clip c = Make(0.22f);
  // Ticks fall at 0, 35, 70 and 105 ms. The locking click at 160 ms comes after a longer gap and
  // is much louder, so it stands out as the end of the run.
  for (int k = 0; k < 4; ++k) Impact(c, 0.035f * static_cast<float>(k), 0.12f, 4200.0f, 0.004f, 111 + static_cast<std::uint32_t>(k));
  Impact(c, 0.16f, 0.55f, 2500.0f, 0.012f, 115);
  return c;
}

Clip CraneOpen() {
  Clip c = Make(0.3f);
  Impact(c, 0.0f, 0.45f, 2300.0f, 0.01f, 121);  // latch
  Scrape(c, 0.02f, 0.22f, 0.18f, 600.0f, 4000.0f, 122);
  Impact(c, 0.2f, 0.3f, 1300.0f, 0.03f, 123);
  return c;
}

Clip CraneClose() {
  Clip c = Make(0.28f);
  Scrape(c, 0.0f, 0.12f, 0.16f, 600.0f, 4000.0f, 131);
  Impact(c, 0.12f, 0.75f, 1500.0f, 0.025f, 132);
  Impact(c, 0.135f, 0.4f, 2800.0f, 0.01f, 133);
  return c;
}

Clip EjectorRod() {
  Clip c = Make(0.26f);
  Scrape(c, 0.0f, 0.16f, 0.2f, 900.0f, 5000.0f, 141);
  Impact(c, 0.15f, 0.4f, 1900.0f, 0.02f, 142);
  return c;
}

Clip HammerCock() {
  Clip c = Make(0.16f);
  Impact(c, 0.0f, 0.3f, 3000.0f, 0.006f, 151);
  Impact(c, 0.07f, 0.7f, 2200.0f, 0.012f, 152);  // the sear catching
  return c;
}

Clip HammerFall() {
  Clip c = Make(0.14f);
  Impact(c, 0.0f, 0.8f, 1600.0f, 0.02f, 161);
  return c;
}

Clip RoundIn() {
  Clip c = Make(0.12f);
  Scrape(c, 0.0f, 0.05f, 0.12f, 1200.0f, 6000.0f, 171);
  Impact(c, 0.05f, 0.35f, 3600.0f, 0.015f, 172);
  return c;
}

// Belt-fed machine gun.
Clip MgShot() {
  Clip c = Shot(false);
  // Stays silent and serves as the loop bound. Its 0.6 s must not exceed the length of
  // Shot(false), because the loop writes to c at the same index.
  Clip extra = Make(0.6f);
  Noise n(181);
  LowPass boomLp(260.0f);
  for (std::size_t i = 0; i < extra.size(); ++i) {
    float t = T(i);
    // Adds a 62 Hz thump and deep noise on top of the shot, fading with a 70 ms time constant.
    c[i] += (std::sin(2.0f * kPi * 62.0f * t) * 0.5f + boomLp(n.Next()) * 2.0f) * std::exp(-t / 0.07f);
  }
  return c;
}

Clip FeedCoverOpen() {
  Clip c = Make(0.3f);
  Impact(c, 0.0f, 0.5f, 1700.0f, 0.02f, 191);  // latch lets go
  Scrape(c, 0.02f, 0.2f, 0.12f, 400.0f, 3000.0f, 192);
  Impact(c, 0.19f, 0.45f, 1100.0f, 0.04f, 193);  // neutral clack at the end of the swing
  return c;
}

Clip FeedCoverClose() {
  Clip c = Make(0.25f);
  Impact(c, 0.0f, 0.85f, 1250.0f, 0.035f, 201);
  Impact(c, 0.02f, 0.4f, 2600.0f, 0.012f, 202);
  return c;
}

Clip FeedCoverTouch() {
  Clip c = Make(0.08f);
  Impact(c, 0.0f, 0.3f, 2900.0f, 0.008f, 211);
  return c;
}

Clip BeltRattle() {
  Clip c = Make(0.9f);
  // The k % 3 term shifts ticks off the 50 ms grid: they fall at 0, 60, 120, 150, 210 ms and so
  // on. Pitch repeats every four ticks and timing every three, so the pattern as a whole repeats
  // after twelve and sounds less mechanical.
  for (int k = 0; k < 14; ++k)
    Impact(c, 0.05f * static_cast<float>(k) + 0.01f * static_cast<float>(k % 3), 0.12f, 3600.0f + 150.0f * static_cast<float>(k % 4), 0.01f,
           221 + static_cast<std::uint32_t>(k));
  Scrape(c, 0.0f, 0.8f, 0.08f, 1500.0f, 7000.0f, 240);
  return c;
}

Clip BeltFinish() {
  Clip c = Make(0.22f);
  Impact(c, 0.0f, 0.7f, 900.0f, 0.05f, 251);  // the slap of the cover
  Impact(c, 0.01f, 0.3f, 2200.0f, 0.015f, 252);
  return c;
}

// Dust-cover rifle.
Clip DustCoverSnap() {
  Clip c = Make(0.12f);
  Impact(c, 0.0f, 0.55f, 3100.0f, 0.01f, 261);
  Impact(c, 0.012f, 0.25f, 4700.0f, 0.006f, 262);
  return c;
}

Clip LatchClick() {
  Clip c = Make(0.1f);
  Impact(c, 0.0f, 0.4f, 2400.0f, 0.008f, 271);
  Impact(c, 0.04f, 0.3f, 3300.0f, 0.006f, 272);
  return c;
}



// Rocket launcher, hand grenade and under-barrel launcher.
Clip RocketSlide() {
  Clip c = Make(0.35f);
  Scrape(c, 0.0f, 0.3f, 0.3f, 300.0f, 2500.0f, 301);
  Impact(c, 0.29f, 0.4f, 700.0f, 0.03f, 302);
  return c;
}

Clip RocketScrew() {
  Clip c = Make(0.5f);
  // Six clicks 70 ms apart, each 90 Hz higher than the last, suggest a thread tightening; the
  // lower knock at 0.44 s ends it.
  for (int k = 0; k < 6; ++k) Impact(c, 0.07f * static_cast<float>(k), 0.25f, 2300.0f + 90.0f * static_cast<float>(k), 0.01f, 311 + static_cast<std::uint32_t>(k));
  Impact(c, 0.44f, 0.6f, 1300.0f, 0.03f, 318);
  return c;
}

Clip RocketSeat() {
  Clip c = Make(0.4f);
  Scrape(c, 0.0f, 0.2f, 0.25f, 250.0f, 2000.0f, 321);
  // The 320 Hz base, low beside the other impacts, and the 80 ms decay give a heavy thud.
  Impact(c, 0.2f, 0.9f, 320.0f, 0.08f, 322);
  return c;
}

Clip RocketLaunch() {
  Clip c = Make(1.4f);
  Noise n(331);
  LowPass boomLp(380.0f), hissLp(5000.0f);
  HighPass hissHp(900.0f);
  for (std::size_t i = 0; i < c.size(); ++i) {
    float t = T(i);
    float noise = n.Next();
    float boom = (std::sin(2.0f * kPi * (60.0f - 25.0f * std::min(t / 0.3f, 1.0f)) * t) * 0.7f + boomLp(noise) * 3.5f) * std::exp(-t / 0.18f);
    // Noise between about 900 and 5000 Hz. The last factor brings it in over 50 ms, so the boom
    // leads and the hiss then outlasts it.
    float hiss = hissHp(hissLp(noise)) * std::exp(-t / 0.5f) * 0.5f * std::min(t / 0.05f, 1.0f);
    c[i] = boom + hiss;
  }
  return c;
}

Clip DistantBlast() {
  Clip c = Make(1.6f);
  Noise n(341);
  LowPass lp(220.0f), lp2(120.0f);
  for (std::size_t i = 0; i < c.size(); ++i) {
    float t = T(i);
    float attack = std::min(t / 0.03f, 1.0f);
    // Two low-passes in a row cut the highs more steeply than one, which makes the blast seem far
    // off, and the factor 6 makes up for lost level. The 30 ms attack softens the noise; the sine
    // needs none, as it starts from zero.
    c[i] = lp2(lp(n.Next())) * 6.0f * attack * std::exp(-t / 0.45f) + std::sin(2.0f * kPi * 38.0f * t) * 0.3f * std::exp(-t / 0.3f);
  }
  return c;
}

Clip PinPing() {
  Clip c = Make(0.35f);
  Impact(c, 0.0f, 0.6f, 3600.0f, 0.08f, 351);
  Scrape(c, 0.0f, 0.06f, 0.15f, 2000.0f, 8000.0f, 352);
  return c;
}

Clip RingClink() {
  Clip c = Make(0.2f);
  Impact(c, 0.0f, 0.5f, 4200.0f, 0.03f, 361);
  Impact(c, 0.05f, 0.3f, 4700.0f, 0.02f, 362);
  return c;
}

Clip SpoonRelease() {
  Clip c = Make(0.3f);
  Impact(c, 0.0f, 0.7f, 2900.0f, 0.02f, 371);
  Impact(c, 0.12f, 0.3f, 1900.0f, 0.03f, 372);
  return c;
}

Clip ThrowWhoosh() {
  Clip c = Make(0.45f);
  Scrape(c, 0.0f, 0.42f, 0.5f, 200.0f, 1600.0f, 381);
  return c;
}

Clip GrenadeThump() {
  Clip c = Make(0.5f);
  Noise n(391);
  LowPass lp(450.0f);
  for (std::size_t i = 0; i < c.size(); ++i) {
    float t = T(i);
    // The sine and the noise share one 70 ms decay, so they fade together as a single dull thump.
    c[i] = (std::sin(2.0f * kPi * 75.0f * t) + lp(n.Next()) * 2.5f) * std::exp(-t / 0.07f);
  }
  Impact(c, 0.0f, 0.2f, 1100.0f, 0.02f, 392);
  return c;
}

// Takes its own copy of the clip, so the fade can be applied in place. An empty clip passes
// through and gives a header with no samples.
std::string EncodeWav(Clip clip) {
  // Normalise to 0.9 of full scale and fade the last 5 ms.
  float peak = 1e-6f;
  // The tiny starting peak keeps the later division valid for a silent clip. The peak is measured
  // before the fade, so a clip that is loudest in its last 5 ms ends up below the 0.9 level.
  for (float v : clip) peak = std::max(peak, std::fabs(v));
  std::size_t fade = std::min<std::size_t>(clip.size(), kRate / 200);
  // Counts back from the end over 110 samples: the last is multiplied by 0 and the earliest by
  // 109/110. A clip cut off while still ringing therefore ends without a click.
  for (std::size_t i = 0; i < fade; ++i) clip[clip.size() - 1 - i] *= static_cast<float>(i) / static_cast<float>(fade);
  std::vector<std::int16_t> pcm(clip.size());
  // The loudest sample maps to 0.9 * 32767, about 29490. Since levels are evened out here, gains
  // in a recipe set the balance between its layers and not the loudness of the clip.
  for (std::size_t i = 0; i < clip.size(); ++i) pcm[i] = static_cast<std::int16_t>(std::lround(std::clamp(clip[i] / peak * 0.9f, -1.0f, 1.0f) * 32767.0f));

  std::string bytes;
  // WAV numbers are little-endian. Shifting the bytes out one by one gives that order on any
  // machine: 22050 becomes 22 56 00 00 in hex.
  auto u32 = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes += static_cast<char>((v >> (8 * i)) & 0xff);
  };
  auto u16 = [&](std::uint16_t v) {
    bytes += static_cast<char>(v & 0xff);
    bytes += static_cast<char>(v >> 8);
  };
  std::uint32_t dataBytes = static_cast<std::uint32_t>(pcm.size() * 2);
  bytes += "RIFF";
  // The size counts what follows this field: 4 bytes for WAVE, 24 for the format chunk and 8 for
  // the data header, plus the samples. A 0.5 s clip has 22050 data bytes and stores 22086.
  u32(36 + dataBytes);
  bytes += "WAVEfmt ";
  u32(16);
  u16(1);  // PCM
  u16(1);  // mono
  u32(kRate);
  // Bytes per second: one channel of two bytes per sample. This, the 2-byte frame and the 16 bits
  // below must change together with the sample type.
  u32(kRate * 2);
  u16(2);
  u16(16);
  bytes += "data";
  u32(dataBytes);
  for (std::int16_t s : pcm) u16(static_cast<std::uint16_t>(s));

  return bytes;
}

struct Entry {
  const char* name;
  std::function<Clip()> make;
};

// A recipe can be reached from outside only through a row here. The names must be unique, as the
// lookup takes the first match, and SoundNames lists them in this order.
const Entry kEntries[] = {
    {"shot", [] { return Shot(false); }},
    {"suppressed_shot", [] { return Shot(true); }},
    {"trigger_click", TriggerClick},
    {"bolt_back", BoltBack},
    {"bolt_forward", BoltForward},
    {"mag_out", MagOut},
    {"mag_in", MagIn},
    {"selector_click", SelectorClick},
    {"case_bounce", CaseBounce},
    // pistol
    {"slide_back", SlideBack},
    {"slide_forward", SlideForward},
    {"hammer", Hammer},
    {"shotgun_shot", ShotgunShot},
    {"pump_back", PumpBack},
    {"pump_forward", PumpForward},
    {"shell_insert", ShellInsert},
    {"bolt_lift", BoltLift},
    {"bolt_lock", BoltLock},
    // Revolver.
    {"revolver_shot", RevolverShot},
    {"cylinder_ratchet", CylinderRatchet},
    {"crane_open", CraneOpen},
    {"crane_close", CraneClose},
    {"ejector_rod", EjectorRod},
    {"hammer_cock", HammerCock},
    {"hammer_fall", HammerFall},
    {"round_in", RoundIn},
    // Belt-fed machine gun.
    {"mg_shot", MgShot},
    {"feed_cover_open", FeedCoverOpen},
    {"feed_cover_close", FeedCoverClose},
    {"feed_cover_touch", FeedCoverTouch},
    {"belt_rattle", BeltRattle},
    {"belt_finish", BeltFinish},
    // Dust-cover rifle.
    {"dust_cover_snap", DustCoverSnap},
    {"latch_click", LatchClick},
    // Rocket launcher, hand grenade, under-barrel launcher.
    {"rocket_slide", RocketSlide},
    {"rocket_screw", RocketScrew},
    {"rocket_seat", RocketSeat},
    {"rocket_launch", RocketLaunch},
    {"distant_blast", DistantBlast},
    {"pin_ping", PinPing},
    {"ring_clink", RingClink},
    {"spoon_release", SpoonRelease},
    {"throw_whoosh", ThrowWhoosh},
    {"grenade_thump", GrenadeThump},
};

}  // namespace

std::vector<std::string> SoundNames() {
  std::vector<std::string> names;
  for (const Entry& e : kEntries) names.emplace_back(e.name);
  return names;
}

std::string SynthesiseWav(const std::string& name) {
  // Only the matching recipe runs, and nothing is cached, so asking again builds the clip again.
  for (const Entry& e : kEntries)
    if (name == e.name) return EncodeWav(e.make());
  return {};
}

}  // namespace sounds
