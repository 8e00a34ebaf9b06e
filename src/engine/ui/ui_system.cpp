/*
 * Runs the UI of one world: it lays out rects, gathers graphics in draw order, routes touches and
 * the back key, ticks the animated components and builds the quad list. Animate lays out and
 * collects before it routes input, so touches meet current positions; building the draw list does
 * both again. Drawing walks the gathered list forwards and raycasts walk it backwards. Separate
 * flags mark the layout and the gathered list as stale. Callbacks may change registrations or
 * destroy objects, so the loops that call them use copies, weak references or fresh lookups.
 */
#include "engine/ui/ui_system.h"

#include <algorithm>
#include <cmath>

#include "engine/content/content_store.h"
#include "engine/core/log.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/world.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/layout.h"
#include "engine/ui/scroll_rect.h"
#include "engine/ui/selectable.h"
#include "engine/ui/snap_scroll_list.h"
#include "engine/ui/ui_animator.h"

namespace kx::ui {

namespace {

// The input takes a plain function and an untyped context. The const is cast away because a hit
// test may have to lay out and collect first.
bool PointerOverUi(const void* context, Vec2 position) {
  return static_cast<UiSystem*>(const_cast<void*>(context))->IsPointerOverUi(position);
}

template <class I>
bool Implements(Component* c) {
  return dynamic_cast<I*>(c) != nullptr;
}

// A click handler alone also takes the press, because a release only becomes a click if some
// component held the press.
bool AcceptsPress(Component* c) { return Implements<IPointerDownHandler>(c) || Implements<IPointerClickHandler>(c); }
bool AcceptsDrag(Component* c) { return Implements<IBeginDragHandler>(c) || Implements<IDragHandler>(c); }
bool AcceptsClick(Component* c) { return Implements<IPointerClickHandler>(c); }

UiRectI Intersect(const UiRectI& a, const UiRectI& b) {
  float x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
  float x1 = std::min(a.x + a.w, b.x + b.w), y1 = std::min(a.y + a.h, b.y + b.h);
  // Rects that do not overlap give a size of zero, never a negative one: x spans 0 to 10 and 20 to
  // 30 give x 20 and width 0.
  return UiRectI{x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
}

bool InClip(const UiRectI& r, Vec2 p) { return p.x >= r.x && p.y >= r.y && p.x <= r.x + r.w && p.y <= r.y + r.h; }

}  // namespace

// The input keeps a raw pointer to this system. The destructor withdraws it, so the world's input
// must still exist at that point.
UiSystem::UiSystem(World& world) : world_(world) { world_.GetInput().SetPointerOverUiQuery(&PointerOverUi, this); }

UiSystem::~UiSystem() { world_.GetInput().SetPointerOverUiQuery(nullptr, nullptr); }

text::Font& UiSystem::GetFont() {
  // Loaded on first use, so a font given through SetFont beforehand spares the default one.
  if (!font_) {
    const std::string& root = world_.Content().Root();
    font_ = text::Font::Load(text::Font::DefaultPath(root), text::Font::DefaultBoldPath(root));
  }
  return *font_;
}

void UiSystem::SetFont(std::unique_ptr<text::Font> font) {
  font_ = std::move(font);
  // Text measures differently in another font, so sizes have to be worked out again.
  dirty_ = true;
}

// Runs a callback and logs what it throws, so one failing handler does not stop the rest of the
// frame. The caller goes on as if it had returned, so results must be preset to the failure case.
void UiSystem::Guard(const char* what, const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception& e) {
    std::string message = e.what();
    Log::Error(std::string("UI ") + what + " handler failed: " + (message.empty() ? "an error without message" : message));
  } catch (...) {
    Log::Error(std::string("UI ") + what + " handler failed");
  }
}

// ---- Registration ----

void UiSystem::Register(Canvas* c) {
  // Registering twice adds no second entry, and a single Unregister is therefore enough.
  if (std::find(canvases_.begin(), canvases_.end(), c) == canvases_.end()) canvases_.push_back(c);
  dirty_ = true;
}
void UiSystem::Unregister(Canvas* c) {
  std::erase(canvases_, c);
  dirty_ = true;
}
void UiSystem::Register(ScrollRect* s) {
  if (std::find(scrollRects_.begin(), scrollRects_.end(), s) == scrollRects_.end()) scrollRects_.push_back(s);
}
void UiSystem::Unregister(ScrollRect* s) { std::erase(scrollRects_, s); }
void UiSystem::Register(UiAnimator* a) {
  if (std::find(animators_.begin(), animators_.end(), a) == animators_.end()) animators_.push_back(a);
}
void UiSystem::Unregister(UiAnimator* a) { std::erase(animators_, a); }
void UiSystem::Register(SnapScrollList* s) {
  if (std::find(snapLists_.begin(), snapLists_.end(), s) == snapLists_.end()) snapLists_.push_back(s);
}
void UiSystem::Unregister(SnapScrollList* s) { std::erase(snapLists_, s); }

// ---- Layout ----

std::vector<Canvas*> UiSystem::OrderedRootCanvases() {
  std::vector<Canvas*> out;
  // The registered list is in registration order, so it serves only as a quick exit; the order
  // used comes from the world search.
  if (canvases_.empty()) return out;
  for (Canvas* c : world_.FindObjectsOfType<Canvas>(false))
    if (c->IsActiveAndEnabled() && c->IsRootCanvas()) out.push_back(c);
  return out;
}

void UiSystem::LayoutIfDirty() {
  // The inLayout_ flag keeps code that runs during a layout from starting another one inside it.
  if (dirty_ && !inLayout_) Layout();
}

void UiSystem::LayoutNow() {
  if (!inLayout_) Layout();
}

void UiSystem::Layout() {
  inLayout_ = true;
  dirty_ = false;
  const Input& input = world_.GetInput();
  const Vec2 screen(static_cast<float>(input.ScreenWidth()), static_cast<float>(input.ScreenHeight()));
  for (Canvas* canvas : OrderedRootCanvases()) {
    RectTransform* rt = FindRect(canvas->Owner());
    if (!rt) continue;
    if (canvas->renderMode == RenderMode::WorldSpace) {
      // World-space elements stay in canvas units and their transforms are not written; the matrix
      // gathered in Collect places them.
      LayoutTree(*rt, nullptr, Affine2{}, false, false);
      continue;
    }
    float scale = canvas->ScaleFactor();
    // The canvas is measured in reference units: 1920 pixels at scale 2 make it 960 wide.
    Vec2 size = screen / scale;
    // The root's own layout values are overwritten on each layout. Anchored at the corner with its
    // centred pivot at half the size, it covers exactly the screen.
    rt->anchorMin_ = rt->anchorMax_ = Vec2(0.0f);
    rt->pivot_ = Vec2(0.5f);
    rt->sizeDelta_ = size;
    rt->anchoredPosition_ = size * 0.5f;
    rt->scale_ = Vec2(1.0f);
    rt->rotation_ = 0.0f;
    Affine2 screenMap;
    screenMap.axisX = Vec2(scale, 0.0f);
    screenMap.axisY = Vec2(0.0f, scale);
    Rect parent{0.0f, 0.0f, size.x, size.y};
    // The canvas object may sit under a moving non-UI parent: then everything re-syncs.
    bool rootMoved = rt->Owner().GetTransform().Position() != Vec3(screenMap.Apply(size * 0.5f), 0.0f);
    LayoutTree(*rt, &parent, screenMap, rootMoved, true);
  }
  inLayout_ = false;
  // Layout writes made by groups and fitters are part of this layout.
  dirty_ = false;
  // Clip rects in the gathered list were taken from the old positions, so it has to be gathered
  // again.
  collectedDirty_ = true;
}

// Places one element in its parent's rect and then recurses. The order matters: poses written from
// outside are taken over first, then the size follows from the anchors, a fitter may replace it,
// and the rect and map are stored. In screen space the transform is then written, and a layout
// group arranges the children before they are visited.
void UiSystem::LayoutTree(RectTransform& rt, const Rect* parentRect, const Affine2& parentToWorld, bool parentMoved, bool screenSpace) {
  bool moved = false;
  Rect pr = parentRect ? *parentRect : Rect{};
  // In a parent 200 wide, anchors 0.25 and 0.75 span 100; a size delta of -20 leaves 80, and a
  // pivot of 0.5 lands at 100 plus the anchored position.
  auto place = [&](Vec2& pivotPos, Vec2& size) {
    Vec2 aMin = pr.Min() + rt.anchorMin_ * pr.Size();
    Vec2 aMax = pr.Min() + rt.anchorMax_ * pr.Size();
    size = (aMax - aMin) + rt.sizeDelta_;
    pivotPos = aMin + (aMax - aMin) * rt.pivot_ + rt.anchoredPosition_;
  };
  Vec2 pivotPos, size;
  // Before the first write there is nothing to compare with, so the stored layout values win over
  // the transform.
  if (screenSpace && rt.synced_) {
    // Someone wrote the transform since the last layout: take the pose over.
    Transform& t = rt.Owner().GetTransform();
    if (t.LocalScale() != rt.syncedScale_) rt.scale_ = Vec2(t.LocalScale());
    if (t.LocalRotation() != rt.syncedRotation_) rt.rotation_ = t.LocalEulerAngles().z;
    if (t.LocalPosition() != rt.syncedLocal_) {
      Vec2 local;
      if (parentToWorld.Inverse(Vec2(t.Position()), local)) {
        Vec2 aMin = pr.Min() + rt.anchorMin_ * pr.Size();
        Vec2 aMax = pr.Min() + rt.anchorMax_ * pr.Size();
        // This is the placement formula solved for the anchored position. If the inverse fails,
        // the old value stays.
        rt.anchoredPosition_ = local - (aMin + (aMax - aMin) * rt.pivot_);
      }
    }
  }
  place(pivotPos, size);

  const UiParts& parts = rt.Parts();
  if (auto* fitter = parts.fitter; fitter && fitter->Enabled()) {
    const FitMode modes[2] = {fitter->horizontalFit, fitter->verticalFit};
    // Horizontal goes first: the vertical query is given size.x, which by then is the fitted
    // width.
    for (int axis = 0; axis < 2; ++axis) {
      if (modes[axis] == FitMode::Unconstrained) continue;
      float want = modes[axis] == FitMode::MinSize ? layout::MinSize(rt, axis, size.x) : layout::PreferredSize(rt, axis, size.x);
      float span = (rt.anchorMax_[axis] - rt.anchorMin_[axis]) * pr.Size()[axis];
      // The size delta is what the anchors do not cover: a wanted size of 120 over a span of 50
      // gives 70.
      rt.sizeDelta_[axis] = want - span;
      place(pivotPos, size);
    }
  }

  // The rect is relative to the pivot: a width of 100 with pivot 0.25 starts at -25.
  rt.rect_ = Rect{-rt.pivot_.x * size.x, -rt.pivot_.y * size.y, size.x, size.y};
  Affine2 local;
  local.origin = pivotPos;
  float radians = rt.rotation_ * 0.017453292f;
  float c = std::cos(radians), s = std::sin(radians);
  local.axisX = Vec2(c, s) * rt.scale_.x;
  local.axisY = Vec2(-s, c) * rt.scale_.y;
  rt.toWorld_ = parentToWorld.Then(local);
  rt.layoutFrame_ = static_cast<std::uint64_t>(frame_);

  if (screenSpace) {
    // The transform follows: its world position is the pivot. Unchanged elements under an
    // unchanged parent keep what was written last time.
    Transform& t = rt.Owner().GetTransform();
    bool unchanged = rt.synced_ && !parentMoved && rt.syncedWorld_ == rt.toWorld_.origin && t.LocalPosition() == rt.syncedLocal_ &&
                     t.LocalScale() == rt.syncedScale_ && t.LocalRotation() == rt.syncedRotation_;
    if (!unchanged) {
      t.SetLocalScale(Vec3(rt.scale_, 1.0f));
      t.SetLocalEulerAngles(Vec3(0.0f, 0.0f, rt.rotation_));
      t.SetPosition(Vec3(rt.toWorld_.origin, 0.0f));
      rt.synced_ = true;
      // Read back from the transform rather than copied from the inputs, because the next layout
      // compares exactly with what the transform returns.
      rt.syncedLocal_ = t.LocalPosition();
      rt.syncedScale_ = t.LocalScale();
      rt.syncedRotation_ = t.LocalRotation();
      rt.syncedWorld_ = rt.toWorld_.origin;
      // Passed to the children as parentMoved, so they write their transforms again even if their
      // own values are the same.
      moved = true;
    }
  }

  // Needs the finished rect of this element, and must run before the children are laid out from
  // the values it sets.
  if (auto* group = rt.Parts().layoutGroup; group && group->Enabled()) group->Arrange(rt);

  for (SceneObject* child : rt.Owner().Children()) {
    if (!child->ActiveSelf()) continue;
    auto* crt = FindRect(*child);
    if (!crt) continue;
    LayoutTree(*crt, &rt.rect_, rt.toWorld_, moved, screenSpace);
  }
}

// ---- Collection in draw order ----

void UiSystem::Collect() {
  LayoutIfDirty();
  drawn_.clear();
  canvasInfo_.clear();
  selectables_.clear();
  struct Entry {
    Canvas* canvas;
    float alpha;
    bool blocks;
    bool clipped;
    UiRectI clip;
    std::vector<Drawn> drawn;
  };
  std::vector<Entry> entries;
  for (Canvas* c : OrderedRootCanvases()) entries.push_back({c, 1.0f, true, false, {}, {}});

  // Nested canvases with their own sort order are collected as entries of their own.
  for (size_t i = 0; i < entries.size(); ++i) {
    // The list may grow at the end of each pass, so the loop goes by index and works on a copy.
    Entry e = entries[i];
    std::vector<Drawn> saved;
    // CollectTree appends to drawn_, so it is emptied for the moment to catch this entry's
    // graphics alone.
    std::swap(saved, drawn_);
    pendingCanvases_.clear();
    // Tells CollectTree that this canvas is the one being collected; a nested canvas would
    // otherwise be put off again each time its turn came.
    collectingRoot_ = e.canvas;
    CollectTree(e.canvas->Owner(), static_cast<int>(i), e.alpha, e.blocks, e.clipped, e.clip, false);
    entries[i].drawn = std::move(drawn_);
    drawn_ = std::move(saved);
    // Appended entries are reached by the same loop, so canvases nested inside these are found
    // too.
    for (const auto& p : pendingCanvases_) entries.push_back({p.canvas, p.alpha, p.blocks, p.clipped, p.clip, {}});
  }
  std::vector<size_t> order(entries.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  // The stable sort keeps the order of discovery for equal values: sort orders 0, 5, 0 are drawn
  // as entries 0, 2, 1.
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return entries[a].canvas->EffectiveSortOrder() < entries[b].canvas->EffectiveSortOrder(); });
  for (size_t k = 0; k < order.size(); ++k) {
    Entry& e = entries[order[k]];
    Canvas* root = e.canvas;
    // The walk does not stop at the first match, so the outermost canvas decides about world space
    // and scale.
    for (SceneObject* o = &e.canvas->Owner(); o; o = o->Parent())
      if (auto* c = o->GetComponent<Canvas>()) root = c;
    UiCanvasInfo info;
    info.sortOrder = e.canvas->EffectiveSortOrder();
    info.worldSpace = root && root->renderMode == RenderMode::WorldSpace;
    if (info.worldSpace) info.canvasToWorld = root->Owner().GetTransform().LocalToWorld();
    info.scaleFactor = root ? root->ScaleFactor() : 1.0f;
    canvasInfo_.push_back(info);
    for (Drawn d : e.drawn) {
      // Until now the index was the order of discovery; it has to match the position in
      // canvasInfo_, which follows the sorted order.
      d.canvasIndex = static_cast<int>(k);
      drawn_.push_back(d);
    }
  }
  collectedDirty_ = false;
  collectedFrame_ = frame_;
}

