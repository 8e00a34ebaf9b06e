#pragma once
// Pointer events the UI routes to the topmost raycast target under a finger, and the
// interfaces components implement to receive them. Handlers are looked up on the hit object
// and then its ancestors; the first component implementing the interface receives the event.
#include "engine/core/maths.h"
#include "engine/core/object.h"

namespace kx {
class SceneObject;
}

namespace kx::ui {

struct PointerEvent {
  int fingerId = 0;
  Vec2 position{0.0f};       // screen pixels, bottom-left origin
  Vec2 delta{0.0f};          // since the last event of this finger
  Vec2 pressPosition{0.0f};  // where the finger went down
  SceneObject* hitObject = nullptr;  // the raycast target under the finger now (may be null)
  SceneObject* pressObject = nullptr;  // the raycast target hit when the finger went down
};

class IPointerDownHandler {
 public:
  virtual ~IPointerDownHandler() = default;
  virtual void OnPointerDown(const PointerEvent& e) = 0;
};
class IPointerUpHandler {
 public:
  virtual ~IPointerUpHandler() = default;
  virtual void OnPointerUp(const PointerEvent& e) = 0;
};
class IPointerClickHandler {
 public:
  virtual ~IPointerClickHandler() = default;
  virtual void OnPointerClick(const PointerEvent& e) = 0;
};
// Told at the press, before any drag, by the object that would receive the drag.
class IInitializePotentialDragHandler {
 public:
  virtual ~IInitializePotentialDragHandler() = default;
  virtual void OnInitializePotentialDrag(const PointerEvent& e) = 0;
};
class IBeginDragHandler {
 public:
  virtual ~IBeginDragHandler() = default;
  // Returning false declines the drag (it then goes to the next handler up the hierarchy).
  virtual bool OnBeginDrag(const PointerEvent& e) = 0;
};
class IDragHandler {
 public:
  virtual ~IDragHandler() = default;
  virtual void OnDrag(const PointerEvent& e) = 0;
};
class IEndDragHandler {
 public:
  virtual ~IEndDragHandler() = default;
  virtual void OnEndDrag(const PointerEvent& e) = 0;
};

// Owners of the back key, highest first: one key press goes to one owner.
namespace back_priority {
inline constexpr int kConsentDialog = 600;
inline constexpr int kPopUp = 500;
inline constexpr int kLoading = 400;
inline constexpr int kTutorial = 300;
inline constexpr int kPanel = 200;
inline constexpr int kScene = 100;
}  // namespace back_priority

}  // namespace kx::ui
