#pragma once
// Scripted substitutes for a finger: each is bound to one detector and, once started, raises
// the events a finger on that detector's touch object would raise.
#include <memory>

#include "engine/core/maths.h"
#include "engine/core/object.h"
#include "interaction/interaction_detector.h"
#include "interaction/interaction_provider.h"

namespace kx {
class Camera;
class SceneObject;
}  // namespace kx

class IAutoInteractionProvider : public IInteractionProvider {
 public:
  virtual void Start() = 0;
  virtual void Stop() = 0;
};

// Advanced once a frame by its owner with the frame's scaled time.
class IUpdatable {
 public:
  virtual ~IUpdatable() = default;
  virtual void Update(float deltaTime) = 0;
};

// A detector pointer that reads as null once the detector is gone.
template <class D>
class DetectorRef {
 public:
  explicit DetectorRef(D* d) : ptr_(d) {
    if (d) life_ = d->DetectorLife();
  }
  D* Get() const {
    auto l = life_.lock();
    return l && l->alive ? ptr_ : nullptr;
  }

 private:
  D* ptr_;
  std::weak_ptr<kx::LifeToken> life_;
};

// A straight pull along the detector's direction as it appears on screen.
class LinearAutoInteractionProvider : public IAutoInteractionProvider, public IUpdatable {
 public:
  explicit LinearAutoInteractionProvider(LinearInteractionDetector* detector) : detector_(detector) {}

  float Speed = 300.0f;  // screen pixels per second
  bool PositiveDirection = true;
  bool Interacting() const { return interacting_; }

  // Without a main camera nothing starts (logged): the owner's wait runs out.
  void Start() override;
  void Stop() override;
  void Update(float deltaTime) override;
  // The detector's axis on screen through the main camera, of unit length (zero when it has
  // no extent there).
  kx::Vec2 ScreenDirection() const;

 private:
  kx::Camera* MainCamera() const;
  DetectorRef<LinearInteractionDetector> detector_;
  bool interacting_ = false;
};

// A turn about the detector's pivot: the simulated pointer circles the pivot's screen position.
class AngularAutoInteractionProvider : public IAutoInteractionProvider, public IUpdatable, public IMousePointerProvider {
 public:
  static constexpr float kMaxSubStepDegrees = 90.0f;  // a larger step could read as a turn the other way
  static constexpr float kMinAxisAlongView = 0.9f;

  explicit AngularAutoInteractionProvider(AngularInteractionDetector* detector) : detector_(detector) {}
  ~AngularAutoInteractionProvider() override;

  float Speed = 360.0f;  // degrees per second
  bool PositiveDirection = true;
  float Radius = 1.0f;  // pixels between pivot and pointer
  bool Interacting() const { return interacting_; }
  kx::Vec2 MousePosition() const override { return mousePosition_; }
  kx::Camera* Camera() const;

  // Stays idle (logged) without a main camera or with an axis not along the view.
  void Start() override;
  void Stop() override;
  void Update(float deltaTime) override;

 private:
  bool PivotOnScreen(kx::Camera* camera, kx::Vec2& centre) const;
  void Turn(kx::Camera* camera, float degrees);
  DetectorRef<AngularInteractionDetector> detector_;
  bool interacting_ = false;
  kx::Vec2 mousePosition_{0.0f};
};

// A whole tap in one call.
class TapAutoInteractionProvider : public IAutoInteractionProvider {
 public:
  explicit TapAutoInteractionProvider(TapInteractionDetector* detector);
  explicit TapAutoInteractionProvider(kx::SceneObject* touchGO) : touchGO_(touchGO) {}
  void Start() override;
  void Stop() override;

 private:
  kx::Ref<kx::SceneObject> touchGO_;
};
