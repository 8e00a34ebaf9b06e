/*
 * Keeps the visible belt in step with the ammunition count. Enabling the provider calls Reload,
 * which destroys the old rounds and links, builds both chains anew through Make, sorts them by
 * height and sets the count from the rounds found. TakeBullet then uses the falling count as an
 * index into both lists, hiding one round and showing one link for each shot. The lists, the count
 * and the two contents therefore have to be renewed together.
 */
#include "gun/models/belt_fed/bullet_belt.h"

#include <algorithm>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "engine/content/component_registry.h"
#include "engine/core/log.h"
#include "engine/render/renderers.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/world.h"
#include "gun/bullet.h"
#include "gun/models/belt_fed/belt_chain.h"
#include "ui/workshop/follower.h"

KX_REGISTER_COMPONENT(M249BulletBeltContent);
KX_REGISTER_COMPONENT(BulletBelt);

namespace {

// Rounds (or links) of a template: children carrying a Bullet, in order.
int ChainLength(kx::SceneObject* tmpl) {
  if (!tmpl) return 0;
  // Inactive rounds are counted too, so a template can be measured whatever its active state.
  return static_cast<int>(tmpl->GetComponentsInChildren<Bullet>(true).size());
}

std::vector<kx::Ref<Bullet>> SortedByHeight(M249BulletBeltContent* content, bool highestFirst) {
  // Only active rounds are gathered, and a missing content gives an empty list.
  std::vector<Bullet*> found = content ? content->Owner().GetComponentsInChildren<Bullet>(false) : std::vector<Bullet*>{};
  // World heights decide the order, so the chain must already hang in its final shape; a stable
  // sort keeps rounds of equal height in the order they were found.
  std::stable_sort(found.begin(), found.end(), [highestFirst](Bullet* a, Bullet* b) {
    float ya = a->GetTransform().Position().y, yb = b->GetTransform().Position().y;
    return highestFirst ? ya > yb : ya < yb;
  });
  return {found.begin(), found.end()};
}

// The first mesh or sprite renderer under the object, inactive ones included.
kx::Component* FirstRenderer(kx::SceneObject& o) {
  auto meshes = o.GetComponentsInChildren<kx::MeshRenderer>(true);
  if (!meshes.empty()) return meshes.front();
  auto sprites = o.GetComponentsInChildren<kx::SpriteRenderer>(true);
  return sprites.empty() ? nullptr : sprites.front();
}

}  // namespace

void M249BulletBeltContent::Validate(kx::ValidationReport& report) {
  if (!_firstBulletFollower) report.Error("_firstBulletFollower is not set");
}

void BulletBelt::VisitFields(kx::FieldVisitor& v) {
  BulletProvider::VisitFields(v);
  v("_contentTemplate", _contentTemplate);
  v("_linkTemplate", _linkTemplate);
  v("_firstBulletTarget", _firstBulletTarget);
  v("_firtsLinkTarget", _firtsLinkTarget);
  v("_linkHolder", _linkHolder);
}

void BulletBelt::Validate(kx::ValidationReport& report) {
  BulletProvider::Validate(report);
  if (!_contentTemplate || !_contentTemplate->GetComponent<M249BulletBeltContent>())
    report.Error("_contentTemplate must be a template with M249BulletBeltContent");
  if (!_linkTemplate || !_linkTemplate->GetComponent<M249BulletBeltContent>())
    report.Error("_linkTemplate must be a template with M249BulletBeltContent");
  if (!_firstBulletTarget || !_firtsLinkTarget || !_linkHolder) report.Error("the belt needs _firstBulletTarget, _firtsLinkTarget and _linkHolder");
  // TakeBullet uses one index for both chains, which is why their lengths must agree with each
  // other and with the full count.
  int rounds = ChainLength(_contentTemplate.Get()), links = ChainLength(_linkTemplate.Get());
  if (_contentTemplate && _linkTemplate && (rounds != _maxBullets || links != _maxBullets))
    report.Error("the belt's rounds (" + std::to_string(rounds) + ") and links (" + std::to_string(links) + ") must both equal _maxBullets (" +
                 std::to_string(_maxBullets) + ")");
}

