#pragma once
// What the page's test hook reads from the running game: frames, input, and the workshop's
// gun with its magazine, chamber, selector and shots, plus where its parts are on screen; the
// main menu's selected gun and where its list and open button are.
#include "engine/content/json_fields.h"
#include "engine/core/object.h"

class Gun;

namespace kx {
class World;
}

namespace kx::web {

class GameProbe {
 public:
  // Called after every frame: follows the workshop's current gun and counts its shots.
  void Update(World& world);
  Json State(World& world, long frames);

 private:
  Ref<::Gun> gun_;
  int fired_ = 0;
  int failed_ = 0;
};

}  // namespace kx::web
