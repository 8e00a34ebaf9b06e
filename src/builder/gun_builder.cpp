#include "builder/gun_builder.h"

#include <stdexcept>

#include "engine/content/component_registry.h"
#include "gun/gun.h"

KX_REGISTER_COMPONENT(GunBuilder);

void GunBuilder::Init() {
  if (!gun_) throw std::logic_error("Assign the gun before Initialized");
  initialized_ = true;
}

Gun* GunBuilder::GetGun() const { return dynamic_cast<Gun*>(gun_.Get()); }

void GunBuilder::SetGun(Gun* gun) { gun_.Reset(gun); }
