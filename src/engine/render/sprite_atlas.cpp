/*
 * Packs small sprites into one square texture, in rows, so that quads using different sprites can
 * share it. Place finds or makes room for a sprite and returns where it lies, Finish uploads the
 * image if anything was copied since the last upload, and NextFrame closes the round by clearing
 * the usage marks. Finish has to follow the round's Place calls, or newly copied pixels miss the
 * texture.
 */
#include "engine/render/sprite_atlas.h"

#include <algorithm>
#include <cstring>

namespace kx {

SpriteAtlas::SpriteAtlas() {
  image_.width = image_.height = kSize;
  image_.rgba.assign(static_cast<std::size_t>(kSize) * kSize * 4, 0);
  texture_ = std::make_unique<Texture>("ui/atlas", image_);
  // Smaller mipmap levels would average neighbouring sprites together.
  texture_->mipmaps = false;
  texture_->filterLinear = true;
  texture_->repeat = false;
}

// Linear filtering at a sprite's edge also reads the texel beyond it, so the border keeps
// neighbours from bleeding in. For a width of 10, x = -1 reads column 0 and x = 10 reads column 9.
void SpriteAtlas::Copy(const Image& from, const Slot& slot) {
  // The sprite with its edge texels repeated kPad texels out.
  for (int y = -kPad; y < slot.h + kPad; ++y) {
    const int sy = std::clamp(y, 0, slot.h - 1);
    for (int x = -kPad; x < slot.w + kPad; ++x) {
      const int sx = std::clamp(x, 0, slot.w - 1);
      const std::uint8_t* src = &from.rgba[(static_cast<std::size_t>(sy) * static_cast<std::size_t>(from.width) + static_cast<std::size_t>(sx)) * 4];
      std::uint8_t* dst = &image_.rgba[(static_cast<std::size_t>(slot.y + y) * kSize + static_cast<std::size_t>(slot.x + x)) * 4];
      std::memcpy(dst, src, 4);
    }
  }
  dirty_ = true;
}

bool SpriteAtlas::Place(const Texture& sprite, Vec2& scale, Vec2& offset) {
  const Image& img = sprite.Pixels();
  // The atlas has one filtering mode, so a sprite that needs another is refused; the size test
  // keeps Copy from reading past a short pixel buffer.
  if (sprite.mipmaps || !sprite.filterLinear || img.Empty() || img.width > kMaxSprite || img.height > kMaxSprite ||
      img.rgba.size() < static_cast<std::size_t>(img.width) * static_cast<std::size_t>(img.height) * 4)
    return false;
  auto it = slots_.find(sprite.Id());
  if (it != slots_.end() && (it->second.w != img.width || it->second.h != img.height)) {
    slots_.erase(it);  // resized: its old space stays unused until the atlas is packed again
    it = slots_.end();
  }
  if (it == slots_.end()) {
    if (full_) return false;
    const int w = img.width + 2 * kPad, h = img.height + 2 * kPad;
    if (shelfX_ + w > kSize) {
      shelfX_ = 0;
      // The next row starts below the tallest sprite of this one: a row at 0 with heights 20 and
      // 40 puts it at 40.
      shelfY_ += shelfH_;
      shelfH_ = 0;
    }
    if (shelfY_ + h > kSize) {
      // No new sprite enters from here on, not even a smaller one, while those already placed keep
      // working.
      full_ = true;
      return false;
    }
    Slot slot{shelfX_ + kPad, shelfY_ + kPad, img.width, img.height, 0, true};
    shelfX_ += w;
    shelfH_ = std::max(shelfH_, h);
    it = slots_.insert({sprite.Id(), slot}).first;
  }
  if (it->second.version != sprite.Version()) {
    Copy(img, it->second);
    it->second.version = sprite.Version();
  }
  it->second.used = true;
  const Slot& s = it->second;
  // Maps 0..1 sprite coordinates to the area inside the border; a sprite a quarter of kSize wide
  // gets an x scale of 0.25.
  scale = Vec2(static_cast<float>(s.w), static_cast<float>(s.h)) / static_cast<float>(kSize);
  offset = Vec2(static_cast<float>(s.x), static_cast<float>(s.y)) / static_cast<float>(kSize);
  return true;
}

const Texture& SpriteAtlas::Finish() {
  if (dirty_) {
    texture_->SetPixels(image_);
    dirty_ = false;
  }
  return *texture_;
}

void SpriteAtlas::NextFrame() {
  bool stale = false;
  for (auto& [id, slot] : slots_) {
    stale = stale || !slot.used;
    slot.used = false;
  }
  // Repacking helps only if some slot went unused; otherwise the same sprites would fill the atlas
  // again and be copied anew each frame.
  if (!full_ || !stale) return;
  slots_.clear();
  shelfX_ = shelfY_ = shelfH_ = 0;
  full_ = false;
}

}  // namespace kx
