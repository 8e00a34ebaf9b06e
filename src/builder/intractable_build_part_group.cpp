/*
 * Makes several parts act as one: the transition state and the enable switch go through whichever
 * part is active at that moment, and that part's events are raised again as the group's own. The
 * active part is looked up on each call and not stored, so switching part objects on or off needs
 * no notice to the group. Listeners are added to the non-null parts on the first frame and removed
 * on destruction.
 */
#include "builder/intractable_build_part_group.h"

#include "engine/content/component_registry.h"
#include "engine/core/log.h"
#include "engine/scene/scene_object.h"

KX_REGISTER_COMPONENT(IntractableBuildPartGroup);

IntractableGunPart* IntractableBuildPartGroup::ActivePart() const {
  for (const auto& p : gunParts)
    if (IntractableGunPart* part = p.Get(); part && part->Owner().ActiveSelf()) return part;
  return nullptr;
}

IInteractionProvider* IntractableBuildPartGroup::InteractionProvider() const {
  // The first entry answers even while it is inactive. SetInteractionProvider hands the same
  // provider to every non-null part, inactive ones included.
  if (gunParts.empty() || !gunParts.front()) return nullptr;
  return gunParts.front()->InteractionProvider();
}

void IntractableBuildPartGroup::SetInteractionProvider(IInteractionProvider* provider) {
  for (const auto& p : gunParts)
    if (IntractableGunPart* part = p.Get()) part->SetInteractionProvider(provider);
}

void IntractableBuildPartGroup::SetEnableInteraction(bool value) {
  // Kept in the group too, so EnableInteraction has an answer when no part is active.
  _enableInteraction = value;
  if (IntractableGunPart* part = ActivePart()) part->SetEnableInteraction(value);
}

bool IntractableBuildPartGroup::IsInTransition() const {
  IntractableGunPart* part = ActivePart();
  return part && part->IsInTransition();
}

bool IntractableBuildPartGroup::IsInInteraction() const { return IsInTransition(); }

bool IntractableBuildPartGroup::FromActive(const void* part, const char* what) const {
  // Addresses are compared through void*, and converting between base classes can shift an
  // address. Callers must therefore pass the sender as an IIntractable*, which is why the
  // transition listener casts first.
  if (part == static_cast<const IIntractable*>(ActivePart())) return true;
  kx::Log::Error(std::string("Something Wrong: ") + what + " from an inactive part of " + Owner().Path());
  return false;
}

void IntractableBuildPartGroup::OnFirstFrame() {
  for (const auto& p : gunParts) {
    IntractableGunPart* part = p.Get();
    if (!part) continue;
    Subscription s;
    s.part.Reset(part);
    s.start = part->InteractionStart.Add(this, [this](IIntractable* sender) {
      if (FromActive(sender, "interaction start")) InteractionStart.Raise(this);
    });
    s.end = part->InteractionEnd.Add(this, [this](IIntractable* sender) {
      if (FromActive(sender, "interaction end")) InteractionEnd.Raise(this);
    });
    s.transition = part->TransitionStateChanged.Add(this, [this](IIntractableGunPart* sender, bool value) {
      if (FromActive(static_cast<IIntractable*>(sender), "transition change")) TransitionStateChanged.Raise(this, value);
    });
    subscriptions_.push_back(s);
  }
}

void IntractableBuildPartGroup::Unsubscribe() {
  for (auto& s : subscriptions_)
    if (IntractableGunPart* part = s.part.Get()) {
      part->InteractionStart.Remove(s.start);
      part->InteractionEnd.Remove(s.end);
      part->TransitionStateChanged.Remove(s.transition);
    }
  subscriptions_.clear();
}

void IntractableBuildPartGroup::OnDestroy() { Unsubscribe(); }

void IntractableBuildPartGroup::VisitFields(kx::FieldVisitor& v) {
  IntractableGunPart::VisitFields(v);
  v("gunParts", gunParts);
}

void IntractableBuildPartGroup::Validate(kx::ValidationReport& report) {
  // Other methods skip empty entries, but an empty first entry makes InteractionProvider return
  // null.
  for (const auto& p : gunParts)
    if (!p) report.Error("gunParts has an empty entry");
}