// Gathers an object before its children, which gives the draw order. Alpha, blocking and clip are
// passed by value, so a change made here reaches the subtree but not the siblings.
void UiSystem::CollectTree(SceneObject& object, int canvasIndex, float alpha, bool blocks, bool clipped, UiRectI clip, bool ignoreGroups) {
  if (!object.ActiveInHierarchy()) return;
  RectTransform* rt = FindRect(object);
  UiParts looked;
  if (!rt) {
    // Not a UI element: look its parts up one by one.
    looked.canvas = object.GetComponent<Canvas>();
    looked.group = object.GetComponent<CanvasGroup>();
    looked.mask = object.GetComponent<Mask>();
    looked.graphics = object.GetComponents<Graphic>();
    looked.selectables = object.GetComponents<Selectable>();
  }
  const UiParts& parts = rt ? rt->Parts() : looked;
  if (auto* canvas = parts.canvas; canvas && canvas->Enabled() && !canvas->IsRootCanvas() &&
                                                  canvas->overrideSorting && collectingRoot_ != canvas) {
    // Records the state inherited from above, before this object's own group and mask. Those are
    // applied once, when the canvas is collected as its own entry.
    pendingCanvases_.push_back({canvas, alpha, blocks, clipped, clip});
    return;
  }
  // This holds for the subtree until a group that ignores its parents sets its own value.
  if (parts.canvas && parts.canvas->Enabled() && !parts.canvas->raycasts) blocks = false;
  if (auto* group = parts.group; group && group->Enabled()) {
    if (group->ignoreParentGroups) {
      alpha = group->alpha;
      blocks = group->blocksRaycasts;
    } else {
      // Nested groups multiply, so 0.5 inside 0.5 gives 0.25, whereas a group that ignores its
      // parents starts from its own alpha.
      alpha *= group->alpha;
      blocks = blocks && group->blocksRaycasts;
    }
  }
  // Gathered even if their graphics are hidden, since Animate refreshes the tint of each one. They
  // are held as references because they may be destroyed before then.
  for (Selectable* s : parts.selectables) selectables_.emplace_back(s);
  Mask* mask = parts.mask;
  bool masking = mask && mask->Enabled();
  for (Graphic* g : parts.graphics) {
    if (!g->Enabled() || !g->Visible()) continue;
    // A hidden mask graphic is neither drawn nor hit, but the mask still clips the children below.
    if (masking && !mask->showMaskGraphic) continue;
    drawn_.push_back({Ref<Graphic>(g), canvasIndex, clipped, clip, blocks, alpha});
  }
  // The object's own graphics were added with the outer clip, so a mask affects only its children.
  // A mask inside another keeps just the overlap.
  if (masking && rt) {
    Rect wr = rt->WorldRect();
    UiRectI r{wr.x, wr.y, wr.width, wr.height};
    clip = clipped ? Intersect(clip, r) : r;
    clipped = true;
  }
  for (SceneObject* child : object.Children()) CollectTree(*child, canvasIndex, alpha, blocks, clipped, clip, ignoreGroups);
}

