#pragma once
// A summary of the running game for the page's test hook.
#include "engine/content/json_fields.h"

namespace kx {
class World;
}

namespace kx::web {

Json GameState(World& world, long frames);

}  // namespace kx::web
