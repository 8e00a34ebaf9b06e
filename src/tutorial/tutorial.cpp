/*
 * Runs a tutorial's action and waits, frame by frame, for its completion. SimpleTutorial hands its
 * action a callback to Complete; errors from Execute and watched routines that stop early go
 * through Fail, which raises Failed and then completes.
 */
#include "tutorial/tutorial.h"

#include <exception>
#include <string>

#include "core/frame_routine.h"
#include "core/show_hidable.h"
#include "engine/core/log.h"

void Tutorial::Complete() {
  if (completed_) return;
  // Set before the event, so a listener that calls Complete again returns at once.
  completed_ = true;
  Completed.Raise(this);
}

bool Tutorial::WatchedStopped() const {
  if (watched_.empty()) return false;
  for (const auto& r : watched_)
    if (r.IsRunning()) return false;
  return true;
}

void Tutorial::Fail(const std::string& why) {
  kx::Log::Error("Tutorial stopped: " + why);
  failed_ = true;
  Failed.Raise(this);
  Complete();
}

kx::Routine Tutorial::AsExecuteEnumerator() {
  std::shared_ptr<Tutorial> keep = shared_from_this();
  try {
    Execute();
  } catch (const InvalidOperationError&) {
    Fail("invalid operation");
  } catch (const std::exception& e) {
    Fail(e.what());
  }
  // Completion is tested first, so a routine that completes and ends within one frame does not
  // count as failed.
  while (!completed_) {
    if (WatchedStopped()) {
      Fail("its routine ended without completing");
      break;
    }
    co_await kx::NextFrame{};
  }
}

void SimpleTutorial::Execute() {
  if (!_action) throw InvalidOperationError();
  std::weak_ptr<Tutorial> self = weak_from_this();
  _action([self] {
    if (auto t = self.lock()) t->Complete();
  });
}

namespace {
kx::Routine RunAll(std::vector<std::shared_ptr<Tutorial>> tutorials, float timeDifference, std::function<void()> completed) {
  for (auto& t : tutorials) {
    co_await t->AsExecuteEnumerator();
    // The pause follows the last tutorial too: three tutorials at 0.5 seconds wait 1.5 in all.
    if (timeDifference > 0.0f) co_await kx::WaitRealSeconds{timeDifference};
  }
  if (completed) completed();
}
}  // namespace

std::shared_ptr<SimpleTutorial> SimpleTutorial::Create(kx::World& world, std::vector<std::shared_ptr<Tutorial>> tutorials, float timeDifference) {
  auto result = std::make_shared<SimpleTutorial>();
  kx::World* w = &world;
  result->_action = [w, tutorials = std::move(tutorials), timeDifference](std::function<void()> complete) {
    FrameRoutine* helper = FrameRoutine::Create(*w);
    helper->Routine(RunAll(tutorials, timeDifference, {}), complete);
  };
  return result;
}
