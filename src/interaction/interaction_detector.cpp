/*
 * Turns a provider's drag gestures into results for one touchable object. A drag start that hits
 * the touch object puts the detector in interaction, and only then does it listen for drag and
 * drag end; the end drops both listeners again. Each drag frame is turned into two world points at
 * the target's depth, from which the linear and angular detectors compute the value of their
 * event. Detectors begin disabled, so nothing is heard until both a provider and the enable flag
 * are set, in either order.
 */
#include "interaction/interaction_detector.h"

#include <cmath>
#include <stdexcept>

#include "engine/camera/camera.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/world.h"

kx::Vec3 DirectionVector(TransformDirection direction) {
  switch (direction) {
    case TransformDirection::Up: return {0, 1, 0};
    case TransformDirection::Down: return {0, -1, 0};
    case TransformDirection::Left: return {-1, 0, 0};
    case TransformDirection::Right: return {1, 0, 0};
    case TransformDirection::Forward: return {0, 0, 1};
    case TransformDirection::Backward: return {0, 0, -1};
  }
  // Reached only by a value outside the enumerators, such as one cast from an integer.
  throw std::out_of_range("direction");
}

kx::Vec2 DefaultMousePointerProvider::MousePosition() const { return world_ ? world_->GetInput().PointerPosition() : kx::Vec2(0.0f); }

InteractionDetector::InteractionDetector(kx::SceneObject* touchableGO, kx::SceneObject* target, IInteractionProvider* provider)
    : world_(touchableGO ? &touchableGO->GetWorld() : (target ? &target->GetWorld() : nullptr)), target_(target), touchGO_(touchableGO) {
  // Detection is still disabled here, so this only stores the provider; SetEnableInteraction(true)
  // adds the drag-start listener.
  SetInteractionProvider(provider);
  if (world_) camera_.Reset(kx::Camera::Main(*world_));
}

InteractionDetector::InteractionDetector(kx::SceneObject* touchableGO, IInteractionProvider* provider)
    : InteractionDetector(touchableGO, nullptr, provider) {}

InteractionDetector::~InteractionDetector() {
  // Unconditionally: a part destroyed mid-gesture must leave nothing subscribed behind.
  life_->alive = false;
  UnsubscribeStart();
  UnsubscribeDrag();
}

void InteractionDetector::SubscribeStart() {
  IInteractionProvider* p = provider_.Get();
  // A nonzero id means the listener is already in place; a second one would handle each drag start
  // twice.
  if (!p || dragStartId_) return;
  // A listener removed during a raise is still called in it, so the lambda checks this token
  // before touching a detector that may be gone.
  std::weak_ptr<kx::LifeToken> life = life_;
  dragStartId_ = p->DragStart.Add([this, life](kx::SceneObject* hit) {
    auto l = life.lock();
    if (l && l->alive) OnProviderDragStart(hit);
  });
  startSource_ = provider_;
}

void InteractionDetector::UnsubscribeStart() {
  if (IInteractionProvider* p = startSource_.Get()) p->DragStart.Remove(dragStartId_);
  dragStartId_ = 0;
  startSource_.Reset();
}

// If the provider is already destroyed its listeners went with it, and only the ids are cleared.
void InteractionDetector::UnsubscribeDrag() {
  if (IInteractionProvider* p = dragSource_.Get()) {
    p->Drag.Remove(dragId_);
    p->DragEnd.Remove(dragEndId_);
  }
  dragId_ = dragEndId_ = 0;
  dragSource_.Reset();
}

// While the provider of a running gesture is alive, a new provider is ignored, not queued: the
// detector keeps the old one after the gesture ends.
void InteractionDetector::SetInteractionProvider(IInteractionProvider* provider) {
  if (isInInteraction_) {
    // A provider destroyed mid-gesture can never send the drag end: end the gesture here
    // rather than keeping the part in interaction for good.
    if (dragSource_) return;
    SetIsInInteraction(false);
  }
  // Must come before the new subscription, because SubscribeStart does nothing while dragStartId_
  // is nonzero.
  UnsubscribeStart();
  provider_.Reset(provider);
  if (provider && enableInteraction_) SubscribeStart();
}

// Only the drag-start listener is touched, so disabling in the middle of a gesture lets that drag
// run on to its normal end.
void InteractionDetector::SetEnableInteraction(bool value) {
  if (value == enableInteraction_) return;
  enableInteraction_ = value;
  if (!provider_) return;
  if (value) SubscribeStart();
  else UnsubscribeStart();
}

