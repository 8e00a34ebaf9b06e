/*
 * Keeps the state of gun parts in step with the detectors they own. Starts and ends flow up from
 * the detectors: a part is in interaction from the first detector's start until the last one's
 * end. Provider and enable changes flow down from the part, and in the multi part each detector
 * gets the provider of its number. The tap part builds its own detector on creation and passes its
 * taps on as an event of the part.
 */
#include "interaction/intractable_gun_part.h"

#include <algorithm>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "engine/content/component_registry.h"
#include "engine/physics/collider2d.h"
#include "engine/scene/scene_object.h"
#include "gun/gun.h"

KX_REGISTER_COMPONENT(SimpleTapIntractableGunPart);

Gun* GunPart::GetGun() {
  // The search is repeated while no gun has been found, and again once a cached gun is destroyed.
  if (!gun_) gun_.Reset(Owner().GetComponentInParent<Gun>(true));
  return gun_.Get();
}

namespace {
void SwitchColliders(std::vector<kx::Ref<kx::Collider2D>>& colliders, bool value) {
  for (auto& c : colliders)
    if (kx::Collider2D* col = c.Get()) col->SetEnabled(value);
}
}  // namespace

// ---- Shared by both bases ----

void IntractableGunPart::OnInteractionEnabledChanged(bool value) { SwitchColliders(_interactableCollders, value); }

void IntractableGunPart::DumpState(nlohmann::json& state) const {
  state["normalized"] = Normalized();
  state["inTransition"] = IsInTransition();
  state["inInteraction"] = IsInInteraction();
  state["interactionEnabled"] = EnableInteraction();
}

void IntractableGunPart::WatchDetector(InteractionDetector* detector) {
  detector->InteractionStart.Add(this, [this](IIntractable* d) { DetectorStarted(d); });
  detector->InteractionEnd.Add(this, [this](IIntractable* d) { DetectorEnded(d); });
}

void IntractableGunPart::DetectorStarted(IIntractable* d) {
  OnDetectorInteractionStart(d);
  // The starting detector already reports itself in interaction, so it is left out to see whether
  // another was running first. If detectors 1 and 2 overlap, the part enters on 1's start, ignores
  // 2's start and 1's end, and leaves on 2's end.
  if (!AnyDetectorInInteraction(d)) SetIsInInteraction(true);
}

void IntractableGunPart::DetectorEnded(IIntractable* d) {
  OnDetectorInteractionEnd(d);
  // The ended detector has already cleared its flag, so none needs leaving out.
  if (!AnyDetectorInInteraction(nullptr)) SetIsInInteraction(false);
}

// Repeated values are dropped, so starts and ends alternate. The flag and the subclass hook come
// first, so listeners see the part already in its new state.
void IntractableGunPart::SetIsInInteraction(bool value) {
  if (value == isInInteraction_) return;
  isInInteraction_ = value;
  OnInteractionStateChanged(value);
  if (value) InteractionStart.Raise(this);
  else InteractionEnd.Raise(this);
}

void IntractableGunPart::SetIsInTransition(bool value) {
  if (value == isInTransition_) return;
  isInTransition_ = value;
  OnTransitionStateChanged(value);
  TransitionStateChanged.Raise(this, value);
}

// ---- Simple part ----

SimpleIntractableGunPart::~SimpleIntractableGunPart() = default;

// Destroying the detectors removes their provider listeners but raises no InteractionEnd for a
// gesture still running. Pointers returned by AddInteractionDetector are invalid from here on.
void SimpleIntractableGunPart::OnDestroy() { interactionDetectors_.clear(); }

void SimpleIntractableGunPart::SetInteractionProvider(IInteractionProvider* value) {
  interactionProvider_.Reset(value);
  // A detector in the middle of a live gesture refuses the change and keeps its previous provider.
  for (auto& d : interactionDetectors_) d->SetInteractionProvider(value);
  OnInteractionProviderChanged(value);
}

// Equal values are not filtered out, so setting the same value again also reaches colliders added
// to the list since.
void SimpleIntractableGunPart::SetEnableInteraction(bool value) {
  enableInteraction_ = value;
  for (auto& d : interactionDetectors_) d->SetEnableInteraction(value);
  OnInteractionEnabledChanged(value);
}

// The detector keeps the provider and enable state it came with; the caller sets both beforehand,
// as the tap part does in OnCreate.
InteractionDetector* SimpleIntractableGunPart::AddInteractionDetector(std::unique_ptr<InteractionDetector> detector) {
  for (auto& d : interactionDetectors_)
    if (d.get() == detector.get()) {
      // Without the release, unwinding would delete a detector that the list still owns.
      detector.release();  // already owned here
      throw std::logic_error("Already Added!");
    }
  InteractionDetector* raw = detector.get();
  WatchDetector(raw);
  interactionDetectors_.push_back(std::move(detector));
  return raw;
}

bool SimpleIntractableGunPart::AnyDetectorInInteraction(const IIntractable* except) const {
  return std::any_of(interactionDetectors_.begin(), interactionDetectors_.end(),
                     [except](const auto& x) { return x.get() != except && x->IsInInteraction(); });
}

