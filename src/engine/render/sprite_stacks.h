#pragma once
// Stacked UI sprites baked into one. A round button is a tinted disc with a ring drawn over it
// on the same rectangle; blending the composite once gives the same pixels as blending the
// layers in turn, for half the fill work. Stacks bake once their colours held still for a
// frame, so fades and tints in motion draw their layers as they are rather than baking anew
// every frame.
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "engine/core/maths.h"
#include "engine/render/texture.h"

namespace kx {

class SpriteLevels;

struct SpriteLayer {
  const Texture* texture = nullptr;
  Color color{1.0f};
};

// `layers` (bottom first, the same image size, all sampled at `level` of SpriteLevels)
// composited "over" in straight alpha: draw the result with white.
Image CompositeLayers(const std::vector<const Image*>& images, const std::vector<Color>& colors);

class SpriteStacks {
 public:
  // The baked stack to draw with white instead of `layers`, or null: not seen last frame (its
  // layers are drawn as they are), or layers that cannot be baked (sizes differ).
  const Texture* Baked(const std::vector<SpriteLayer>& layers, int level, SpriteLevels& levels);
  // Starts a frame: stacks not used in the last one give their textures back for reuse.
  void NextFrame();
  std::size_t TextureCount() const { return pool_.size(); }

 private:
  struct Key {
    std::vector<std::uint64_t> parts;  // texture ids and versions, colours in 8 bits, level
    bool operator<(const Key& o) const { return parts < o.parts; }
  };
  struct Entry {
    std::size_t slot = 0;  // into pool_
    bool usedThisFrame = false;
  };
  std::map<Key, Entry> baked_;
  std::map<Key, bool> seen_;  // stacks of the last frame and this one (true: this one)
  std::vector<std::unique_ptr<Texture>> pool_;
  std::vector<std::size_t> free_;
};

}  // namespace kx
