#pragma once
// Stands for a group of interchangeable interactable parts of which the build decides which
// one exists (one handle per buildable variant): the active part answers and its events are
// raised as the group's own.
#include <vector>

#include "engine/core/object.h"
#include "interaction/intractable_gun_part.h"

class IntractableBuildPartGroup : public IntractableGunPart {
  KX_COMPONENT(IntractableBuildPartGroup)
 public:
  std::vector<kx::Ref<IntractableGunPart>> gunParts;

  // The first part whose object is itself active, or null.
  IntractableGunPart* ActivePart() const;

  IInteractionProvider* InteractionProvider() const override;
  void SetInteractionProvider(IInteractionProvider* provider) override;
  bool EnableInteraction() const override { return _enableInteraction; }
  void SetEnableInteraction(bool value) override;
  // Both read the active part's transition (false without an active part).
  bool IsInTransition() const override;
  bool IsInInteraction() const override;

  void VisitFields(kx::FieldVisitor& v) override;
  void Validate(kx::ValidationReport& report) override;

 protected:
  void OnFirstFrame() override;
  void OnDestroy() override;
  bool AnyDetectorInInteraction(const IIntractable*) const override { return false; }

 private:
  // A notice from a part that is not the active one is logged and dropped.
  bool FromActive(const void* part, const char* what) const;
  void Unsubscribe();

  bool _enableInteraction = false;
  struct Subscription {
    kx::Ref<IntractableGunPart> part;
    kx::ListenerId start = 0, end = 0, transition = 0;
  };
  std::vector<Subscription> subscriptions_;
};
