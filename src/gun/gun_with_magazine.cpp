/*
 * Connects the magazine holder's events to the gun's reload state. Once the magazine leaves, the
 * holder is asked to reload, and its callback leads to OnReloadEnd, by way of a clip if one is
 * set.
 */
#include "gun/gun_with_magazine.h"

#include "engine/content/component_registry.h"
#include "gun/bullet_provider.h"
#include "gun/trigger.h"

KX_REGISTER_COMPONENT(SimpleGunWithMagazine);

::MagazineHolder* GunWithMagazine::MagazineHolder() const { return dynamic_cast<::MagazineHolder*>(bulletProviderHolder.Get()); }

void GunWithMagazine::Validate(kx::ValidationReport& report) {
  Gun::Validate(report);
  if (bulletProviderHolder && !MagazineHolder()) report.Error("bulletProviderHolder must be a MagazineHolder");
}

kx::Routine GunWithMagazine::OnInitEnumerator() {
  // Connected before the base routine is awaited, so events raised during it are heard.
  if (::MagazineHolder* holder = MagazineHolder()) {
    holder->MagazineLeaved.Add(this, [this] { OnMagazineLeaved(); });
    holder->MagazineReturned.Add(this, [this] { OnReloadEnd(); });
    holder->TransitionStateChanged.Add(this, [this](IIntractableGunPart*, bool active) {
      // The end of a movement does not clear the flag, since the reload may still be going on.
      if (active) SetReloading(true);
    });
  }
  co_await Gun::OnInitEnumerator();
}

void GunWithMagazine::OnMagazineLeaved() {
  ::MagazineHolder* holder = MagazineHolder();
  if (!holder) return;
  holder->Reload([this] { OnMagazineReloaded(); });
}

void GunWithMagazine::OnMagazineReloaded() {
  // Without a clip there is no completion callback to wait for.
  if (reloadClip.empty()) OnReloadEnd();
  else PlayAnimationClip(reloadClip, true, [this] { OnReloadEnd(); });
}

::SafetySwitch* SimpleGunWithMagazine::SafetySwitch() const { return safetySwitch.Get(); }
