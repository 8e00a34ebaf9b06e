#pragma once
// Panels that are shown and hidden: visibility is the panel object's own active flag, with an
// optional animated appearance played by the panel's state animator ("Show" and "Hide"),
// completion callbacks, and companion objects shown and hidden with the panel.
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/event.h"
#include "engine/content/fields.h"
#include "engine/scene/component.h"

class LateCall;

namespace kx {
class SceneObject;
namespace ui {
class IStateAnimator;
}
}  // namespace kx

// A call that is not valid in the object's current state.
class InvalidOperationError : public std::logic_error {
 public:
  InvalidOperationError() : std::logic_error("") {}
};

enum class ShowState { ShowAnimation = 0, Show = 1, HideAnimation = 2, Hide = 3 };

class IShowHideable {
 public:
  virtual ~IShowHideable() = default;
  virtual kx::Event<IShowHideable*, bool>& ShowStateChangedEvent() = 0;
  virtual bool Showing() const = 0;
  virtual ShowState CurrentShowState() const = 0;
  virtual void Show(bool animate, std::function<void()> onFinished) = 0;
  virtual void Hide(bool animate, std::function<void()> onFinished) = 0;
};

class ShowHidable : public kx::Component, public IShowHideable {
  KX_COMPONENT(ShowHidable)

 public:
  // The panel and its new visibility.
  kx::Event<IShowHideable*, bool> ShowStateChanged;
  // Animator state names.
  static constexpr const char* SHOW_HASH = "Show";
  static constexpr const char* HIDE_HASH = "Hide";

  // The panel's animator: a kx::Animator or a component implementing kx::ui::IStateAnimator
  // (kx::ui::UiAnimator); may be empty.
  kx::Ref<kx::Component> anim;
  std::vector<kx::Ref<kx::SceneObject>> dependObjects;

  kx::Event<IShowHideable*, bool>& ShowStateChangedEvent() override { return ShowStateChanged; }
  bool Showing() const override;
  ShowState CurrentShowState() const override { return currentShowState_; }
  // Raises InvalidOperationError when already showing (also while the hide animation plays).
  void Show(bool animate, std::function<void()> completed = {}) override;
  // Raises InvalidOperationError when not showing. Cancels an unfinished show or hide at once.
  void Hide(bool animate, std::function<void()> completed = {}) override;
  void Exit() { Hide(true, {}); }

  void VisitFields(kx::FieldVisitor& v) override;
  void Validate(kx::ValidationReport& report) override;

 protected:
  virtual void OnShowCompleted() {}
  virtual void OnHideCompleted() {}
  void OnEnable() override;
  void OnDisable() override;

 private:
  enum class Pending { None, Show, Hide };
  struct AnimatorView;
  bool HasAnimator() const;
  void PlayState(const char* state);
  bool StateDone(const char* state) const;
  void SetShowing(bool value);
  void SetCurrentShowState(ShowState state);
  void RemovePendingLateCall();
  void WaitFor(Pending kind);
  void CompletePending();

  ShowState currentShowState_ = ShowState::Hide;
  kx::Ref<LateCall> pendingCall_;
  Pending pending_ = Pending::None;
  std::function<void()> pendingCompleted_;
  bool settingActive_ = false;
};
