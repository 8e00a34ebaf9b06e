#pragma once
// Marks a muzzle device as a suppressor; the shot's sound and flash follow its muzzle entry
// (`ShootDetailsProvider::MuzzleEnd::isSliencer`).
#include "engine/scene/component.h"

class Silencer : public kx::Component {
  KX_COMPONENT(Silencer)
};