// ---- Multi part ----

MultiIntractableGunPart::~MultiIntractableGunPart() = default;

void MultiIntractableGunPart::OnDestroy() { interactionDetectors_.clear(); }

void MultiIntractableGunPart::SetInteractionProvider(IInteractionProvider* value) {
  interactionProvider_.Reset(value);
  for (auto& e : interactionDetectors_)
    if (e.number == 0) e.detector->SetInteractionProvider(value);
  OnInteractionProviderChanged(0, value);
  // Relies on interactionProvider_ being set above, because the call compares every entry with the
  // current primary and throws on a difference.
  if (usePrimary_) SetOtherInteractionProviders(std::vector<IInteractionProvider*>(otherProviders_.size(), value));
}

void MultiIntractableGunPart::SetUsePrimaryInteractionProvider(bool value) {
  usePrimary_ = value;
  // Turning the flag on overwrites the whole list with the primary; turning it off leaves the
  // entries as they are.
  if (value) SetOtherInteractionProviders(std::vector<IInteractionProvider*>(otherProviders_.size(), InteractionProvider()));
}

std::vector<IInteractionProvider*> MultiIntractableGunPart::OtherInteractionProviders() const {
  std::vector<IInteractionProvider*> out;
  // A destroyed provider becomes a null entry rather than being skipped, so positions still match
  // detector numbers.
  for (const auto& p : otherProviders_) out.push_back(p.Get());
  return out;
}

void MultiIntractableGunPart::SetOtherInteractionProviders(std::vector<IInteractionProvider*> providers) {
  // The argument is our own copy, so a caller passing a view of this list is safe.
  IInteractionProvider* primary = InteractionProvider();
  // Checked before anything is changed, so a rejected list leaves the part as it was.
  if (usePrimary_)
    for (IInteractionProvider* p : providers)
      if (p != primary) throw std::logic_error("");
  otherProviders_.clear();
  for (IInteractionProvider* p : providers) otherProviders_.emplace_back(p);
  for (std::size_t i = 0; i < providers.size(); ++i) {
    // Number 0 belongs to the primary, so entry 0 serves detectors numbered 1. Detectors numbered
    // beyond the end of the list are not touched.
    int number = static_cast<int>(i) + 1;
    for (auto& e : interactionDetectors_)
      if (e.number == number) e.detector->SetInteractionProvider(providers[i]);
    OnInteractionProviderChanged(number, providers[i]);
  }
}

InteractionDetector* MultiIntractableGunPart::AddInteractionDetector(int number, std::unique_ptr<InteractionDetector> detector) {
  for (auto& e : interactionDetectors_)
    if (e.detector.get() == detector.get()) {
      detector.release();
      throw std::logic_error("Already Added!");
    }
  // Makes room for the number: with one other provider and number 3, the list grows to three
  // entries and the two new ones take the primary. Existing detectors are handed their providers
  // again on the way.
  if (static_cast<int>(otherProviders_.size()) < number) {
    std::vector<IInteractionProvider*> grown = OtherInteractionProviders();
    grown.resize(static_cast<std::size_t>(number), InteractionProvider());
    SetOtherInteractionProviders(std::move(grown));
  }
  InteractionDetector* raw = detector.get();
  // The detector answers to the provider of its number, whatever it was built with.
  IInteractionProvider* own = number > 0 ? otherProviders_[static_cast<std::size_t>(number - 1)].Get() : InteractionProvider();
  raw->SetInteractionProvider(own);
  WatchDetector(raw);
  // The enable state is not copied, so the detector keeps its own until SetEnableInteraction is
  // next called on the part.
  interactionDetectors_.push_back({std::move(detector), number});
  return raw;
}

int MultiIntractableGunPart::DetectorNumber(const InteractionDetector* d) const {
  for (const auto& e : interactionDetectors_)
    if (e.detector.get() == d) return e.number;
  return -1;
}

void MultiIntractableGunPart::SetEnableInteraction(bool value) {
  enableInteraction_ = value;
  for (auto& e : interactionDetectors_) e.detector->SetEnableInteraction(value);
  OnInteractionEnabledChanged(value);
}

bool MultiIntractableGunPart::AnyDetectorInInteraction(const IIntractable* except) const {
  return std::any_of(interactionDetectors_.begin(), interactionDetectors_.end(),
                     [except](const Entry& e) { return e.detector.get() != except && e.detector->IsInInteraction(); });
}

// ---- Tap part ----

void SimpleTapIntractableGunPart::OnCreate() {
  auto tap = std::make_unique<TapInteractionDetector>(&Owner(), InteractionProvider());
  tap->SetEnableInteraction(EnableInteraction());
  tap->DetectTap.Add(this, [this] { Tapped.Raise(this); });
  // Taken before the move, which empties the local pointer; the detector list becomes the owner.
  tap_ = tap.get();
  AddInteractionDetector(std::move(tap));
}
