#pragma once
// The notice board on which the gun builder announces that the build changed and must be
// stored; the saved-build component listens to the static StateChanged event.
#include <vector>

#include "engine/core/event.h"
#include "engine/core/object.h"
#include "engine/scene/component.h"

namespace kx {
class SceneObject;
class World;
}  // namespace kx
namespace Database {
class SavePartFactory;
}

class StateSaveManager : public kx::Component {
  KX_COMPONENT(StateSaveManager)
 public:
  // Scene objects whose entries changed (null: the whole build), and the factories to use.
  using SceneObjects = const std::vector<kx::SceneObject*>*;
  using Factories = const std::vector<Database::SavePartFactory*>&;
  static inline kx::Event<SceneObjects, Factories> StateChanged;

  // The live manager, or null.
  static StateSaveManager* Instance();
  // The live manager, made as a persistent scene object when there is none.
  static StateSaveManager* Instance(kx::World& world);
  static void SetInstance(StateSaveManager* manager);

  // Raises StateChanged with exactly these arguments.
  static void NotifyStateChanged(SceneObjects sceneObjects, Factories saveFactories);

 protected:
  void OnCreate() override;

 private:
  static inline kx::Ref<StateSaveManager> _instance;
};

namespace Build {

class IStateSave {
 public:
  virtual ~IStateSave() = default;
  virtual int ObjectId() const = 0;
};

class IStateSettable {
 public:
  virtual ~IStateSettable() = default;
  virtual int ObjectId() const = 0;
  virtual IStateSave* GetCurrentStateSave() = 0;
  virtual void SetCurrentStateSave(IStateSave* save) = 0;
};

}  // namespace Build
