/*
 * Keeps a panel's own active flag in step with a four-step show state and runs the optional
 * animation between hidden and shown. Show and Hide finish inside the call when nothing can
 * animate; otherwise they play an animator state and leave a LateCall polling StateDone, which
 * ends in CompletePending. pending_, pendingCompleted_ and pendingCall_ together describe the one
 * unfinished animation. OnEnable and OnDisable resume, suspend or settle it when the object is
 * switched by something other than this component.
 */
#include "core/show_hidable.h"

#include "core/frame_routine.h"
#include "engine/animation/animator.h"
#include "engine/content/component_registry.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/world.h"
#include "engine/ui/ui_animator.h"

KX_REGISTER_COMPONENT(ShowHidable);

namespace {
// Normalized time from which a state counts as finished: a 2 s clip is done at 1.98 s, so a
// position resting just below 1 still ends the wait.
constexpr float kCompleteAt = 0.99f;
}

void ShowHidable::VisitFields(kx::FieldVisitor& v) {
  v("anim", anim);
  v("dependObjects", dependObjects);
}

void ShowHidable::Validate(kx::ValidationReport& report) {
  kx::Component* c = anim.Get();
  if (c && !dynamic_cast<kx::ui::IStateAnimator*>(c) && !dynamic_cast<kx::Animator*>(c)) report.Error("anim is not an animator");
}

bool ShowHidable::HasAnimator() const {
  kx::Component* c = anim.Get();
  // A disabled animator counts as none, so Show and Hide then finish at once instead of waiting on
  // a state that does not advance.
  return c && c->Enabled() && (dynamic_cast<kx::ui::IStateAnimator*>(c) || dynamic_cast<kx::Animator*>(c));
}

void ShowHidable::PlayState(const char* state) {
  kx::Component* c = anim.Get();
  if (auto* a = dynamic_cast<kx::ui::IStateAnimator*>(c)) a->Play(state);
  else if (auto* e = dynamic_cast<kx::Animator*>(c)) e->Play(state);
}

bool ShowHidable::StateDone(const char* state) const {
  kx::Component* c = anim.Get();
  if (!c || !c->Enabled()) return true;  // an animator removed meanwhile no longer holds the panel back
  if (auto* a = dynamic_cast<kx::ui::IStateAnimator*>(c)) return a->CurrentStateName() == state && a->NormalizedTime() >= kCompleteAt;
  if (auto* e = dynamic_cast<kx::Animator*>(c)) {
    if (e->CurrentStateName() != state) return false;
    // A state without a clip has no length: done once it has run for a frame.
    return e->NormalizedTime() >= kCompleteAt || (e->NormalizedTime() == 0.0f && e->StateTime() > 0.0f);
  }
  return true;
}

bool ShowHidable::Showing() const { return Owner().ActiveSelf(); }

void ShowHidable::SetShowing(bool value) {
  if (Owner().ActiveSelf() == value) return;
  // Tells OnDisable, which can run inside SetActive, that the component itself is switching the
  // object and no pending animation needs settling.
  settingActive_ = true;
  Owner().SetActive(value);
  settingActive_ = false;
  ShowStateChanged.Raise(this, value);
}

void ShowHidable::SetCurrentShowState(ShowState state) {
  if (state == currentShowState_) return;
  // The flag changes before currentShowState_ is stored, so a ShowStateChanged listener still
  // reads the previous state from CurrentShowState. HideAnimation leaves the object active, since
  // the animation has to be seen.
  if ((state == ShowState::ShowAnimation || state == ShowState::Show) && !Showing()) SetShowing(true);
  else if (state == ShowState::Hide && Showing()) SetShowing(false);
  currentShowState_ = state;
}

void ShowHidable::Show(bool animate, std::function<void()> completed) {
  if (Showing()) throw InvalidOperationError();
  SetCurrentShowState(ShowState::ShowAnimation);
  // Tested after the state change above, which activates the object. Under an inactive parent the
  // panel is still not active in the hierarchy, so the show completes without animation.
  if (animate && HasAnimator() && Owner().ActiveInHierarchy()) {
    PlayState(SHOW_HASH);
    pendingCompleted_ = std::move(completed);
    WaitFor(Pending::Show);
    return;
  }
  SetCurrentShowState(ShowState::Show);
  OnShowCompleted();
  if (completed) completed();
}