void BulletBelt::DumpState(nlohmann::json& state) const {
  BulletProvider::DumpState(state);
  int shown = 0;
  // A link counts as shown by its renderer being enabled, the same switch TakeBullet sets.
  for (const auto& l : _links)
    if (Bullet* b = l.Get())
      if (kx::Component* r = FirstRenderer(b->Owner()); r && r->Enabled()) ++shown;
  state["linksShown"] = shown;
  state["beltRounds"] = _bullets.size();
}

// The room left is the number of rounds fired from the present belt: 100 rounds with 70 left give
// 30.
int BulletBelt::MaxReloadableBullet() const { return static_cast<int>(_bullets.size()) - CurrentBullets(); }

M249BulletBeltContent* BulletBelt::Make(kx::SceneObject* tmpl, kx::SceneObject* parent, kx::SceneObject* target) {
  if (!tmpl) return nullptr;
  kx::World& world = GetWorld();
  kx::SceneObject* made = world.Instantiate(*tmpl, parent ? parent : &Owner());
  // The copy is switched on even if the template is inactive, since SortedByHeight skips inactive
  // rounds.
  made->SetActive(true);
  auto* content = made->GetComponent<M249BulletBeltContent>();
  if (!content) {
    kx::Log::Error("BulletBelt on " + Owner().Path() + ": template '" + tmpl->Name() + "' has no M249BulletBeltContent");
    world.Destroy(made);
    return nullptr;
  }
  if (Follower* f = content->FirstBulletFollower()) {
    f->SetTargetTransform(target);
    // The head goes to its target at once and the chain is then settled from it; Reload sorts by
    // height straight after, so neither can wait for the next frame.
    f->Follow();
  }
  if (BeltChain* chain = made->GetComponent<BeltChain>()) chain->Settle();
  return content;
}

void BulletBelt::Reload(int bulletsCount) {
  if (bulletsCount >= 0) throw std::logic_error("Not Implemented: a belt is only ever replaced whole (Reload(-1))");
  kx::World& world = GetWorld();
  // Both old chains go before the new ones are made. The lists are filled from the new contents
  // alone, so old rounds cannot enter them.
  if (M249BulletBeltContent* c = _content.Get()) world.Destroy(&c->Owner());
  if (M249BulletBeltContent* c = _linkContent.Get()) world.Destroy(&c->Owner());
  _content.Reset(Make(_contentTemplate.Get(), &Owner(), _firstBulletTarget.Get()));
  _linkContent.Reset(Make(_linkTemplate.Get(), _linkHolder.Get(), _firtsLinkTarget.Get()));
  // The opposite orders are intended: the last index is the lowest round but the highest link.
  _bullets = SortedByHeight(_content.Get(), true);
  _links = SortedByHeight(_linkContent.Get(), false);
  // The count follows the rounds actually found, so a failed Make leaves an empty provider.
  SetCurrentBullets(static_cast<int>(_bullets.size()));
}

bool BulletBelt::TakeBullet() {
  // The count is read before the base class takes a round, to tell a real decrease from a shot
  // that leaves it unchanged.
  const int before = CurrentBullets();
  if (!BulletProvider::TakeBullet()) return false;
  const int n = before;
  if (CurrentBullets() != n - 1) return true;  // unlimited: the belt stays as it is
  // With 3 rounds the first shot uses index 2: the lowest round disappears and the highest link
  // appears. The next uses index 1, so the belt shortens from its tail while the links grow
  // downwards.
  const std::size_t at = static_cast<std::size_t>(n - 1);
  if (at >= _bullets.size() || at >= _links.size())
    kx::Log::Error("Something Wrong: belt position " + std::to_string(n - 1) + " is past its rounds (" + std::to_string(_bullets.size()) +
                   ") or links (" + std::to_string(_links.size()) + ")");
  if (at < _bullets.size())
    if (Bullet* b = _bullets[at].Get()) b->Owner().SetActive(false);
  // Each list is checked on its own, so a shorter one does not stop the other from being updated.
  if (at < _links.size())
    if (Bullet* l = _links[at].Get())
      if (kx::Component* r = FirstRenderer(l->Owner())) r->SetEnabled(true);
  return true;
}
