/*
 * Records the sprite shown by a marked slot and puts it back later by looking the name up in the
 * resources. Both directions do nothing on an object without a sprite renderer.
 */
#include "storage/saved_builds/sprite_save_part.h"

#include "engine/render/renderers.h"
#include "engine/scene/scene_object.h"
#include "storage/resource_manager.h"
#include "storage/saved_builds/sprite_build_marker.h"

namespace Database {

const std::string SpriteSavePart::kType = "SpriteSavePart";

std::shared_ptr<SpriteSavePart> SpriteSavePart::Create(kx::SceneObject& go) {
  auto* renderer = go.GetComponent<kx::SpriteRenderer>();
  if (!renderer || renderer->sprite.empty() || !go.GetComponent<ISpriteBuildMarker>()) return nullptr;
  auto part = std::make_shared<SpriteSavePart>();
  part->spriteName = renderer->sprite;
  part->isPacked = false;
  return part;
}

void SpriteSavePart::Restore(kx::SceneObject& go) const {
  auto* renderer = go.GetComponent<kx::SpriteRenderer>();
  if (spriteName.empty() || !renderer) return;
  // Create never sets isPacked, but a part read from the store may have it set, and then the
  // lookup also gets the atlas name.
  std::string sprite = ResourceManager::GetSprite(spriteName, isPacked ? texAtlasName : "");
  if (!sprite.empty()) renderer->sprite = sprite;
}

}  // namespace Database