kx::Transform* InteractionDetector::TargetTransform() {
  if (!target_) {
    // The fallback is stored, so the touch object stays the target for later calls.
    if (kx::SceneObject* t = touchGO_.Get()) target_.Reset(t);
  }
  kx::SceneObject* t = target_.Get();
  return t ? &t->GetTransform() : nullptr;
}

void InteractionDetector::OnProviderDragStart(kx::SceneObject* hit) {
  // Listeners removed during a raise are still called in it: a detector disabled by an
  // earlier listener of the same drag start must not react.
  if (!enableInteraction_ || startSource_.Get() != provider_.Get()) return;
  // Testing hit first keeps a drag that began on nothing from matching a destroyed touch object,
  // as both read as null.
  if (hit && hit == touchGO_.Get()) SetIsInInteraction(true);
}

void InteractionDetector::OnDragEnd(kx::Vec2) { SetIsInInteraction(false); }

void InteractionDetector::SetIsInInteraction(bool value) {
  if (value == isInInteraction_) return;
  // Set before any event is raised: a part reacting to InteractionEnd asks its detectors whether
  // they are still in interaction and must not count this one.
  isInInteraction_ = value;
  if (value) {
    if (IInteractionProvider* p = provider_.Get()) {
      std::weak_ptr<kx::LifeToken> life = life_;
      dragEndId_ = p->DragEnd.Add([this, life](kx::Vec2 v) {
        auto l = life.lock();
        if (l && l->alive) OnDragEnd(v);
      });
      dragId_ = p->Drag.Add([this, life](kx::Vec2 d) {
        auto l = life.lock();
        if (l && l->alive) OnDrag(d);
      });
      dragSource_ = provider_;
    }
    // The subclass hook runs ahead of InteractionStart, so a tap is raised before the part enters
    // interaction.
    OnDragStart();
    InteractionStart.Raise(this);
  } else {
    UnsubscribeDrag();
    InteractionEnd.Raise(this);
  }
}

bool InteractionDetector::DragToWorld(kx::Vec2 delta, kx::Vec2 pointer, kx::Vec3& p0, kx::Vec3& p1) {
  // The squared length is compared, so movements under about 0.003 pixels are skipped.
  if (glm::dot(delta, delta) < 0.00001f) return false;
  if (!camera_ && world_) camera_.Reset(kx::Camera::Main(*world_));
  kx::Camera* cam = camera_.Get();
  kx::Transform* target = TargetTransform();
  if (!cam || !target) return false;
  // One depth serves both points, so their difference comes from the pointer's movement alone.
  float depth = glm::length(target->Position() - cam->GetTransform().Position());
  p1 = cam->ScreenToWorldPoint(kx::Vec3(pointer, depth));
  // Subtracting the delta gives the previous pointer position: pointer (210, 100) with delta (10,
  // 0) yields (200, 100).
  p0 = cam->ScreenToWorldPoint(kx::Vec3(pointer - delta, depth));
  return true;
}

LinearInteractionDetector::LinearInteractionDetector(TransformDirection direction, kx::SceneObject* touchableGO,
                                                     kx::SceneObject* target, IInteractionProvider* provider)
    : InteractionDetector(touchableGO, target, provider) {
  kx::Vec3 axis = DirectionVector(direction);
  // The axis is fixed at construction but transformed on each call, so it follows the target as it
  // turns or is scaled.
  DirectionProvider = [this, axis] {
    kx::Transform* t = TargetTransform();
    return t ? t->TransformVector(axis) : axis;
  };
}

LinearInteractionDetector::LinearInteractionDetector(DirectionProviderDelegate directionProvider, kx::SceneObject* touchableGO,
                                                     kx::SceneObject* target, IInteractionProvider* provider)
    : InteractionDetector(touchableGO, target, provider), DirectionProvider(std::move(directionProvider)) {}

void LinearInteractionDetector::OnDrag(kx::Vec2 delta) {
  kx::Vec3 p0, p1;
  kx::Vec2 pointer = GetWorld() ? GetWorld()->GetInput().PointerPosition() : kx::Vec2(0.0f);
  if (!DragToWorld(delta, pointer, p0, p1)) return;
  kx::Vec3 v = DirectionProvider ? DirectionProvider() : kx::Vec3(0.0f);
  kx::Vec3 w = p1 - p0;
  // For a unit v this is the part of the movement along v: v (1, 0, 0) and w (0.3, 0.2, 0) give
  // (0.3, 0, 0). The length of v enters twice, so a v of length 2 gives four times the result.
  DetectLinearMove.Raise(v * glm::dot(v, w));
}

