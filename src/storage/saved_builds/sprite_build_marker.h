#pragma once
// Marks a sprite renderer's object as a sprite slot of the gun builder: only such objects
// have their sprite recorded in a saved build.
namespace Database {

class ISpriteBuildMarker {
 public:
  virtual ~ISpriteBuildMarker() = default;
};

}  // namespace Database
