#pragma once
// What a saved build may switch on and off: the objects that scene-object build items show and
// hide. A restored snapshot applies active flags only to these, never to the gun's root or to
// simulation objects (rounds, cases, effects, preview-only objects).
#include <vector>

namespace kx {
class SceneObject;
}

namespace Database {

class IBuildObjectSource {
 public:
  virtual ~IBuildObjectSource() = default;
  // The objects of every scene-object build item below the gun, nested slots included.
  virtual std::vector<kx::SceneObject*> BuildItemObjects() const = 0;
};

}  // namespace Database