// ---- Raycasts ----

std::vector<RaycastHit> UiSystem::RaycastAll(Vec2 screen) {
  // This may be called outside the frame phases, so the frame number is refreshed before it is
  // compared.
  frame_ = world_.GetTime().FrameCount();
  LayoutIfDirty();
  if (collectedDirty_ || collectedFrame_ != frame_) Collect();
  std::vector<RaycastHit> hits;
  // The last graphic drawn lies on top, so walking backwards puts the topmost hit first, which is
  // the one Raycast returns.
  for (size_t i = drawn_.size(); i-- > 0;) {
    const Drawn& d = drawn_[i];
    Graphic* g = d.graphic.Get();
    // Checked again here because a graphic may have been hidden, disabled or destroyed since it
    // was gathered.
    if (!g || !g->raycastTarget || !d.blocksRaycasts || !g->Visible() || !g->IsActiveAndEnabled()) continue;
    // These rects are in canvas units and cannot be compared with a screen point.
    if (canvasInfo_[static_cast<size_t>(d.canvasIndex)].worldSpace) continue;
    if (d.clipped && !InClip(d.clip, screen)) continue;
    RectTransform* rt = g->Rect();
    if (!rt || !rt->ContainsWorldPoint(screen)) continue;
    hits.push_back({g, &g->Owner()});
  }
  return hits;
}

