#include "platform/web/web_state.h"

#include "engine/render/renderer.h"
#include "engine/scene/world.h"

namespace kx::web {

Json GameState(World& world, long frames) {
  Json out = Json::object();
  out["frames"] = frames;
  out["time"] = world.GetTime().TimeSinceStart();
  Renderer* renderer = world.FindSystem<Renderer>();
  out["framesDrawn"] = renderer ? renderer->FramesDrawn() : 0;
  out["renderer"] = renderer ? renderer->Backend().Name() : "";
  out["scene"] = world.ActiveScene() ? world.ActiveScene()->Name() : "";
  const Input& input = world.GetInput();
  out["screen"] = {input.ScreenWidth(), input.ScreenHeight()};
  Json touches = Json::array();
  for (const Touch& t : input.Touches())
    touches.push_back({{"finger", t.fingerId}, {"phase", static_cast<int>(t.phase)}, {"position", {t.position.x, t.position.y}}});
  out["touches"] = std::move(touches);
  out["acceleration"] = {input.Acceleration().x, input.Acceleration().y, input.Acceleration().z};
  out["pointer"] = {input.PointerPosition().x, input.PointerPosition().y};
  return out;
}

}  // namespace kx::web
