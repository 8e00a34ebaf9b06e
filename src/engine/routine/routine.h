#pragma once
// Routines: resumable procedures owned by a component and driven by the frame loop.
// Starting one runs its first step inside the start call. A step ends by awaiting one of the
// waits below, by awaiting a nested routine (which starts at once; when it ends the parent
// goes on in the same step) or by returning.
//
// GCC 12 destroys a lambda temporary twice when it sits inside a co_await expression that
// suspends. Build lambdas, awaitables holding them and routines taking them into named locals
// first:  auto ready = kx::WaitUntil{[this] { return ...; }};  co_await ready;
#include <exception>
#include <functional>
#include <memory>
#include <utility>

#include "engine/routine/coroutine_shim.h"

namespace kx {

class Component;
class Time;

enum class WaitKind { None, Frame, ScaledSeconds, RealSeconds, EndOfFrame, FixedStep, Condition };

// The scheduler's record of one started routine.
struct RoutineTask {
  co::coroutine_handle<> root;
  co::coroutine_handle<> leaf;  // the frame that is waiting
  const Component* owner = nullptr;
  std::uint64_t order = 0;
  WaitKind wait = WaitKind::None;
  float waitSeconds = 0.0f;
  float accumulated = 0.0f;
  std::function<bool()> condition;
  std::int64_t waitFrame = 0;  // frame in which the wait began
  bool finished = false;
  bool cancelled = false;
  int running = 0;
  std::exception_ptr error;
  std::int64_t* frameCounter = nullptr;  // the scheduler's frame number
  const Time* time = nullptr;           // the owning world's time

  void SetWait(WaitKind kind, co::coroutine_handle<> handle) {
    wait = kind;
    leaf = handle;
    accumulated = 0.0f;
    waitFrame = frameCounter ? *frameCounter : 0;
  }
};

class [[nodiscard]] Routine {
 public:
  struct promise_type;
  using Handle = co::coroutine_handle<promise_type>;

  struct FinalAwaiter {
    bool await_ready() noexcept { return false; }
    co::coroutine_handle<> await_suspend(Handle h) noexcept {
      promise_type& p = h.promise();
      RoutineTask* task = p.task;
      if (p.continuation) {
        if (task && !task->cancelled && !task->error) return p.continuation;
      } else if (task) {
        task->finished = true;
      }
      return co::noop_coroutine();
    }
    void await_resume() noexcept {}
  };

  struct promise_type {
    RoutineTask* task = nullptr;
    co::coroutine_handle<> continuation;
    Routine get_return_object() { return Routine(Handle::from_promise(*this)); }
    co::suspend_always initial_suspend() noexcept { return {}; }
    FinalAwaiter final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() {
      if (task && !task->error) task->error = std::current_exception();
    }
  };

  Routine() = default;
  explicit Routine(Handle h) : handle_(h) {}
  Routine(Routine&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
  Routine& operator=(Routine&& other) noexcept {
    if (this != &other) {
      Destroy();
      handle_ = std::exchange(other.handle_, {});
    }
    return *this;
  }
  Routine(const Routine&) = delete;
  Routine& operator=(const Routine&) = delete;
  ~Routine() { Destroy(); }

  bool Valid() const { return static_cast<bool>(handle_); }
  // Hands the frame over to the scheduler.
  Handle Release() { return std::exchange(handle_, {}); }

  // Awaiting a routine runs it nested.
  bool await_ready() const noexcept { return !handle_ || handle_.done(); }
  template <class P>
  co::coroutine_handle<> await_suspend(co::coroutine_handle<P> parent) {
    promise_type& child = handle_.promise();
    child.task = parent.promise().task;
    child.continuation = parent;
    return handle_;
  }
  void await_resume() const noexcept {}

 private:
  void Destroy() {
    if (handle_) handle_.destroy();
    handle_ = {};
  }
  Handle handle_;
};

// Waits until the next frame's routine phase.
struct NextFrame {
  bool await_ready() const noexcept { return false; }
  template <class P>
  void await_suspend(co::coroutine_handle<P> h) {
    h.promise().task->SetWait(WaitKind::Frame, h);
  }
  void await_resume() const noexcept {}
};

// Waits until the scaled time of following frames adds up to the given seconds.
struct WaitSeconds {
  float seconds;
  bool await_ready() const noexcept { return false; }
  template <class P>
  void await_suspend(co::coroutine_handle<P> h) {
    h.promise().task->SetWait(WaitKind::ScaledSeconds, h);
    h.promise().task->waitSeconds = seconds;
  }
  void await_resume() const noexcept {}
};

// As WaitSeconds, in unscaled (real) time.
struct WaitRealSeconds {
  float seconds;
  bool await_ready() const noexcept { return false; }
  template <class P>
  void await_suspend(co::coroutine_handle<P> h) {
    h.promise().task->SetWait(WaitKind::RealSeconds, h);
    h.promise().task->waitSeconds = seconds;
  }
  void await_resume() const noexcept {}
};

// Waits until the end of the current frame, after rendering.
struct WaitEndOfFrame {
  bool await_ready() const noexcept { return false; }
  template <class P>
  void await_suspend(co::coroutine_handle<P> h) {
    h.promise().task->SetWait(WaitKind::EndOfFrame, h);
  }
  void await_resume() const noexcept {}
};

// Waits until after the next fixed (physics) step.
struct WaitFixedStep {
  bool await_ready() const noexcept { return false; }
  template <class P>
  void await_suspend(co::coroutine_handle<P> h) {
    h.promise().task->SetWait(WaitKind::FixedStep, h);
  }
  void await_resume() const noexcept {}
};

// Tests the condition in each following frame's routine phase; resumes when it holds.
// The condition lives on the heap and the destructor is idempotent: some compilers destroy a
// temporary awaitable of a co_await expression twice.
class WaitUntil {
 public:
  explicit WaitUntil(std::function<bool()> condition) : condition_(new std::function<bool()>(std::move(condition))) {}
  WaitUntil(WaitUntil&& other) noexcept : condition_(std::exchange(other.condition_, nullptr)) {}
  WaitUntil(const WaitUntil&) = delete;
  WaitUntil& operator=(const WaitUntil&) = delete;
  WaitUntil& operator=(WaitUntil&&) = delete;
  ~WaitUntil() {
    delete condition_;
    condition_ = nullptr;
  }

  bool await_ready() const noexcept { return false; }
  template <class P>
  void await_suspend(co::coroutine_handle<P> h) {
    h.promise().task->SetWait(WaitKind::Condition, h);
    if (condition_) h.promise().task->condition = std::move(*condition_);
  }
  void await_resume() const noexcept {}

 private:
  std::function<bool()>* condition_;
};

// Gives the running routine its world's time without waiting: co_await FrameTime{}.
struct FrameTime {
  const Time* time = nullptr;
  bool await_ready() const noexcept { return false; }
  template <class P>
  bool await_suspend(co::coroutine_handle<P> h) {
    time = h.promise().task->time;
    return false;
  }
  const Time& await_resume() const noexcept { return *time; }
};

// A stop handle for one started routine; reads as not running once it ends.
class RoutineHandle {
 public:
  RoutineHandle() = default;
  explicit RoutineHandle(std::weak_ptr<RoutineTask> task) : task_(std::move(task)) {}
  bool IsRunning() const {
    auto t = task_.lock();
    return t && !t->finished && !t->cancelled && !t->error;
  }
  explicit operator bool() const { return IsRunning(); }
  std::shared_ptr<RoutineTask> Task() const { return task_.lock(); }

 private:
  std::weak_ptr<RoutineTask> task_;
};

}  // namespace kx
