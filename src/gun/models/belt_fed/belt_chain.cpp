/*
 * Simulates the hanging part of a belt with positions only, without stored velocities. Collect
 * gathers the links in child order, and StepChain then moves them each frame: it places the first
 * link by its follower, lets the others fall, pulls them back to their spacing and finally forces
 * the heights to descend. Settle runs the same step many times at once for a freshly made belt.
 * links_ and last_ run in parallel, index for index, so they must be refilled together.
 */
#include "gun/models/belt_fed/belt_chain.h"

#include <algorithm>

#include "engine/content/component_registry.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/world.h"
#include "gun/bullet.h"
#include "ui/workshop/follower.h"

KX_REGISTER_COMPONENT(BeltChain);

namespace {
constexpr int kConstraintPasses = 4;
kx::Vec3 Pos(Bullet* b) { return b->GetTransform().Position(); }
}  // namespace

void BeltChain::VisitFields(kx::FieldVisitor& v) {
  v("_spacing", _spacing);
  v("_hangingLinks", _hangingLinks);
  v("_gravity", _gravity);
  v("_damping", _damping);
  v("_minDrop", _minDrop);
}

void BeltChain::Validate(kx::ValidationReport& report) {
  if (!(_spacing > 0.0f)) report.Error("_spacing must be positive");
  if (_hangingLinks < 0) report.Error("_hangingLinks must not be negative");
  if (!(_damping >= 0.0f && _damping <= 1.0f)) report.Error("_damping must lie in 0..1");
  // The drop must be less than the spacing, or two neighbours could not be both one spacing apart
  // and far enough below each other.
  if (!(_minDrop > 0.0f && _minDrop < _spacing)) report.Error("_minDrop must lie between 0 and _spacing");
  // Authored heights: strictly falling in child order.
  std::vector<Bullet*> bullets;
  for (kx::SceneObject* child : Owner().Children())
    if (Bullet* b = child->GetComponent<Bullet>()) bullets.push_back(b);
  if (bullets.empty()) report.Error("the chain has no links (children with a Bullet)");
  for (std::size_t i = 1; i < bullets.size(); ++i)
    if (!(bullets[i]->GetTransform().LocalPosition().y < bullets[i - 1]->GetTransform().LocalPosition().y)) {
      report.Error("link heights must fall strictly in child order ('" + bullets[i]->Owner().Name() + "')");
      break;
    }
  if (!bullets.empty() && !bullets.front()->Owner().GetComponent<Follower>()) report.Error("the first link needs a Follower");
}

void BeltChain::OnCreate() { Collect(); }

void BeltChain::Collect() {
  links_.clear();
  for (kx::SceneObject* child : Owner().Children())
    if (Bullet* b = child->GetComponent<Bullet>()) links_.emplace_back(b);
  // Starting from the current positions gives every link zero velocity on the first step.
  last_.assign(links_.size(), kx::Vec3(0.0f));
  for (std::size_t i = 0; i < links_.size(); ++i)
    if (Bullet* b = links_[i].Get()) last_[i] = Pos(b);
  collected_ = true;
}

int BeltChain::HangingCount() const {
  int n = static_cast<int>(links_.size());
  // The setting may exceed the real number of links, so it is capped; StepChain uses the result as
  // an index bound.
  return _hangingLinks <= 0 ? n : std::min(_hangingLinks, n);
}

void BeltChain::OnFrame() { StepChain(GetWorld().GetTime().DeltaTime()); }

void BeltChain::Settle(int frames) {
  // A fixed step makes the settled shape independent of the frame rate; the default 60 steps stand
  // for one second.
  for (int i = 0; i < frames; ++i) StepChain(1.0f / 60.0f);
}

