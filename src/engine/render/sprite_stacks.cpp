/*
 * Merges a stack of tinted sprites into one texture and keeps it for as long as it is drawn every
 * frame. Baked turns the layers into a key, looks for a finished composite, and otherwise bakes
 * only if seen_ shows that the same key was asked for in the previous frame. NextFrame must run
 * once between frames, because it ages both maps and returns the slots of idle composites to
 * free_.
 */
#include "engine/render/sprite_stacks.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/render/sprite_levels.h"

namespace kx {

// Texels are matched by index, so the images must all have the size of the first one. No images,
// or a colour count that differs, gives an empty image.
Image CompositeLayers(const std::vector<const Image*>& images, const std::vector<Color>& colors) {
  Image out;
  if (images.empty() || images.size() != colors.size()) return out;
  out.width = images[0]->width;
  out.height = images[0]->height;
  const std::size_t texels = static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height);
  out.rgba.assign(texels * 4, 0);
  auto byte = [](float v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
  // Clear texels take the stack's colour where each layer covers fully (white sprites: the
  // layers' colours over each other), so filtering at the edges blends in no black.
  float fr = 0.0f, fg = 0.0f, fb = 0.0f, fa = 0.0f;
  // Red at alpha 1 under blue at alpha 0.5 leaves premultiplied red 0.5, blue 0.5 and alpha 1.
  for (const Color& c : colors) {
    fr = c.r * c.a + fr * (1.0f - c.a);
    fg = c.g * c.a + fg * (1.0f - c.a);
    fb = c.b * c.a + fb * (1.0f - c.a);
    fa = c.a + fa * (1.0f - c.a);
  }
  // Dividing by the alpha returns to straight colour. A stack with no alpha at all falls back to
  // white, which avoids dividing by zero.
  const std::uint8_t clear[3] = {byte(fa > 0.0f ? fr / fa : 1.0f), byte(fa > 0.0f ? fg / fa : 1.0f), byte(fa > 0.0f ? fb / fa : 1.0f)};
  for (std::size_t i = 0; i < texels; ++i) {
    // Premultiplied while stacking.
    float r = 0.0f, g = 0.0f, b = 0.0f, a = 0.0f;
    for (std::size_t k = 0; k < images.size(); ++k) {
      const std::uint8_t* t = &images[k]->rgba[i * 4];
      const Color& c = colors[k];
      float s = static_cast<float>(t[3]) / 255.0f * c.a;
      r = static_cast<float>(t[0]) / 255.0f * c.r * s + r * (1.0f - s);
      g = static_cast<float>(t[1]) / 255.0f * c.g * s + g * (1.0f - s);
      b = static_cast<float>(t[2]) / 255.0f * c.b * s + b * (1.0f - s);
      a = s + a * (1.0f - s);
    }
    // Alpha keeps the 0 it was assigned above; only the colour is filled in.
    if (a <= 0.0f) {
      std::copy(clear, clear + 3, &out.rgba[i * 4]);
      continue;
    }
    out.rgba[i * 4 + 0] = byte(r / a);
    out.rgba[i * 4 + 1] = byte(g / a);
    out.rgba[i * 4 + 2] = byte(b / a);
    out.rgba[i * 4 + 3] = byte(a);
  }
  return out;
}

namespace {

// Rounding to 8 bits makes nearly equal tints share a key: 1.0 and 0.999 both become 255.
std::uint64_t Bytes(const Color& c) {
  auto q = [](float v) { return static_cast<std::uint64_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
  return q(c.r) | q(c.g) << 8 | q(c.b) << 16 | q(c.a) << 24;
}

}  // namespace

const Texture* SpriteStacks::Baked(const std::vector<SpriteLayer>& layers, int level, SpriteLevels& levels) {
  if (layers.size() < 2 || level < 0) return nullptr;
  Key key;
  for (const SpriteLayer& l : layers) {
    // The first pass compares layer 0 with itself after its null check, so a null first texture is
    // caught before layers[0] is dereferenced.
    if (!l.texture || l.texture->Width() != layers[0].texture->Width() || l.texture->Height() != layers[0].texture->Height() ||
        SpriteLevels::LevelFor(*l.texture, 1.0f) < 0)
      return nullptr;
    // Layer order is kept in the key, so swapping two layers makes another stack. Two layers and
    // the level give 7 values.
    key.parts.insert(key.parts.end(), {l.texture->Id(), l.texture->Version(), Bytes(l.color)});
  }
  key.parts.push_back(static_cast<std::uint64_t>(level));
  auto it = baked_.find(key);
  if (it == baked_.end()) {
    auto [s, fresh] = seen_.insert({key, true});
    // A key first met this frame is fresh, and one already asked for this frame holds true; both
    // return null. Only false, left by NextFrame, means last frame.
    bool seenLastFrame = !fresh && !s->second;
    s->second = true;
    if (!seenLastFrame) return nullptr;
    std::vector<const Image*> images;
    std::vector<Color> colors;
    for (const SpriteLayer& l : layers) {
      images.push_back(&levels.Level(*l.texture, level).Pixels());
      colors.push_back(l.color);
    }
    Image composite = CompositeLayers(images, colors);
    std::size_t slot;
    // A reused texture keeps its id and gets a new version through SetPixels, so the pool grows
    // only when no slot is free.
    if (!free_.empty()) {
      slot = free_.back();
      free_.pop_back();
      pool_[slot]->SetPixels(std::move(composite));
    } else {
      slot = pool_.size();
      pool_.push_back(std::make_unique<Texture>("ui/stack" + std::to_string(slot), std::move(composite)));
      pool_.back()->mipmaps = false;
    }
    pool_[slot]->repeat = layers[0].texture->repeat;
    it = baked_.insert({key, Entry{slot, false}}).first;
  }
  it->second.usedThisFrame = true;
  // The pointer survives growth of the pool, but once the stack goes a frame unused its slot can
  // be refilled with another stack.
  return pool_[it->second.slot].get();
}

void SpriteStacks::NextFrame() {
  for (auto it = baked_.begin(); it != baked_.end();) {
    if (it->second.usedThisFrame) {
      it->second.usedThisFrame = false;
      ++it;
    } else {
      free_.push_back(it->second.slot);
      it = baked_.erase(it);
    }
  }
  // Stacks seen in the last frame are remembered for this one only.
  for (auto it = seen_.begin(); it != seen_.end();) {
    // True becomes false here and is erased at the next call unless Baked sets it again.
    if (it->second) {
      it->second = false;
      ++it;
    } else {
      it = seen_.erase(it);
    }
  }
}

}  // namespace kx