// The pivot is also passed on as the target, so it sets the depth of the drag and the frame of the
// axis as well as the centre of the turn.
AngularInteractionDetector::AngularInteractionDetector(TransformDirection direction, kx::SceneObject* touchableGO,
                                                       kx::SceneObject* pivot, IInteractionProvider* provider,
                                                       IMousePointerProvider* mousePointerProvider)
    : InteractionDetector(touchableGO, pivot, provider),
      direction_(direction),
      pivot_(pivot),
      defaultMouse_(touchableGO ? &touchableGO->GetWorld() : nullptr) {
  DirectionVector(direction);  // rejects an invalid axis at construction
  SetMousePointerProvider(mousePointerProvider);
}

// The pointer interface carries no life token, so one is looked for on the object's other bases. A
// provider with neither base is used untracked and must outlive its use here; null selects the
// default pointer.
void AngularInteractionDetector::SetMousePointerProvider(IMousePointerProvider* p) {
  mouse_ = p;
  mouseLife_.reset();
  mouseTracked_ = false;
  if (auto* g = dynamic_cast<IInteractionProvider*>(p)) {
    mouseLife_ = g->ProviderLife();
    mouseTracked_ = true;
  } else if (auto* o = dynamic_cast<const kx::Object*>(p)) {
    mouseLife_ = o->Life();
    mouseTracked_ = true;
  }
}

IMousePointerProvider* AngularInteractionDetector::MousePointerProvider() const {
  if (!mouse_) return &defaultMouse_;
  if (mouseTracked_) {
    auto l = mouseLife_.lock();
    if (!l || !l->alive) return &defaultMouse_;
  }
  return mouse_;
}

kx::Vec3 AngularInteractionDetector::DetectDirection() {
  kx::Vec3 axis = DirectionVector(direction_);
  kx::Transform* t = TargetTransform();
  return t ? t->TransformVector(axis) : axis;
}

float SignedTurnAbout(kx::Vec3 a, kx::Vec3 b, kx::Vec3 n) {
  kx::Vec3 pa = a, pb = b;
  float nn = glm::dot(n, n);
  if (nn >= kx::maths::kSmallestFloat) {
    // Removes the part of each vector along n, leaving the turn in the plane across it. Dividing
    // by nn means n need not be a unit vector.
    pa = a - n * (glm::dot(a, n) / nn);
    pb = b - n * (glm::dot(b, n) / nn);
  }
  float lengths = glm::length(pa) * glm::length(pb);
  float angle = 0.0f;
  // A vector parallel to n projects to nothing and gives 0 degrees. The clamp keeps rounding from
  // pushing the cosine past 1, where acos returns NaN.
  if (!(lengths < 1e-15f)) angle = std::acos(kx::maths::Clamp(glm::dot(pa, pb) / lengths, -1.0f, 1.0f)) * kx::maths::kRad2Deg;
  // From (1, 0, 0) to (0, 1, 0) about (0, 0, 1) is +90, and the reverse is -90. Exactly opposite
  // vectors have no cross product and give -180.
  return glm::dot(n, glm::cross(a, b)) > 0.0f ? angle : -angle;
}

void AngularInteractionDetector::OnDrag(kx::Vec2 delta) {
  kx::Vec3 p0, p1;
  if (!DragToWorld(delta, MousePointerProvider()->MousePosition(), p0, p1)) return;
  kx::SceneObject* pivot = pivot_.Get();
  // With no pivot, or a destroyed one, the turn is measured about the target, which then falls
  // back to the touch object.
  kx::Transform* pt = pivot ? &pivot->GetTransform() : TargetTransform();
  if (!pt) return;
  kx::Vec3 c = pt->Position();
  DetectRotate.Raise(SignedTurnAbout(p0 - c, p1 - c, DetectDirection()));
}

// A tap is reported on the press: DetectTap is raised when the drag starts on the touch object,
// without waiting for release.
TapInteractionDetector::TapInteractionDetector(kx::SceneObject* touchableGO, IInteractionProvider* provider)
    : InteractionDetector(touchableGO, provider) {}
