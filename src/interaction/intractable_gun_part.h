#pragma once
// Gun parts driven by detectors: interaction follows the detectors, transition marks a part
// moving by itself, and the provider and enable state are passed on to the detectors.
#include <map>
#include <memory>
#include <vector>

#include "engine/core/event.h"
#include "engine/core/object.h"
#include "engine/physics/collider2d.h"
#include "engine/scene/component.h"
#include "interaction/interaction_detector.h"

class Gun;

class GunPart : public kx::Component {
 public:
  // The nearest Gun on this object or its ancestors, cached.
  Gun* GetGun();

 private:
  kx::Ref<Gun> gun_;
};

class IIntractableGunPart : public IIntractable {
 public:
  kx::Event<IIntractableGunPart*, bool> TransitionStateChanged;
  virtual bool IsInTransition() const = 0;
};

// What both part bases share: interaction and transition state, the provider and enable
// flags, the touch colliders, and the part's interaction following its detectors.
class IntractableGunPart : public GunPart, public IIntractableGunPart {
 public:
  IInteractionProvider* InteractionProvider() const override { return interactionProvider_.Get(); }
  bool IsInInteraction() const override { return isInInteraction_; }
  bool EnableInteraction() const override { return enableInteraction_; }
  bool IsInTransition() const override { return isInTransition_; }
  // The part's travel in 0..1, 0 at rest; parts without a travel stay at 0.
  virtual float Normalized() const { return 0.0f; }
  void DumpState(nlohmann::json& state) const override;

  std::vector<kx::Ref<kx::Collider2D>> _interactableCollders;
  void VisitFields(kx::FieldVisitor& v) override { v("_interactableCollders", _interactableCollders); }

 protected:
  void SetIsInInteraction(bool value);
  void SetIsInTransition(bool value);
  virtual void OnInteractionEnabledChanged(bool value);  // switches the touch colliders
  virtual void OnTransitionStateChanged(bool) {}
  virtual void OnInteractionStateChanged(bool) {}
  virtual void OnDetectorInteractionEnd(IIntractable*) {}
  virtual void OnDetectorInteractionStart(IIntractable*) {}

  // Subscribes the part to a detector's start and end.
  void WatchDetector(InteractionDetector* detector);
  // Whether any detector other than `except` is in interaction.
  virtual bool AnyDetectorInInteraction(const IIntractable* except) const = 0;

  ProviderRef interactionProvider_;
  bool enableInteraction_ = false;

 private:
  void DetectorStarted(IIntractable* d);
  void DetectorEnded(IIntractable* d);

  bool isInInteraction_ = false;
  bool isInTransition_ = false;
};

class SimpleIntractableGunPart : public IntractableGunPart {
 public:
  ~SimpleIntractableGunPart() override;
  void SetInteractionProvider(IInteractionProvider* value) override;
  void SetEnableInteraction(bool value) override;

  // Throws std::logic_error("Already Added!") for a detector added twice. The part owns it.
  InteractionDetector* AddInteractionDetector(std::unique_ptr<InteractionDetector> detector);
  void RemoveInteractionDetector(InteractionDetector*) {}
  const std::vector<std::unique_ptr<InteractionDetector>>& Detectors() const { return interactionDetectors_; }

 protected:
  virtual void OnInteractionProviderChanged(IInteractionProvider*) {}
  void OnDestroy() override;
  bool AnyDetectorInInteraction(const IIntractable* except) const override;

 private:
  std::vector<std::unique_ptr<InteractionDetector>> interactionDetectors_;
};

class MultiIntractableGunPart : public IntractableGunPart {
 public:
  ~MultiIntractableGunPart() override;
  void SetInteractionProvider(IInteractionProvider* value) override;
  void SetEnableInteraction(bool value) override;

  bool UsePrimaryInteractionProvider() const { return usePrimary_; }
  void SetUsePrimaryInteractionProvider(bool value);
  std::vector<IInteractionProvider*> OtherInteractionProviders() const;
  // Throws std::logic_error when an entry differs from the primary while the primary is in force.
  void SetOtherInteractionProviders(std::vector<IInteractionProvider*> providers);

  InteractionDetector* AddInteractionDetector(int number, std::unique_ptr<InteractionDetector> detector);
  InteractionDetector* AddInteractionDetector(std::unique_ptr<InteractionDetector> detector) {
    return AddInteractionDetector(0, std::move(detector));
  }
  void RemoveInteractionDetector(InteractionDetector*) {}
  int DetectorNumber(const InteractionDetector* d) const;

 protected:
  virtual void OnInteractionProviderChanged(int, IInteractionProvider*) {}
  void OnDestroy() override;
  bool AnyDetectorInInteraction(const IIntractable* except) const override;

 private:
  bool usePrimary_ = true;
  std::vector<ProviderRef> otherProviders_;
  struct Entry {
    std::unique_ptr<InteractionDetector> detector;
    int number;
  };
  std::vector<Entry> interactionDetectors_;
};

class SimpleTapIntractableGunPart : public SimpleIntractableGunPart {
  KX_COMPONENT(SimpleTapIntractableGunPart)
 public:
  kx::Event<SimpleTapIntractableGunPart*> Tapped;
  TapInteractionDetector* GetTapInteractionDetector() const { return tap_; }

 protected:
  void OnCreate() override;

 private:
  TapInteractionDetector* tap_ = nullptr;
};
