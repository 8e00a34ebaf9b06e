#pragma once
// Performs gun actions for the player (on-screen buttons, shake). This first form fires one
// shot directly when the gun is ready.
#include "engine/scene/component.h"

class Gun;

class GunAutoSimulator : public kx::Component {
  KX_COMPONENT(GunAutoSimulator)
 public:
  Gun* GetGun() const;
  bool CanFire() const;
  void FireOnce();
};
