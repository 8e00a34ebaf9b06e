#pragma once
// Runs routines in start order at the waiting points of the frame loop.
#include <memory>
#include <string>
#include <vector>

#include "engine/routine/routine.h"

namespace kx {

class Scheduler {
 public:
  Scheduler();
  ~Scheduler();
  Scheduler(const Scheduler&) = delete;
  Scheduler& operator=(const Scheduler&) = delete;

  // Runs the routine's first step now; the routine belongs to the owner.
  RoutineHandle Start(const Component* owner, Routine routine, const std::string& ownerName);

  // Stops a routine silently. A routine that is running right now is cut off at its next
  // waiting point and its frames are reclaimed once its step returns.
  void Stop(const std::shared_ptr<RoutineTask>& task);
  void StopAll(const Component* owner);

  // Frame phases.
  void SetFrame(std::int64_t frame) { frame_ = frame; }
  void SetTime(const Time* time) { time_ = time; }
  void ResumeFrameWaits(float scaledDelta, float unscaledDelta);
  void ResumeEndOfFrame();
  void ResumeFixedStep();

  std::size_t RunningCount() const;
  void StopEverything();

 private:
  void Resume(const std::shared_ptr<RoutineTask>& task);
  void ResumeWaitingFor(WaitKind kind);
  void AfterStep(const std::shared_ptr<RoutineTask>& task);
  void Reclaim(RoutineTask& task);
  void Compact();

  std::vector<std::shared_ptr<RoutineTask>> tasks_;
  std::vector<std::string> ownerNames_;
  std::int64_t frame_ = 0;
  std::uint64_t nextOrder_ = 0;
  int phaseDepth_ = 0;
  const Time* time_ = nullptr;
};

}  // namespace kx
