#pragma once
// The sprite a sprite slot shows. A sprite is a whole texture, so it is never packed.
#include <memory>

#include "storage/saved_builds/save_part.h"
#include "storage/saved_builds/save_records.h"

namespace Database {

class SpriteSavePart : public ISavePart, public SpriteSaveFields {
 public:
  static const std::string kType;  // "SpriteSavePart"

  SpriteSavePart() = default;
  explicit SpriteSavePart(SpriteSaveFields fields) : SpriteSaveFields(std::move(fields)) {}

  // Null unless the object has a sprite renderer showing a sprite and a component that is an
  // ISpriteBuildMarker.
  static std::shared_ptr<SpriteSavePart> Create(kx::SceneObject& go);

  const std::string& PartType() const override { return kType; }
  // Nothing without a sprite name or a sprite renderer; a sprite that cannot be found keeps
  // the current one (logged once).
  void Restore(kx::SceneObject& go) const override;
};

class SpriteSavePartFactory : public SavePartFactory {
 public:
  std::string SaveType() const override { return SpriteSavePart::kType; }
  std::shared_ptr<ISavePart> Create(kx::SceneObject& go) const override { return SpriteSavePart::Create(go); }
};

}  // namespace Database
