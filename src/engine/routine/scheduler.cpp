/*
 * Drives coroutine routines from one shared list: starting a routine runs its first step at once,
 * and later passes walk the list by index and resume those whose wait has ended. After each step a
 * common clean-up logs an exception and destroys the frames of a routine that ended or was
 * stopped. Dead records stay listed until the outermost pass ends, so indices hold while routine
 * code starts or stops others.
 */
#include "engine/routine/scheduler.h"

#include <algorithm>
#include <stdexcept>

#include "engine/core/log.h"

namespace kx {

namespace {
std::string Describe(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown exception";
  }
}
}  // namespace

Scheduler::Scheduler() = default;

Scheduler::~Scheduler() { StopEverything(); }

RoutineHandle Scheduler::Start(const Component* owner, Routine routine, const std::string& ownerName) {
  if (!routine.Valid()) return {};
  auto task = std::make_shared<RoutineTask>();
  Routine::Handle h = routine.Release();
  h.promise().task = task.get();
  task->root = h;
  // A routine is created suspended before its body, so resuming the root runs it from the top.
  task->leaf = h;
  task->owner = owner;
  task->order = nextOrder_++;
  task->frameCounter = &frame_;
  // Copied at the start, so a later SetTime does not reach routines already started.
  task->time = time_;
  task->waitFrame = frame_;
  // Listed before the first step, so that StopAll finds the routine even when called from inside
  // that step.
  tasks_.push_back(task);
  ownerNames_.push_back(ownerName);
  Resume(task);
  return RoutineHandle(task);
}

void Scheduler::Resume(const std::shared_ptr<RoutineTask>& task) {
  task->wait = WaitKind::None;
  task->condition = nullptr;
  ++task->running;
  task->leaf.resume();
  --task->running;
  AfterStep(task);
}

void Scheduler::AfterStep(const std::shared_ptr<RoutineTask>& task) {
  if (task->running > 0) return;
  if (task->error) {
    auto it = std::find(tasks_.begin(), tasks_.end(), task);
    // The lookup fails when the step itself called StopEverything, which clears both lists.
    std::string owner = it != tasks_.end() ? ownerNames_[static_cast<size_t>(it - tasks_.begin())] : "?";
    Log::Error("Routine of " + owner + " stopped: " + Describe(task->error));
    task->cancelled = true;
  }
  if (task->finished || task->cancelled) Reclaim(*task);
}

void Scheduler::Reclaim(RoutineTask& task) {
  if (task.root) {
    auto root = task.root;
    // Cleared before the destroy, because destructors in the frames may come back here through
    // StopEverything and must find no root.
    task.root = {};
    task.leaf = {};
    root.destroy();
  }
  task.condition = nullptr;
}

void Scheduler::Stop(const std::shared_ptr<RoutineTask>& task) {
  if (!task || task->finished || task->cancelled) return;
  task->cancelled = true;
  // A frame must not be destroyed while its code is on the stack; AfterStep reclaims it once the
  // step returns.
  if (task->running == 0) Reclaim(*task);
}

void Scheduler::StopAll(const Component* owner) {
  // Index loop: destroying frames may run destructors that start or stop routines.
  for (size_t i = 0; i < tasks_.size(); ++i) {
    auto task = tasks_[i];
    if (task->owner == owner) Stop(task);
  }
}

void Scheduler::StopEverything() {
  for (size_t i = 0; i < tasks_.size(); ++i) {
    auto task = tasks_[i];
    task->cancelled = true;
    if (task->running == 0) Reclaim(*task);
  }
  tasks_.clear();
  ownerNames_.clear();
}

void Scheduler::ResumeFrameWaits(float scaledDelta, float unscaledDelta) {
  ++phaseDepth_;
  // Routines started during this pass lie past this count and wait for a later one. The extra size
  // test covers a step that empties the list.
  size_t count = tasks_.size();
  for (size_t i = 0; i < count && i < tasks_.size(); ++i) {
    auto task = tasks_[i];
    if (task->finished || task->cancelled || task->running > 0) continue;
    // A wait begun in this frame is not counted yet: 0.5 seconds begun in frame 10 with deltas of
    // 0.2 adds up from frame 11 and resumes in frame 13, at 0.6.
    if (task->waitFrame >= frame_) continue;
    bool ready = false;
    switch (task->wait) {
      case WaitKind::Frame: ready = true; break;
      case WaitKind::ScaledSeconds:
        task->accumulated += scaledDelta;
        ready = task->accumulated >= task->waitSeconds;
        break;
      case WaitKind::RealSeconds:
        task->accumulated += unscaledDelta;
        ready = task->accumulated >= task->waitSeconds;
        break;
      case WaitKind::Condition:
        try {
          ready = !task->condition || task->condition();
        } catch (...) {
          task->error = std::current_exception();
          // The condition runs outside Resume, so its exception has to be logged and cleaned up
          // from here.
          AfterStep(task);
          continue;
        }
        break;
      default: break;
    }
    if (ready) Resume(task);
  }
  --phaseDepth_;
  Compact();
}

void Scheduler::ResumeEndOfFrame() { ResumeWaitingFor(WaitKind::EndOfFrame); }

void Scheduler::ResumeFixedStep() { ResumeWaitingFor(WaitKind::FixedStep); }

void Scheduler::ResumeWaitingFor(WaitKind kind) {
  ++phaseDepth_;
  size_t count = tasks_.size();
  for (size_t i = 0; i < count && i < tasks_.size(); ++i) {
    auto task = tasks_[i];
    if (task->finished || task->cancelled || task->running > 0) continue;
    if (task->wait == kind) Resume(task);
  }
  --phaseDepth_;
  Compact();
}

void Scheduler::Compact() {
  // An outer pass still holds indices into the list, so entries may not shift yet.
  if (phaseDepth_ > 0) return;
  size_t out = 0;
  for (size_t i = 0; i < tasks_.size(); ++i) {
    auto& t = tasks_[i];
    bool gone = (t->finished || t->cancelled) && t->running == 0;
    if (!gone) {
      if (out != i) {
        // Names move with their tasks to keep the indices equal: with the middle of three gone,
        // the third moves to slot 1 and both lists shrink to 2.
        tasks_[out] = std::move(tasks_[i]);
        ownerNames_[out] = std::move(ownerNames_[i]);
      }
      ++out;
    }
  }
  tasks_.resize(out);
  ownerNames_.resize(out);
}

std::size_t Scheduler::RunningCount() const {
  std::size_t n = 0;
  for (const auto& t : tasks_)
    if (!t->finished && !t->cancelled) ++n;
  return n;
}

}  // namespace kx
