#include "gun/gun_auto_simulator.h"

#include "engine/content/component_registry.h"
#include "engine/scene/scene_object.h"
#include "gun/bolt_carrier.h"
#include "gun/gun.h"

KX_REGISTER_COMPONENT(GunAutoSimulator);

Gun* GunAutoSimulator::GetGun() const { return Owner().GetComponent<Gun>(); }

bool GunAutoSimulator::CanFire() const {
  Gun* gun = GetGun();
  if (!gun || !gun->Initialized() || gun->IsInTransition()) return false;
  BoltCarrier* bc = gun->BoltCarrier();
  return !bc || bc->Loaded();
}

void GunAutoSimulator::FireOnce() {
  if (!CanFire()) return;
  GetGun()->ShootTheBullet(nullptr);
}
