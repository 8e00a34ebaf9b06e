#pragma once
// A helper component that runs one routine across frames and calls back every frame and once
// at the end; with AutoDestruct it removes itself (or its own object) when done.
#include <functional>
#include <vector>

#include "engine/core/maths.h"
#include "engine/scene/component.h"

namespace kx {
class World;
class SceneObject;
}  // namespace kx

class FrameRoutine : public kx::Component {
  KX_COMPONENT(FrameRoutine)

 public:
  using Action = std::function<void()>;
  using FloatCallback = std::function<void(float)>;
  using VectorCallback = std::function<void(kx::Vec3)>;
  using RotationCallback = std::function<void(kx::Quat)>;
  using SpeedFunction = std::function<float(float)>;
  using Condition = std::function<bool()>;

  // On the given object when it is present; otherwise on a new object of its own.
  static FrameRoutine* Create(kx::World& world, kx::SceneObject* sceneObject = nullptr, bool autoDestruct = true);

  bool IsMineSceneObject() const { return isMineSceneObject_; }
  bool AutoDestruct = true;

  void MoveTowards(kx::Quat start, kx::Quat end, RotationCallback onFrame, Action onFinished, float normalizedSpeed);
  void MoveTowards(kx::Vec3 start, kx::Vec3 end, VectorCallback onFrame, Action onFinished, float speed);
  void MoveTowards(float start, float end, FloatCallback onCallOnFrame, Action onFinished, float speed);
  void MoveTowards(float start, float end, FloatCallback onCallOnFrame, Action onFinished, SpeedFunction speed);
  void MoveTowardsAngle(float start, float end, FloatCallback onCallOnFrame, Action onFinished, float speed);
  void LerpNormalized(FloatCallback onCallOnFrame, Action onFinished, float lerpSpeed, float startNormalized, float targetNormalized);
  void Delay(float delay, Action onFinished);
  void WaitUntil(Condition condition, Action action);
  void CallRoutineForEveryFrame(Condition terminateFunc, Action frameFunction, Action onFinished);
  void Routine(kx::Routine routine, Action completed);
  // Stops every routine here without their completions, then removes the helper.
  void StopRoutineManually();

  // Bare routines: no helper is made or removed; the completion is called directly.
  static kx::Routine MoveTowardsEnumerator(float start, float end, FloatCallback onCallOnFrame, Action onFinished, float speed);
  static kx::Routine MoveTowardsEnumerator(float start, float end, FloatCallback onCallOnFrame, Action onFinished, SpeedFunction speed);
  static kx::Routine MoveTowardsAngleEnumerator(float start, float end, FloatCallback onCallOnFrame, Action onFinished, float speed);
  static kx::Routine LerpNormalizedEnumerator(FloatCallback onCallOnFrame, Action onFinished, float lerpSpeed, float startNormalized,
                                              float targetNormalized);
  static kx::Routine DelayEnumerator(float delay, Action onFinished);
  static kx::Routine WaitUntilEnumerator(Condition condition, Action completed);
  static kx::Routine CallRoutineForEveryFrameEnumerator(Condition terminateFunc, Action frameFunction, Action onFinished);
  static kx::Routine RoutineEnumerator(kx::Routine routine, Action completed);
  static kx::Routine MergeSequence(std::vector<kx::Routine> routines, Action completed, float delayBetween);

 private:
  Action Finishing(Action onFinished);
  void FinishAndDestroy(const Action& onFinished);
  bool isMineSceneObject_ = false;
};

// Calls back once a condition holds, then removes itself at the end of that frame.
class LateCall : public kx::Component {
  KX_COMPONENT(LateCall)

 public:
  using Condition = std::function<bool()>;
  static LateCall* Create(kx::World& world, kx::SceneObject* sceneObject = nullptr);
  void Call(Condition condition, std::function<void()> onFinished);

 private:
  kx::Routine CallCor(Condition condition, std::function<void()> onFinished);
  bool isMineSceneObject_ = false;
};