void BeltChain::StepChain(float dt) {
  // Settle may be called before OnCreate has run, so the links are gathered on first need.
  if (!collected_) Collect();
  if (links_.empty()) return;
  Bullet* first = links_[0].Get();
  if (!first) return;
  // The head is moved first because the other links are measured from its new position.
  if (Follower* f = first->Owner().GetComponent<Follower>()) f->Follow();
  const int hanging = HangingCount();
  // The active hanging links after the first, and the stowed link they hang towards.
  std::vector<int> order;
  // Inactive links are left out, so their active neighbours close up to one spacing across the
  // gap.
  for (int i = 1; i < hanging; ++i)
    if (Bullet* b = links_[static_cast<std::size_t>(i)].Get(); b && b->Owner().ActiveInHierarchy()) order.push_back(i);
  Bullet* anchor = nullptr;
  for (std::size_t i = static_cast<std::size_t>(hanging); i < links_.size() && !anchor; ++i)
    if (Bullet* b = links_[i].Get(); b && b->Owner().ActiveInHierarchy()) anchor = b;

  std::vector<kx::Vec3> p(order.size());
  const kx::Vec3 fall(0.0f, -_gravity * dt * dt, 0.0f);
  for (std::size_t k = 0; k < order.size(); ++k) {
    std::size_t i = static_cast<std::size_t>(order[k]);
    kx::Vec3 now = Pos(links_[i].Get());
    // Velocity is the distance moved since the previous step, reduced by the damping. At 1/60
    // second the default gravity adds a fall of 30 / 3600, about 0.008 units.
    p[k] = now + (now - last_[i]) * _damping + fall;
  }
  const kx::Vec3 head = Pos(first);
  auto keep = [this](const kx::Vec3& from, kx::Vec3& to) {
    kx::Vec3 d = to - from;
    float len = glm::length(d);
    // Moves the point along its own direction to exactly one spacing away; two points that
    // coincide have no direction, so the second goes straight down.
    to = len > 1e-6f ? from + d * (_spacing / len) : from + kx::Vec3(0.0f, -_spacing, 0.0f);
  };
  for (int pass = 0; pass < kConstraintPasses; ++pass) {
    // Up from the stowed anchor (when there is one), then down from the head: the head's end
    // is the one kept exact, so the belt never parts at the feed tray.
    if (anchor && !p.empty()) {
      kx::Vec3 a = Pos(anchor);
      // Towards the anchor the belt may hang slack: a link is pulled in only when it is more than
      // one spacing away.
      if (glm::length(p.back() - a) > _spacing) keep(a, p.back());
      for (std::size_t k = p.size() - 1; k-- > 0;)
        if (glm::length(p[k] - p[k + 1]) > _spacing) keep(p[k + 1], p[k]);
    }
    for (std::size_t k = 0; k < p.size(); ++k) keep(k == 0 ? head : p[k - 1], p[k]);
  }
  float ceiling = head.y;
  for (std::size_t k = 0; k < p.size(); ++k) {
    // Each link is pushed below the one before it: with the head at 1.0 and a drop of 0.002, the
    // next lies at 0.998 or lower and the one after at 0.996 or lower.
    p[k].y = std::min(p[k].y, ceiling - _minDrop);
    ceiling = p[k].y;
  }
  if (anchor && !p.empty()) {
    // The stowed part is fixed: the hanging tail stays above it.
    float floor = Pos(anchor).y + _minDrop;
    // Runs from the tail up, so each link raised above the anchor also raises the limit for the
    // link before it.
    for (std::size_t k = p.size(); k-- > 0;) {
      p[k].y = std::max(p[k].y, floor);
      floor = p[k].y + _minDrop;
    }
  }
  for (std::size_t k = 0; k < order.size(); ++k) {
    std::size_t i = static_cast<std::size_t>(order[k]);
    Bullet* b = links_[i].Get();
    // The old position must be saved before the move, since the next step takes its velocity from
    // the difference.
    last_[i] = Pos(b);
    b->GetTransform().SetPosition(p[k]);
  }
}

bool BeltChain::HeightsStrictlyFalling() const {
  float previous = 0.0f;
  bool any = false;
  for (const auto& ref : links_) {
    Bullet* b = ref.Get();
    if (!b || !b->Owner().ActiveInHierarchy()) continue;
    float y = b->GetTransform().Position().y;
    // Equal heights fail as well, because a sort by height could not tell such links apart.
    if (any && !(y < previous)) return false;
    previous = y;
    any = true;
  }
  return true;
}