RaycastHit UiSystem::Raycast(Vec2 screen) {
  auto hits = RaycastAll(screen);
  return hits.empty() ? RaycastHit{} : hits.front();
}

bool UiSystem::IsPointerOverUi(Vec2 screen) { return Raycast(screen).graphic != nullptr; }

// ---- Pointer events ----

Component* UiSystem::HandlerUp(SceneObject* from, bool (*accepts)(Component*)) {
  // The search starts at the hit object itself, so a label inside a button leads to the button. On
  // one object the first accepting component wins.
  for (SceneObject* o = from; o; o = o->Parent())
    for (const auto& c : o->Components())
      if (!c->IsDestroyed() && c->IsActiveAndEnabled() && accepts(c.get())) return c.get();
  return nullptr;
}

UiSystem::Pointer* UiSystem::PointerFor(int finger) {
  for (auto& p : pointers_)
    if (p.finger == finger) return &p;
  return nullptr;
}

// Takes each touch through its life: a press picks the handlers, movement decides who gets the
// drag, and the release sends end-drag, pointer-up and then perhaps a click. A callback may
// invalidate a pointer entry, so the entry is looked up again by finger after callbacks that
// precede further use.
void UiSystem::RouteTouches() {
  const auto touches = world_.GetInput().Touches();
  for (const Touch& touch : touches) {
    PointerEvent e;
    e.fingerId = touch.fingerId;
    e.position = touch.position;
    e.delta = touch.deltaPosition;
    if (touch.phase == TouchPhase::Began) {
      // Drops a leftover entry with the same finger id, which PointerFor would otherwise find
      // first.
      std::erase_if(pointers_, [&](const Pointer& p) { return p.finger == touch.fingerId; });
      Pointer p;
      p.finger = touch.fingerId;
      p.pressPosition = touch.position;
      p.lastPosition = touch.position;
      RaycastHit hit = Raycast(touch.position);
      p.pressObject = hit.object;
      e.hitObject = hit.object;
      e.pressObject = hit.object;
      e.pressPosition = touch.position;
      p.eligibleForClick = true;
      pointers_.push_back(p);
      // The entry stays without handlers, so a touch that began beside the UI presses and drags
      // nothing when it slides over it later.
      if (!hit.object) continue;
      Component* press = HandlerUp(hit.object, &AcceptsPress);
      Component* drag = HandlerUp(hit.object, &AcceptsDrag);
      // Taken before any callback runs, because the pointer-down handler may destroy the component
      // meant for the drag.
      Ref<Component> pressRef(press), dragRef(drag);
      if (auto* down = dynamic_cast<IPointerDownHandler*>(press)) Guard("pointer-down", [&] { down->OnPointerDown(e); });
      if (auto* init = dynamic_cast<IInitializePotentialDragHandler*>(dragRef.Get()))
        Guard("drag", [&] { init->OnInitializePotentialDrag(e); });
      if (Pointer* live = PointerFor(touch.fingerId)) {
        live->pressHandler = pressRef;
        live->dragHandler = dragRef;
      }
      continue;
    }
    Pointer* p = PointerFor(touch.fingerId);
    if (!p) continue;
    e.pressPosition = p->pressPosition;
    e.pressObject = p->pressObject.Get();
    if (touch.phase == TouchPhase::Moved || touch.phase == TouchPhase::Stationary) {
      // A resting touch sends nothing. For a moving one the delta is measured from the last
      // position routed here.
      if (touch.position == p->lastPosition) continue;
      e.delta = touch.position - p->lastPosition;
      p->lastPosition = touch.position;
      // Measured from the press and not from the last position, so slow movement adds up: with a
      // threshold of 10, steps of 4 start the drag on the third.
      if (!p->dragging && p->dragHandler && glm::length(touch.position - p->pressPosition) >= dragThreshold) {
        // The first handler up the hierarchy that takes the drag gets it.
        Component* candidate = p->dragHandler.Get();
        Ref<Component> taker;
        while (candidate) {
          bool accepted = true;
          if (auto* begin = dynamic_cast<IBeginDragHandler*>(candidate)) {
            // A handler without a begin step accepts by default. One that throws counts as
            // refusing, because this is set before the call.
            accepted = false;
            Guard("drag", [&] { accepted = begin->OnBeginDrag(e); });
          }
          if (accepted) {
            taker = candidate;
            break;
          }
          // The search goes on above the object that refused, so a slider that is not interactable
          // leaves the drag to a handler around it.
          SceneObject* parent = candidate->Owner().Parent();
          candidate = parent ? HandlerUp(parent, &AcceptsDrag) : nullptr;
        }
        p = PointerFor(touch.fingerId);
        if (!p) continue;
        // If nobody took the drag this becomes empty, and the gesture is not offered again until
        // the next press. The click stays possible.
        p->dragHandler = taker;
        if (taker) {
          p->dragging = true;
          if (p->pressHandler && p->pressHandler.Get() != taker.Get()) {
            // A drag taken by another element cancels the press.
            Ref<Component> press = p->pressHandler;
            // Cleared before the callback, so the later release does not send a second pointer-up.
            p->pressHandler = nullptr;
            p->eligibleForClick = false;
            if (auto* up = dynamic_cast<IPointerUpHandler*>(press.Get())) Guard("pointer-up", [&] { up->OnPointerUp(e); });
          }
          p = PointerFor(touch.fingerId);
          if (!p) continue;
        }
      }
      if (p->dragging) {
        if (auto* drag = dynamic_cast<IDragHandler*>(p->dragHandler.Get())) Guard("drag", [&] { drag->OnDrag(e); });
      }
      continue;
    }
    // Ended or cancelled.
    Pointer ended = *p;
    std::erase_if(pointers_, [&](const Pointer& q) { return q.finger == touch.fingerId; });
    e.delta = touch.position - ended.lastPosition;
    RaycastHit hit = Raycast(touch.position);
    e.hitObject = hit.object;
    if (ended.dragging) {
      if (auto* end = dynamic_cast<IEndDragHandler*>(ended.dragHandler.Get())) Guard("drag", [&] { end->OnEndDrag(e); });
    }
    Ref<Component> press = ended.pressHandler;
    if (auto* up = dynamic_cast<IPointerUpHandler*>(press.Get())) Guard("pointer-up", [&] { up->OnPointerUp(e); });
    // A cancelled touch still gets its end-drag and pointer-up above, but no click.
    if (touch.phase == TouchPhase::Ended && ended.eligibleForClick && press) {
      // A click needs the release over the same element that took the press.
      Component* releaseClick = hit.object ? HandlerUp(hit.object, &AcceptsClick) : nullptr;
      Component* pressClick = ended.pressObject ? HandlerUp(ended.pressObject.Get(), &AcceptsClick) : nullptr;
      // The handlers are compared, not the graphics hit, so pressing a button's label and
      // releasing over its icon still counts.
      if (releaseClick && releaseClick == pressClick)
        if (auto* click = dynamic_cast<IPointerClickHandler*>(releaseClick)) Guard("click", [&] { click->OnPointerClick(e); });
    }
  }
}

