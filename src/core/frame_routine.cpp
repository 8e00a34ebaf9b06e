/*
 * Runs motions, delays and waits as coroutines that advance across frames. The member methods that
 * start work wrap the caller's completion with Finishing() and pass it to a routine, so the
 * completion and the helper's removal meet in FinishAndDestroy(). Rotation and vector motions are
 * reduced to a float running from 0 to 1, which their callbacks turn back into a value. LateCall
 * stands apart: it polls a condition and schedules its own removal.
 */
#include "core/frame_routine.h"

#include <cmath>
#include <stdexcept>

#include "engine/content/component_registry.h"
#include "engine/core/time.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/world.h"

KX_REGISTER_COMPONENT(FrameRoutine);
KX_REGISTER_COMPONENT(LateCall);

using kx::maths::kSmallestFloat;

// isMineSceneObject_ records the branch taken because removal depends on it: a borrowed object
// loses just this component, while an object made here is destroyed whole.
FrameRoutine* FrameRoutine::Create(kx::World& world, kx::SceneObject* sceneObject, bool autoDestruct) {
  FrameRoutine* helper = nullptr;
  if (kx::Alive(sceneObject)) {
    helper = sceneObject->AddComponent<FrameRoutine>();
    helper->isMineSceneObject_ = false;
  } else {
    helper = world.CreateObject(kTypeName)->AddComponent<FrameRoutine>();
    helper->isMineSceneObject_ = true;
  }
  helper->AutoDestruct = autoDestruct;
  return helper;
}

// The lambda holds a raw this, so it must run while the helper is alive; the routines that carry
// it are started on this same helper.
FrameRoutine::Action FrameRoutine::Finishing(Action onFinished) {
  return [this, onFinished = std::move(onFinished)] { FinishAndDestroy(onFinished); };
}

// The completion runs first and may switch AutoDestruct off or destroy the helper itself, which is
// why both are checked afterwards.
void FrameRoutine::FinishAndDestroy(const Action& onFinished) {
  if (onFinished) onFinished();
  if (!AutoDestruct || IsDestroyed()) return;
  if (isMineSceneObject_) GetWorld().DestroyImmediate(&Owner());
  else GetWorld().DestroyImmediate(this);
}

// The empty completion leaves just the removal step, which still depends on AutoDestruct: with it
// off, the helper stays.
void FrameRoutine::StopRoutineManually() {
  StopAllRoutines();
  FinishAndDestroy(nullptr);
}

// normalizedSpeed is the share of the whole turn covered per second, whatever the angle: 0.5 takes
// about two seconds for 10 or 170 degrees.
void FrameRoutine::MoveTowards(kx::Quat start, kx::Quat end, RotationCallback onFrame, Action onFinished, float normalizedSpeed) {
  FloatCallback perFrame = [start, end, onFrame = std::move(onFrame)](float n) {
    if (!onFrame) return;
    onFrame(n >= 1.0f ? end : kx::maths::Nlerp(start, end, n));
  };
  StartRoutine(MoveTowardsEnumerator(0.0f, 1.0f, std::move(perFrame), Finishing(std::move(onFinished)), normalizedSpeed));
}

namespace {
// The point of a vector motion; the last call carries exactly the end.
kx::Vec3 PointAt(const kx::Vec3& start, const kx::Vec3& end, float n) {
  if (n >= 1.0f) return end;
  n = kx::maths::Clamp01(n);
  return start + (end - start) * n;
}

kx::Routine ArriveAtOnce(kx::Vec3 end, FrameRoutine::VectorCallback onFrame, FrameRoutine::Action onFinished) {
  if (onFrame) onFrame(end);
  if (onFinished) onFinished();
  co_return;
}
}  // namespace

// Dividing speed by distance gives the share covered per second: 10 units at speed 5 become 0.5,
// or about two seconds. Zero distance is split off first because it cannot be a divisor.
void FrameRoutine::MoveTowards(kx::Vec3 start, kx::Vec3 end, VectorCallback onFrame, Action onFinished, float speed) {
  float distance = glm::length(end - start);
  if (distance == 0.0f) {
    // Coincident points arrive in the first step, whatever the frame time.
    StartRoutine(ArriveAtOnce(end, std::move(onFrame), Finishing(std::move(onFinished))));
    return;
  }
  FloatCallback perFrame = [start, end, onFrame = std::move(onFrame)](float n) {
    if (onFrame) onFrame(PointAt(start, end, n));
  };
  StartRoutine(MoveTowardsEnumerator(0.0f, 1.0f, std::move(perFrame), Finishing(std::move(onFinished)), speed / distance));
}

