#pragma once
// The UI service of a world: lays out the canvases, routes pointer events to the topmost
// raycast target, hands the back key to one owner per frame, runs UI animations and scroll
// inertia, and builds the draw list.
//
// Frame phases: in the world's Animate phase (after the components' every-frame steps and
// routines) it lays out, routes this frame's touches and the back key, advances scroll views,
// animators and tweens; in the Render phase it lays out again and builds the draw list.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/maths.h"
#include "engine/core/event.h"
#include "engine/core/object.h"
#include "engine/scene/world_system.h"
#include "engine/text/font.h"
#include "engine/ui/event_system.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/ui_draw_list.h"

namespace kx {
class World;
class Component;
class SceneObject;
}  // namespace kx

namespace kx::ui {

class Canvas;
class Graphic;
class ScrollRect;
class UiAnimator;
class SnapScrollList;
class Selectable;

// Per-element state while drawing.
struct DrawContext {
  UiDrawList* list = nullptr;
  UiSystem* system = nullptr;
  int canvas = 0;
  float alpha = 1.0f;  // from canvas groups
  float pixelScale = 1.0f;  // pixels per canvas unit for this element (text rasterising)
  bool clipped = false;
  UiRectI clip;
  // Adds a quad from local corners (relative to the element's pivot) via its world map.
  void AddQuad(const Affine2& toWorld, Vec2 localMin, Vec2 localMax, Vec2 uvTopLeft, Vec2 uvBottomRight, Color color,
               QuadTexture kind, const std::string& texture);
};

struct RaycastHit {
  Graphic* graphic = nullptr;
  SceneObject* object = nullptr;
};

class UiSystem : public WorldSystem {
 public:
  explicit UiSystem(World& world);
  ~UiSystem() override;

  World& GetWorld() const { return world_; }
  text::Font& GetFont();
  // Replaces the UI font (tests, content fonts).
  void SetFont(std::unique_ptr<text::Font> font);

  // Layout of everything, when something changed since the last one.
  void LayoutIfDirty();
  void MarkDirty() { dirty_ = true; }
  void LayoutNow();

  // Raycast targets under a screen point, topmost first.
  std::vector<RaycastHit> RaycastAll(Vec2 screen);
  RaycastHit Raycast(Vec2 screen);
  bool IsPointerOverUi(Vec2 screen);

  // The back key: each press goes to the live owner with the highest priority whose
  // handler returns true (ties: the latest added first). Nothing else gets that press.
  ListenerId AddBackHandler(const Object* owner, int priority, std::function<bool()> handler);
  void RemoveBackHandler(ListenerId id);
  // The owner that took this frame's press, or null.
  const Object* BackConsumer() const { return backConsumer_.Get(); }
  bool BackConsumedThisFrame() const { return backConsumedFrame_ == frame_; }

  // A tween on unscaled or scaled time: apply(t) with t from 0 to 1 over `seconds`, then done.
  // Stops silently when the owner is destroyed.
  void Tween(const Object* owner, float seconds, bool unscaled, std::function<void(float)> apply, std::function<void()> done = {});

  // The draw list of the last Render phase (or of BuildDrawList).
  const UiDrawList& DrawList() const { return drawList_; }
  const UiDrawList& BuildDrawList();

  // Registration by the components.
  void Register(Canvas* c);
  void Unregister(Canvas* c);
  void Register(ScrollRect* s);
  void Unregister(ScrollRect* s);
  void Register(UiAnimator* a);
  void Unregister(UiAnimator* a);
  void Register(SnapScrollList* s);
  void Unregister(SnapScrollList* s);

  // Frame phases.
  void Animate(float scaledDelta, float unscaledDelta) override;
  void Render() override;

  // Pixels a finger must move before a press becomes a drag.
  float dragThreshold = 10.0f;

 private:
  struct Pointer {
    int finger = 0;
    Ref<SceneObject> pressObject;   // raycast hit at the press
    Ref<Component> pressHandler;    // receives up and click
    Ref<Component> dragHandler;     // a drag may go to it
    bool dragging = false;
    bool eligibleForClick = false;
    Vec2 pressPosition{0.0f};
    Vec2 lastPosition{0.0f};
  };
  struct BackHandler {
    ListenerId id;
    Ref<Object> owner;
    bool hasOwner;
    int priority;
    std::uint64_t order;
    std::function<bool()> handler;
  };
  struct TweenState {
    Ref<Object> owner;
    bool hasOwner;
    float seconds;
    float elapsed = 0.0f;
    bool unscaled;
    std::function<void(float)> apply;
    std::function<void()> done;
  };
  struct Drawn {
    Ref<Graphic> graphic;  // may be destroyed since it was collected
    int canvasIndex;
    bool clipped;
    UiRectI clip;
    bool blocksRaycasts;
    float alpha;
  };
  struct PendingCanvas {
    Canvas* canvas;
    float alpha;
    bool blocks;
    bool clipped;
    UiRectI clip;
  };

  void Layout();
  void LayoutTree(RectTransform& rt, const Rect* parentRect, const Affine2& parentToWorld, bool parentMoved, bool screenSpace);
  void RouteTouches();
  void RouteBack();
  void Collect();
  void CollectTree(SceneObject& object, int canvasIndex, float alpha, bool blocks, bool clipped, UiRectI clip, bool ignoreGroups);
  std::vector<Canvas*> OrderedRootCanvases();
  Pointer* PointerFor(int finger);
  Component* HandlerUp(SceneObject* from, bool (*accepts)(Component*));
  void Guard(const char* what, const std::function<void()>& f);

  World& world_;
  std::unique_ptr<text::Font> font_;
  std::vector<Canvas*> canvases_;
  std::vector<ScrollRect*> scrollRects_;
  std::vector<UiAnimator*> animators_;
  std::vector<SnapScrollList*> snapLists_;
  std::vector<Pointer> pointers_;
  std::vector<BackHandler> backHandlers_;
  std::vector<TweenState> tweens_;
  ListenerId nextBackId_ = 0;
  std::uint64_t backOrder_ = 0;
  Ref<Object> backConsumer_;
  std::int64_t backConsumedFrame_ = -1;
  std::int64_t frame_ = 0;
  bool dirty_ = true;
  bool inLayout_ = false;
  std::int64_t collectedFrame_ = -1;
  bool collectedDirty_ = true;
  std::vector<Drawn> drawn_;  // graphics in draw order
  std::vector<PendingCanvas> pendingCanvases_;
  std::vector<Ref<Selectable>> selectables_;  // in the collected trees, for their tints
  Canvas* collectingRoot_ = nullptr;
  std::vector<UiCanvasInfo> canvasInfo_;
  UiDrawList drawList_;
};

}  // namespace kx::ui
