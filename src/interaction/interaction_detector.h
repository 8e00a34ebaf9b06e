#pragma once
// Detectors bind one touchable scene object to a gesture provider and turn its drags into a
// displacement along an axis, a turn about a pivot, or a tap. Plain objects owned by a part.
#include <functional>
#include <memory>

#include "engine/core/event.h"
#include "engine/core/maths.h"
#include "engine/core/object.h"
#include "interaction/interaction_provider.h"
#include "engine/content/fields.h"

namespace kx {
class SceneObject;
class Transform;
class Camera;
class World;
}  // namespace kx

enum class TransformDirection { Up = 0, Down = 1, Left = 2, Right = 3, Forward = 4, Backward = 5 };
KX_ENUM_RANGE(TransformDirection, Up, Backward);

// Unit vector of a direction; any other value throws std::out_of_range("direction").
kx::Vec3 DirectionVector(TransformDirection direction);

class IIntractable {
 public:
  virtual ~IIntractable() = default;
  kx::Event<IIntractable*> InteractionStart;
  kx::Event<IIntractable*> InteractionEnd;
  virtual IInteractionProvider* InteractionProvider() const = 0;
  virtual void SetInteractionProvider(IInteractionProvider* provider) = 0;
  virtual bool IsInInteraction() const = 0;
  virtual bool EnableInteraction() const = 0;
  virtual void SetEnableInteraction(bool value) = 0;
};

class IMousePointerProvider {
 public:
  virtual ~IMousePointerProvider() = default;
  virtual kx::Vec2 MousePosition() const = 0;
};

// The platform's current pointer position in the given world.
class DefaultMousePointerProvider : public IMousePointerProvider {
 public:
  explicit DefaultMousePointerProvider(kx::World* world) : world_(world) {}
  kx::Vec2 MousePosition() const override;

 private:
  kx::World* world_;
};

class InteractionDetector : public IIntractable {
 public:
  InteractionDetector(kx::SceneObject* touchableGO, kx::SceneObject* target, IInteractionProvider* provider);
  InteractionDetector(kx::SceneObject* touchableGO, IInteractionProvider* provider);
  ~InteractionDetector() override;
  InteractionDetector(const InteractionDetector&) = delete;
  InteractionDetector& operator=(const InteractionDetector&) = delete;

  IInteractionProvider* InteractionProvider() const override { return provider_.Get(); }
  void SetInteractionProvider(IInteractionProvider* provider) override;
  bool IsInInteraction() const override { return isInInteraction_; }
  bool EnableInteraction() const override { return enableInteraction_; }
  void SetEnableInteraction(bool value) override;

  kx::SceneObject* TouchGO() const { return touchGO_.Get(); }
  // The measured transform; falls back to the touch object's when unset or destroyed.
  kx::Transform* TargetTransform();
  kx::Camera* Camera() const { return camera_.Get(); }
  // Reads as expired once the detector is destroyed (with its part).
  std::weak_ptr<kx::LifeToken> DetectorLife() const { return life_; }

 protected:
  virtual void OnDragStart() {}
  virtual void OnDrag(kx::Vec2 delta) {}
  virtual void OnDragEnd(kx::Vec2 speed);

  // World points of (pointer - delta) and pointer at the target's depth; false to skip the frame.
  bool DragToWorld(kx::Vec2 delta, kx::Vec2 pointer, kx::Vec3& p0, kx::Vec3& p1);
  kx::World* GetWorld() const { return world_; }

 private:
  void OnProviderDragStart(kx::SceneObject* hit);
  void SetIsInInteraction(bool value);
  void SubscribeStart();
  void UnsubscribeStart();
  void UnsubscribeDrag();

  std::shared_ptr<kx::LifeToken> life_ = std::make_shared<kx::LifeToken>();
  kx::World* world_ = nullptr;
  ProviderRef provider_;
  bool enableInteraction_ = false;
  bool isInInteraction_ = false;
  kx::Ref<kx::SceneObject> target_;
  kx::Ref<kx::SceneObject> touchGO_;
  kx::Ref<kx::Camera> camera_;
  kx::ListenerId dragStartId_ = 0, dragId_ = 0, dragEndId_ = 0;
  ProviderRef startSource_;  // provider holding the drag-start listener
  ProviderRef dragSource_;   // provider holding the drag and drag-end listeners
};

class LinearInteractionDetector : public InteractionDetector {
 public:
  using DirectionProviderDelegate = std::function<kx::Vec3()>;
  LinearInteractionDetector(TransformDirection direction, kx::SceneObject* touchableGO, kx::SceneObject* target,
                            IInteractionProvider* provider);
  LinearInteractionDetector(DirectionProviderDelegate directionProvider, kx::SceneObject* touchableGO, kx::SceneObject* target,
                            IInteractionProvider* provider);

  kx::Event<kx::Vec3> DetectLinearMove;
  DirectionProviderDelegate DirectionProvider;

 protected:
  void OnDrag(kx::Vec2 delta) override;
};

class AngularInteractionDetector : public InteractionDetector {
 public:
  AngularInteractionDetector(TransformDirection direction, kx::SceneObject* touchableGO, kx::SceneObject* pivot,
                             IInteractionProvider* provider, IMousePointerProvider* mousePointerProvider = nullptr);

  kx::Event<float> DetectRotate;
  // Falls back to the platform pointer once a provider that is also a gesture provider or a
  // scene object is destroyed.
  IMousePointerProvider* MousePointerProvider() const;
  void SetMousePointerProvider(IMousePointerProvider* p);
  // The axis in the target's frame, carrying its rotation and scale.
  kx::Vec3 DetectDirection();

 protected:
  void OnDrag(kx::Vec2 delta) override;

 private:
  TransformDirection direction_;
  kx::Ref<kx::SceneObject> pivot_;
  IMousePointerProvider* mouse_ = nullptr;
  std::weak_ptr<kx::LifeToken> mouseLife_;
  bool mouseTracked_ = false;
  mutable DefaultMousePointerProvider defaultMouse_;
};

class TapInteractionDetector : public InteractionDetector {
 public:
  TapInteractionDetector(kx::SceneObject* touchableGO, IInteractionProvider* provider);
  kx::Event<> DetectTap;

 protected:
  void OnDragStart() override { DetectTap.Raise(); }
};

// Angle in degrees of the turn from a to b about n (sign from the unprojected cross product).
float SignedTurnAbout(kx::Vec3 a, kx::Vec3 b, kx::Vec3 n);