void FrameRoutine::MoveTowards(float start, float end, FloatCallback onCallOnFrame, Action onFinished, float speed) {
  StartRoutine(MoveTowardsEnumerator(start, end, std::move(onCallOnFrame), Finishing(std::move(onFinished)), speed));
}

void FrameRoutine::MoveTowards(float start, float end, FloatCallback onCallOnFrame, Action onFinished, SpeedFunction speed) {
  StartRoutine(MoveTowardsEnumerator(start, end, std::move(onCallOnFrame), Finishing(std::move(onFinished)), std::move(speed)));
}

void FrameRoutine::MoveTowardsAngle(float start, float end, FloatCallback onCallOnFrame, Action onFinished, float speed) {
  StartRoutine(MoveTowardsAngleEnumerator(start, end, std::move(onCallOnFrame), Finishing(std::move(onFinished)), speed));
}

void FrameRoutine::LerpNormalized(FloatCallback onCallOnFrame, Action onFinished, float lerpSpeed, float startNormalized,
                                  float targetNormalized) {
  StartRoutine(LerpNormalizedEnumerator(std::move(onCallOnFrame), Finishing(std::move(onFinished)), lerpSpeed, startNormalized,
                                        targetNormalized));
}

void FrameRoutine::Delay(float delay, Action onFinished) { StartRoutine(DelayEnumerator(delay, Finishing(std::move(onFinished)))); }

void FrameRoutine::WaitUntil(Condition condition, Action action) {
  StartRoutine(WaitUntilEnumerator(std::move(condition), Finishing(std::move(action))));
}

void FrameRoutine::CallRoutineForEveryFrame(Condition terminateFunc, Action frameFunction, Action onFinished) {
  StartRoutine(CallRoutineForEveryFrameEnumerator(std::move(terminateFunc), std::move(frameFunction), Finishing(std::move(onFinished))));
}

void FrameRoutine::Routine(kx::Routine routine, Action completed) {
  StartRoutine(RoutineEnumerator(std::move(routine), Finishing(std::move(completed))));
}

// ---- Bare routines ----

kx::Routine FrameRoutine::MoveTowardsEnumerator(float start, float end, FloatCallback onCallOnFrame, Action onFinished, float speed) {
  return MoveTowardsEnumerator(start, end, std::move(onCallOnFrame), std::move(onFinished), SpeedFunction([speed](float) { return speed; }));
}

// Moves c towards end by speed times frame time and lands exactly on end. From 0 to 1 at speed 4
// with 0.1 s frames, c is 0.4, 0.8, then 1, since the remaining 0.2 is within the step of 0.4.
// speed is asked again each frame with the current value.
kx::Routine FrameRoutine::MoveTowardsEnumerator(float start, float end, FloatCallback onCallOnFrame, Action onFinished,
                                                SpeedFunction speed) {
  if (!speed) speed = [](float) { return 1.0f; };
  // Values this close count as already arrived: the completion runs, but onCallOnFrame gets no
  // call.
  if (std::fabs(start - end) < kSmallestFloat) {
    if (onFinished) onFinished();
    co_return;
  }
  const kx::Time& time = co_await kx::FrameTime{};
  float c = start;
  while (true) {
    float s = speed(c);
    float step = s * time.DeltaTime();
    if (std::fabs(end - c) <= step) c = end;
    else c = c + kx::maths::Sign(end - c) * step;
    bool arrived = start < end ? c >= end : c <= end;
    if (arrived) {
      c = end;
      if (onCallOnFrame) onCallOnFrame(end);
      if (onFinished) onFinished();
      co_return;
    }
    if (onCallOnFrame) onCallOnFrame(c);
    co_await kx::NextFrame{};
  }
}