// ---- Back key ----

ListenerId UiSystem::AddBackHandler(const Object* owner, int priority, std::function<bool()> handler) {
  BackHandler h;
  h.id = ++nextBackId_;
  h.owner = Ref<Object>(const_cast<Object*>(owner));
  // Tells a handler that never had an owner from one whose owner is gone; the reference is empty
  // in both cases.
  h.hasOwner = owner != nullptr;
  h.priority = priority;
  h.order = ++backOrder_;
  h.handler = std::move(handler);
  backHandlers_.push_back(std::move(h));
  return backHandlers_.back().id;
}

void UiSystem::RemoveBackHandler(ListenerId id) {
  std::erase_if(backHandlers_, [id](const BackHandler& h) { return h.id == id; });
}

void UiSystem::RouteBack() {
  std::erase_if(backHandlers_, [](const BackHandler& h) { return h.hasOwner && !h.owner; });
  if (!world_.GetInput().GetKeyDown(Key::Back) || backConsumedFrame_ == frame_) return;
  backConsumedFrame_ = frame_;  // one press, one owner, even if a handler adds another
  backConsumer_ = nullptr;
  // Handlers may add or remove entries while they run, so the loop goes over a copy.
  auto handlers = backHandlers_;
  std::stable_sort(handlers.begin(), handlers.end(), [](const BackHandler& a, const BackHandler& b) {
    // Higher priority first, and the latest added among equals: A at 0, B at 5 and C at 0 run as
    // B, C, A.
    return a.priority != b.priority ? a.priority > b.priority : a.order > b.order;
  });
  for (auto& h : handlers) {
    if (h.hasOwner) {
      Object* owner = h.owner.Get();
      if (!owner) continue;
      // A handler whose component is inactive is passed over but stays registered for later.
      if (auto* c = dynamic_cast<Component*>(owner); c && !c->IsActiveAndEnabled()) continue;
    }
    // A handler that throws leaves this false, so the next one is tried.
    bool taken = false;
    Guard("back-key", [&] { taken = h.handler(); });
    if (taken) {
      backConsumer_ = h.owner;
      return;
    }
  }
}