void ShowHidable::Hide(bool animate, std::function<void()> completed) {
  if (!Showing()) throw InvalidOperationError();
  SetCurrentShowState(ShowState::HideAnimation);
  // Drops the callback of an interrupted show or hide without calling it. This must come before
  // the new callback is stored, because it clears pendingCompleted_.
  RemovePendingLateCall();
  if (animate && HasAnimator() && Owner().ActiveInHierarchy()) {
    PlayState(HIDE_HASH);
    pendingCompleted_ = std::move(completed);
    WaitFor(Pending::Hide);
    return;
  }
  SetCurrentShowState(ShowState::Hide);
  OnHideCompleted();
  if (completed) completed();
}

void ShowHidable::RemovePendingLateCall() {
  // Destroyed at once so that its routine cannot complete later in this frame.
  if (LateCall* call = pendingCall_.Get()) GetWorld().DestroyImmediate(call);
  pendingCall_.Reset();
  pending_ = Pending::None;
  pendingCompleted_ = nullptr;
}

void ShowHidable::WaitFor(Pending kind) {
  pending_ = kind;
  // The lambdas below may outlive this call; the raw pointer stays valid because both names are
  // static string constants.
  const char* state = kind == Pending::Show ? SHOW_HASH : HIDE_HASH;
  LateCall* call = LateCall::Create(GetWorld(), &Owner());
  pendingCall_.Reset(call);
  kx::Ref<ShowHidable> self(this);
  call->Call(
      [self, state] {
        ShowHidable* panel = self.Get();
        return panel && panel->StateDone(state);
      },
      [self] {
        if (ShowHidable* panel = self.Get()) panel->CompletePending();
      });
}

void ShowHidable::CompletePending() {
  Pending kind = pending_;
  // The pending fields are emptied before any callback runs, as a callback may call Show or Hide
  // and start a new wait. It also makes OnDisable return early when the hide below deactivates the
  // object.
  auto completed = std::move(pendingCompleted_);
  pending_ = Pending::None;
  pendingCompleted_ = nullptr;
  pendingCall_.Reset();
  if (kind == Pending::Show) {
    SetCurrentShowState(ShowState::Show);
    OnShowCompleted();
    if (completed) completed();
  } else if (kind == Pending::Hide) {
    if (currentShowState_ == ShowState::Hide) return;
    SetCurrentShowState(ShowState::Hide);
    OnHideCompleted();
    if (completed) completed();
  }
}

void ShowHidable::OnEnable() {
  for (auto& o : dependObjects)
    if (kx::SceneObject* obj = o.Get()) obj->SetActive(true);
  // A parent switched off during an animation stopped its wait: play on and wait again.
  if (pending_ != Pending::None) {
    if (LateCall* stale = pendingCall_.Get()) GetWorld().DestroyImmediate(stale);
    PlayState(pending_ == Pending::Show ? SHOW_HASH : HIDE_HASH);
    WaitFor(pending_);
  }
}

void ShowHidable::OnDisable() {
  for (auto& o : dependObjects)
    if (kx::SceneObject* obj = o.Get()) obj->SetActive(false);
  if (settingActive_ || pending_ == Pending::None) return;
  if (LateCall* call = pendingCall_.Get()) GetWorld().DestroyImmediate(call);
  pendingCall_.Reset();
  // With a parent switched off, ActiveSelf is still true: pending_ and the callback are kept for
  // OnEnable to resume.
  if (!Owner().ActiveSelf() && !Owner().IsMarkedForDestroy()) {
    // Switched off from outside: the panel is hidden now. An unfinished hide completes; an
    // unfinished show is dropped.
    Pending kind = pending_;
    auto completed = std::move(pendingCompleted_);
    pending_ = Pending::None;
    pendingCompleted_ = nullptr;
    currentShowState_ = ShowState::Hide;
    if (kind == Pending::Hide) {
      OnHideCompleted();
      if (completed) completed();
    }
  }
}
