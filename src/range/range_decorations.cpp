/*
 * Moves the range's scenery through three independent components, each driven by its own engine
 * callback and sharing no state with the others.
 */
#include "range/range_decorations.h"

#include <glm/gtc/quaternion.hpp>

#include "engine/animation/animator.h"
#include "engine/camera/camera.h"
#include "engine/content/component_registry.h"
#include "engine/render/renderers.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/world.h"

KX_REGISTER_COMPONENT(range::LookAt);
KX_REGISTER_COMPONENT(range::AutoRotation);
KX_REGISTER_COMPONENT(range::RandomAnimTime);

namespace range {

void LookAt::OnLateFrame() {
  kx::Camera* cam = kx::Camera::Main(GetWorld());
  kx::SpriteRenderer* s = sp.Get();
  if (!cam || !s) return;
  kx::Transform& t = s->GetTransform();
  const kx::Vec3 p = t.Position();
  // The height is kept, but z is reset to 0.
  t.SetPosition({cam->GetTransform().Position().x, p.y, 0.0f});
}

void AutoRotation::OnFrame() {
  kx::Transform& t = GetTransform();
  const float degrees = _speed * GetWorld().GetTime().DeltaTime();
  // At 50 degrees a second, a 0.02 second frame turns it 1 degree. Normalising stops rounding
  // errors from building up.
  t.SetLocalRotation(glm::normalize(t.LocalRotation() * glm::angleAxis(glm::radians(degrees), kx::Vec3(0.0f, 0.0f, -1.0f))));
}

void RandomAnimTime::OnFirstFrame() {
  kx::Animator* a = GetComponent<kx::Animator>();
  if (!a || _animName.empty()) return;
  startedAt_ = GetWorld().GetRandom().Range(0.1f, 0.6f);
  if (!a->Play(_animName)) return;
  // The length is read after the first Play, when the clip is current. The second Play takes a
  // fraction: 0.3 of 2 seconds is 0.15.
  const float length = a->CurrentClipLength();
  a->Play(_animName, 0, length > 0.0f ? startedAt_ / length : 0.0f);
}

}  // namespace range