// ---- Tweens ----

void UiSystem::Tween(const Object* owner, float seconds, bool unscaled, std::function<void(float)> apply, std::function<void()> done) {
  TweenState t;
  t.owner = Ref<Object>(const_cast<Object*>(owner));
  t.hasOwner = owner != nullptr;
  t.seconds = seconds;
  t.unscaled = unscaled;
  t.apply = std::move(apply);
  t.done = std::move(done);
  // Nothing is applied here; the first step comes when Animate next takes up the list.
  tweens_.push_back(std::move(t));
}

// ---- Frame phases ----

void UiSystem::Animate(float scaledDelta, float unscaledDelta) {
  frame_ = world_.GetTime().FrameCount();
  // Runs even when nothing is marked dirty, because transforms written directly are only noticed
  // during a layout.
  Layout();
  Collect();
  RouteTouches();
  RouteBack();

  for (ScrollRect* s : std::vector<ScrollRect*>(scrollRects_)) {
    // An earlier tick may have unregistered this one. The copied pointer may then be stale, so it
    // is compared and not followed.
    if (std::find(scrollRects_.begin(), scrollRects_.end(), s) == scrollRects_.end()) continue;
    LayoutIfDirty();
    Guard("scroll", [&] { s->Tick(unscaledDelta); });
  }
  // These come after the scroll rects, so they measure the content where this frame's scrolling
  // left it.
  for (SnapScrollList* s : std::vector<SnapScrollList*>(snapLists_)) {
    if (std::find(snapLists_.begin(), snapLists_.end(), s) == snapLists_.end()) continue;
    LayoutIfDirty();
    Guard("snap list", [&] { s->Tick(unscaledDelta); });
  }
  for (UiAnimator* a : std::vector<UiAnimator*>(animators_)) {
    if (std::find(animators_.begin(), animators_.end(), a) == animators_.end()) continue;
    if (a->IsActiveAndEnabled()) Guard("animator", [&] { a->Advance(scaledDelta, unscaledDelta); });
  }
  // Moved out first, so a tween started by a callback joins the fresh list and takes its first
  // step in the next frame.
  auto running = std::move(tweens_);
  tweens_.clear();
  for (auto& t : running) {
    if (t.hasOwner && !t.owner) continue;
    t.elapsed += t.unscaled ? unscaledDelta : scaledDelta;
    // After 0.1 of 0.4 seconds k is 0.25. The cap makes the last step exactly 1, and a tween
    // without duration finishes on its first step.
    float k = t.seconds <= 0.0f ? 1.0f : std::min(1.0f, t.elapsed / t.seconds);
    if (t.apply) Guard("tween", [&] { t.apply(k); });
    if (k >= 1.0f) {
      // The owner is checked again because the apply call may have destroyed it.
      if (t.done && (!t.hasOwner || t.owner)) Guard("tween", [&] { t.done(); });
      continue;
    }
    tweens_.push_back(std::move(t));
  }
  // A canvas group further up can change whether a widget reacts without telling it, so the tints
  // are refreshed every frame.
  for (auto& s : selectables_)
    if (Selectable* live = s.Get()) live->UpdateTint();
}

