#pragma once
// The hand grenade: the ring is turned and the pin pulled, the spoon held and the body armed
// by four taps on the pin (or by Reload); with the spoon held (the hammer cocked) the trigger
// area throws it.
#include "gun/models/rocket_launcher/staged_load_gun.h"

class MK2 : public StagedLoadGun {
  KX_COMPONENT(MK2)
 public:
  enum class ReloadStage { None = 0, Ring90 = 1, Pulled = 2, Lever = 3, Explode = 4 };
  static const char* ReloadStageName(ReloadStage stage);

  ReloadStage CurrentReloadStage() const { return static_cast<ReloadStage>(StageValue()); }

 protected:
  // Each tap on the pin's holder advances one stage; the other holder is inert.
  int StepForTap(const SimpleTapIntractableGunPart* holder) const override;
  const char* StageName(int stage) const override { return ReloadStageName(static_cast<ReloadStage>(stage)); }
  const char* BodyTemplateField() const override { return "_bulletTemplate"; }
};
KX_ENUM_RANGE(MK2::ReloadStage, None, Explode);

// Reload prepares the grenade; "Lever" holds or lets go of the spoon; Fire needs it held.
class MK2AutoSimulator : public StagedLoadAutoSimulator {
  KX_COMPONENT(MK2AutoSimulator)
 protected:
  const char* HammerActionName() const override { return "Lever"; }
};