// Turns the shorter way, in degrees, without wrapping the value in between. From 350 to 10 with a
// step of 15, d is 20 and c becomes 365; then d is 5, less than the step, and c is set to 10.
kx::Routine FrameRoutine::MoveTowardsAngleEnumerator(float start, float end, FloatCallback onCallOnFrame, Action onFinished,
                                                     float speed) {
  if (std::fabs(start - end) < kSmallestFloat) {
    if (onFinished) onFinished();
    co_return;
  }
  const kx::Time& time = co_await kx::FrameTime{};
  float c = start;
  while (true) {
    float m = speed * time.DeltaTime();
    float r = kx::maths::Clamp((end - c) - 360.0f * std::floor((end - c) / 360.0f), 0.0f, 360.0f);
    float d = r > 180.0f ? r - 360.0f : r;
    if (-m < d && d < m) {
      c = end;
    } else {
      float g = c + d;
      c = std::fabs(g - c) <= m ? g : c + kx::maths::Sign(g - c) * m;
    }
    // Setting c to end above makes this true even when the shorter way leads away from end in
    // plain numbers, as from 350 up towards 370.
    bool arrived = start < end ? c >= end : c <= end;
    if (arrived) {
      c = end;
      if (onCallOnFrame) onCallOnFrame(end);
      if (onFinished) onFinished();
      co_return;
    }
    if (onCallOnFrame) onCallOnFrame(c);
    co_await kx::NextFrame{};
  }
}

// Covers a share of the remaining gap each frame, so the motion slows near the target. With
// lerpSpeed 5, 0.1 s frames and a gap from 0 to 1, c is 0.5, 0.75, then 0.875. Completion depends
// on c reaching 1, not on targetNormalized.
kx::Routine FrameRoutine::LerpNormalizedEnumerator(FloatCallback onCallOnFrame, Action onFinished, float lerpSpeed,
                                                   float startNormalized, float targetNormalized) {
  const kx::Time& time = co_await kx::FrameTime{};
  float c = startNormalized;
  while (true) {
    float t = kx::maths::Clamp01(lerpSpeed * time.DeltaTime());
    c = c + (targetNormalized - c) * t;
    if (c >= 1.0f) {
      if (onCallOnFrame) onCallOnFrame(1.0f);
      if (onFinished) onFinished();
      co_return;
    }
    if (onCallOnFrame) onCallOnFrame(c);
    co_await kx::NextFrame{};
  }
}

kx::Routine FrameRoutine::DelayEnumerator(float delay, Action onFinished) {
  co_await kx::WaitSeconds{delay};
  if (onFinished) onFinished();
}

// The condition is tested before the first wait, so one that already holds completes without
// skipping a frame.
kx::Routine FrameRoutine::WaitUntilEnumerator(Condition condition, Action completed) {
  if (!condition) throw std::invalid_argument("WaitUntil needs a condition");
  while (!condition()) co_await kx::NextFrame{};
  if (completed) completed();
}

// terminateFunc is asked before frameFunction, so if it holds at the start, frameFunction never
// runs but onFinished does.
kx::Routine FrameRoutine::CallRoutineForEveryFrameEnumerator(Condition terminateFunc, Action frameFunction, Action onFinished) {
  if (!terminateFunc) throw std::invalid_argument("CallRoutineForEveryFrame needs a terminate function");
  while (!terminateFunc()) {
    if (frameFunction) frameFunction();
    co_await kx::NextFrame{};
  }
  if (onFinished) onFinished();
}

kx::Routine FrameRoutine::RoutineEnumerator(kx::Routine routine, Action completed) {
  co_await routine;
  if (completed) completed();
}

// The wait follows each routine, the last included: two routines with delayBetween 0.5 add a full
// second before completed is called.
kx::Routine FrameRoutine::MergeSequence(std::vector<kx::Routine> routines, Action completed, float delayBetween) {
  for (auto& routine : routines) {
    co_await routine;
    if (delayBetween > 0.0f) co_await kx::WaitSeconds{delayBetween};
  }
  if (completed) completed();
}

// ---- LateCall ----

LateCall* LateCall::Create(kx::World& world, kx::SceneObject* sceneObject) {
  LateCall* helper = nullptr;
  if (kx::Alive(sceneObject)) {
    helper = sceneObject->AddComponent<LateCall>();
  } else {
    helper = world.CreateObject(kTypeName)->AddComponent<LateCall>();
    helper->isMineSceneObject_ = true;
  }
  return helper;
}

void LateCall::Call(Condition condition, std::function<void()> onFinished) {
  StartRoutine(CallCor(std::move(condition), std::move(onFinished)));
}

kx::Routine LateCall::CallCor(Condition condition, std::function<void()> onFinished) {
  while (true) {
    if (!condition) co_return;
    if (condition()) {
      if (onFinished) onFinished();
      // Destroy leaves the object in place until the frame ends, so the coroutine can still return
      // normally after this call.
      if (isMineSceneObject_) GetWorld().Destroy(&Owner());
      else GetWorld().Destroy(this);
      co_return;
    }
    co_await kx::NextFrame{};
  }
}