void UiSystem::Render() { BuildDrawList(); }

const UiDrawList& UiSystem::BuildDrawList() {
  frame_ = world_.GetTime().FrameCount();
  // Again: animation clips and late steps may have moved elements since the Animate phase.
  LayoutNow();
  Collect();
  text::Font& font = GetFont();
  // Emitting text can make the font clear its atlas. The list is then rebuilt once from scratch;
  // the limit of two keeps text that never fits from looping forever.
  for (int attempt = 0; attempt < 2; ++attempt) {
    std::uint64_t clears = font.ClearCount();
    drawList_.Clear();
    drawList_.screenWidth = world_.GetInput().ScreenWidth();
    drawList_.screenHeight = world_.GetInput().ScreenHeight();
    drawList_.canvases = canvasInfo_;
    drawList_.atlas = &font.Atlas();
    DrawContext ctx;
    ctx.list = &drawList_;
    ctx.system = this;
    for (const Drawn& d : drawn_) {
      Graphic* graphic = d.graphic.Get();
      if (!graphic) continue;
      ctx.canvas = d.canvasIndex;
      ctx.alpha = d.alpha;
      ctx.clipped = d.clipped;
      ctx.clip = d.clip;
      ctx.pixelScale = canvasInfo_[static_cast<size_t>(d.canvasIndex)].scaleFactor;
      // Fully faded elements emit nothing, yet they can still be hit, because raycasts do not look
      // at alpha.
      if (ctx.alpha <= 0.0f) continue;
      graphic->Emit(ctx);
    }
    if (font.ClearCount() == clears) break;  // else glyphs placed before the clear are stale
  }
  return drawList_;
}

}  // namespace kx::ui
