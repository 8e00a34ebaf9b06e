#pragma once
// The rocket launcher: stick (booster) and rocket (warhead) are tapped through four stages
// into one flying body; a cocked hammer lets the trigger launch it.
#include "gun/models/rocket_launcher/staged_load_gun.h"

class RPGGun : public StagedLoadGun {
  KX_COMPONENT(RPGGun)
 public:
  enum class ReloadStage { None = 0, Stick = 1, Rocket = 2, Connect = 3, StickAndRocket = 4 };
  static const char* ReloadStageName(ReloadStage stage);

  ReloadStage CurrentReloadStage() const { return static_cast<ReloadStage>(StageValue()); }

 protected:
  int StepForTap(const SimpleTapIntractableGunPart* holder) const override;
  const char* StageName(int stage) const override { return ReloadStageName(static_cast<ReloadStage>(stage)); }
  const char* BodyTemplateField() const override { return "_bulletTemplateRocketLauncher"; }
};
KX_ENUM_RANGE(RPGGun::ReloadStage, None, StickAndRocket);

class RPGGunAutoSimulator : public StagedLoadAutoSimulator {
  KX_COMPONENT(RPGGunAutoSimulator)
 protected:
  const char* HammerActionName() const override { return "Hammer"; }
};
