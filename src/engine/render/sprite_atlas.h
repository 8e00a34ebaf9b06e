#pragma once
// One texture for the UI's sprites, so consecutive sprites of any image share a draw call.
// Sprites (sampled without mipmaps, small) are packed on shelves with their edge texels
// repeated around them, so bilinear filtering at a sprite's rim reads what clamping would.
#include <cstdint>
#include <map>
#include <memory>

#include "engine/core/maths.h"
#include "engine/render/texture.h"

namespace kx {

class SpriteAtlas {
 public:
  static constexpr int kSize = 1024;
  static constexpr int kMaxSprite = 256;  // larger sprites keep their own texture
  static constexpr int kPad = 2;

  SpriteAtlas();
  // Where `sprite` sits: texture coordinates of the sprite map to `offset + uv * scale` of
  // Texture(). False when it cannot be packed (mipmapped, too large, or no room this frame).
  bool Place(const Texture& sprite, Vec2& scale, Vec2& offset);
  // The atlas with this frame's sprites: call after the frame's last Place.
  const Texture& Finish();
  // Starts a frame: an atlas that ran out of room while holding sprites the last frame did not
  // draw is emptied and packed again from now on (one that all of them need stays as it is).
  void NextFrame();
  const Texture& Atlas() const { return *texture_; }

 private:
  struct Slot {
    int x = 0, y = 0, w = 0, h = 0;
    std::uint64_t version = 0;
    bool used = true;  // placed since the last NextFrame
  };
  void Copy(const Image& from, const Slot& slot);

  std::unique_ptr<Texture> texture_;
  Image image_;
  std::map<std::uint64_t, Slot> slots_;  // by sprite texture id
  int shelfX_ = 0, shelfY_ = 0, shelfH_ = 0;
  bool dirty_ = false;
  bool full_ = false;
};

}  // namespace kx
