#pragma once
// A remembered look of one scene object (its sprite, its material) and the factories that
// record one from an object.
#include <memory>
#include <string>

namespace kx {
class SceneObject;
}

namespace Database {

class ISavePart {
 public:
  virtual ~ISavePart() = default;
  // The kind of part, equal to the SaveType of the factory that makes it.
  virtual const std::string& PartType() const = 0;
  // Applies the remembered look to the object; a missing resource keeps the current look.
  virtual void Restore(kx::SceneObject& go) const = 0;
};

class ISavePartFactory {
 public:
  virtual ~ISavePartFactory() = default;
  // The object's look, or null when this kind has nothing to record on it.
  virtual std::shared_ptr<ISavePart> Create(kx::SceneObject& go) const = 0;
};

class SavePartFactory : public ISavePartFactory {
 public:
  // The PartType of the parts this factory makes.
  virtual std::string SaveType() const = 0;
};

}  // namespace Database
