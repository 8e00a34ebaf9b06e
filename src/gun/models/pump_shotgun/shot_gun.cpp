/*
 * Runs a shotgun whose fore-end moves by touches and whose tube is filled shell by shell. In pump
 * mode one touch starts a timed back stroke that leaves the fore-end back, locked and in
 * transition; the next touch lifts the lock and the return movement closes it. A tap on the
 * loading port raises an event that the gun turns into a reload; the port then feeds the bullet
 * provider and reports through two callbacks, the last of which leads to the end of the gun's
 * reload. The simulator plays the same touches through interaction providers and watches the same
 * flags to know when each stroke is done.
 */
#include "gun/models/pump_shotgun/shot_gun.h"

#include <nlohmann/json.hpp>

#include "core/frame_routine.h"
#include "engine/audio/audio.h"
#include "engine/content/component_registry.h"
#include "engine/core/log.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/world.h"

KX_REGISTER_COMPONENT(ShotGunHandleBoltCarrier);
KX_REGISTER_COMPONENT(ShellLoadingPort);
KX_REGISTER_COMPONENT(ShotGun);
KX_REGISTER_COMPONENT(ShotGunAutoSimulator);

namespace {
void Restart(const kx::Ref<kx::AudioSource>& source) {
  if (kx::AudioSource* s = source.Get()) s->Play();
}
}  // namespace

// ---- Fore-end ----

void ShotGunHandleBoltCarrier::VisitFields(kx::FieldVisitor& v) {
  SimpleHandleBoltCarrier::VisitFields(v);
  v("_automatic", _automatic);
  v("_automaticallLoadBullet", _automaticallLoadBullet);
}

void ShotGunHandleBoltCarrier::DumpState(nlohmann::json& state) const {
  SimpleHandleBoltCarrier::DumpState(state);
  state["handleInMax"] = isHandleInMax_;
}

float ShotGunHandleBoltCarrier::LockedNormalizedOfHandle() const {
  kx::Log::Warning("Not Implemented");
  return 0.0f;
}

// The lock taken here outlasts the routine: the completion callback keeps it and StrokeForward
// lifts it. At 4 per second and a SpeedFactor of 1, a stroke from 0 takes 0.25 s, and one that
// starts at 0.5 takes half of that.
void ShotGunHandleBoltCarrier::StrokeBack() {
  SetLockTransition(true);
  strokingBack_ = true;
  FrameRoutine* helper = FrameRoutine::Create(GetWorld(), &Owner(), true);
  stroke_.Reset(helper);
  helper->MoveTowards(
      Normalized(), 1.0f, [this](float v) { SetNormalized(v); },
      [this] {
        strokingBack_ = false;
        stroke_.Reset();
        isHandleInMax_ = true;  // rests back, still locked and in transition, until the next touch
      },
      kStrokeSpeed * SpeedFactor);
}

void ShotGunHandleBoltCarrier::StrokeForward() {
  // The return movement brings the fore-end and the bolt home and ends the transition.
  isHandleInMax_ = false;
  SetLockTransition(false);
}

void ShotGunHandleBoltCarrier::OnDetectorInteractionStart(IIntractable* d) {
  if (_automatic) {
    SimpleHandleBoltCarrier::OnDetectorInteractionStart(d);
    return;
  }
  // Calls BoltCarrier directly and so skips SimpleHandleBoltCarrier's own handling, because a
  // touch on the pump is a command and not the start of a drag.
  BoltCarrier::OnDetectorInteractionStart(d);
  if (d != GetLinearInteractionDetector() || autoCycling_) return;
  // Only a pump at rest, forward or back, answers a touch; one mid-stroke ignores it.
  if (isHandleInMax_ && !strokingBack_) {
    StrokeForward();
    _consumeInput = true;
  } else if (!IsInTransition()) {
    // A pump resting back is in transition too, so it has to be tested for first; here it would
    // look the same as one in mid-stroke.
    StrokeBack();
    _consumeInput = true;
  }
}

void ShotGunHandleBoltCarrier::OnDetectorInteractionEnd(IIntractable* d) {
  if (_automatic) {
    SimpleHandleBoltCarrier::OnDetectorInteractionEnd(d);
    return;
  }
  BoltCarrier::OnDetectorInteractionEnd(d);
  if (d == GetLinearInteractionDetector()) _consumeInput = false;
}

// Drags are dropped for the pump, since the stroke routine and the return movement set its
// position and a finger's delta would fight them.
void ShotGunHandleBoltCarrier::LinearInteractionDetectorOnDetectLinearMove(kx::Vec3 delta) {
  if (_automatic) SimpleHandleBoltCarrier::LinearInteractionDetectorOnDetectLinearMove(delta);
}

void ShotGunHandleBoltCarrier::UpdateSoundsOnHandleMove(double last, double n) {
  if (_automatic || _automaticallLoadBullet) {
    SimpleHandleBoltCarrier::UpdateSoundsOnHandleMove(last, n);
    return;
  }
  // Each sound needs a crossing, not just a position: a move from 0.93 to 0.97 plays once, and the
  // next from 0.97 to 1 is silent because last is already past 0.95.
  if (last < 0.95 && n > last && n >= 0.95) Restart(boltForwardAudio);
  if (last > 0.05 && n < last && n <= 0.05) Restart(boltBackwardAudio);
}

void ShotGunHandleBoltCarrier::OnDisable() {
  SimpleHandleBoltCarrier::OnDisable();
  // A back stroke cut short is handed to the return movement, which closes the pump when the
  // part is active again.
  if (strokingBack_) {
    // The routine is stopped before its reference is dropped, while it can still be reached. A
    // pump already resting back has strokingBack_ false and is left as it is by this block.
    if (FrameRoutine* r = stroke_.Get()) r->StopRoutineManually();
    stroke_.Reset();
    strokingBack_ = false;
    StrokeForward();
  }
}

// ---- Loading port ----

void ShellLoadingPort::VisitFields(kx::FieldVisitor& v) {
  SimpleIntractableGunPart::VisitFields(v);
  v("_shellInterval", _shellInterval);
  v("_shellInHand", _shellInHand);
}

void ShellLoadingPort::Validate(kx::ValidationReport& report) {
  // Written as a negated comparison so that NaN is rejected along with zero and negative values.
  if (!(_shellInterval > 0.0f)) report.Error("_shellInterval must be positive");
  if (_interactableCollders.empty()) report.Error("the loading port needs a touch collider");
  // LoadShells shows this object and Finish hides it, so one authored active would be visible
  // before the first reload.
  if (_shellInHand && _shellInHand->ActiveSelf()) report.Error("_shellInHand must be authored inactive");
}

void ShellLoadingPort::DumpState(nlohmann::json& state) const {
  SimpleIntractableGunPart::DumpState(state);
  state["loading"] = loading_;
}

void ShellLoadingPort::OnCreate() {
  auto tap = std::make_unique<TapInteractionDetector>(&Owner(), InteractionProvider());
  tap->SetEnableInteraction(EnableInteraction());
  // The handler is attached while tap still owns the detector; after the move below the pointer is
  // null.
  tap->DetectTap.Add(this, [this] { Tapped.Raise(); });
  AddInteractionDetector(std::move(tap));
}

void ShellLoadingPort::LoadShells(IBulletProvider* provider, std::function<void()> onShell, std::function<void()> onDone) {
  // A call during a running load is dropped together with its callbacks, so the first caller's
  // stay in force. Without a provider the load counts as over and onDone runs before this returns.
  if (loading_ || !provider) {
    if (!loading_ && onDone) onDone();
    return;
  }
  loading_ = true;
  onShell_ = std::move(onShell);
  onDone_ = std::move(onDone);
  SetIsInTransition(true);
  if (kx::SceneObject* s = _shellInHand.Get()) s->SetActive(true);
  routine_ = StartRoutine(LoadRoutine(BulletProviderRef(provider)));
  // If the routine is not running although loading_ is still set, nothing else would call Finish,
  // and loading_ would block every later load.
  if (!routine_.IsRunning() && loading_) Finish();
}

kx::Routine ShellLoadingPort::LoadRoutine(BulletProviderRef provider) {
  while (IBulletProvider* p = provider.Get()) {
    // Tested before the wait, so a full tube ends at once. With 5 of 7 shells and 0.3 s per shell,
    // two rounds of the loop take 0.6 s.
    if (p->CurrentBullets() >= p->MaxBullets()) break;
    co_await kx::WaitSeconds{_shellInterval};
    // The provider can go away during the wait, so it is looked up again before use.
    if (!(p = provider.Get())) break;
    p->Reload(1);
    if (onShell_) onShell_();
  }
  Finish();
}

void ShellLoadingPort::Finish() {
  if (!loading_) return;
  loading_ = false;
  if (kx::SceneObject* s = _shellInHand.Get()) s->SetActive(false);
  SetIsInTransition(false);
  // The callback runs last, from a local, with the members already cleared: it may start a new
  // load, whose own callbacks must not be wiped here.
  auto done = std::move(onDone_);
  onShell_ = nullptr;
  onDone_ = nullptr;
  if (done) done();
}

void ShellLoadingPort::OnDisable() {
  SimpleIntractableGunPart::OnDisable();
  // Deactivation stops the routine without a word: end the reload with what is in the tube.
  if (loading_) {
    // Stopped first, so that the routine cannot add another shell after the reload has been
    // reported as ended.
    StopRoutine(routine_);
    Finish();
  }
}

// ---- Gun ----

void ShotGun::VisitFields(kx::FieldVisitor& v) {
  Gun::VisitFields(v);
  v("reloadClip", reloadClip);
  v("_ammoInSound", _ammoInSound);
  v("_loadingPort", _loadingPort);
}

void ShotGun::Validate(kx::ValidationReport& report) {
  Gun::Validate(report);
  // Carrier() is a cast, so null while boltCarrier is set means a part of the wrong type.
  if (boltCarrier && !Carrier()) report.Error("boltCarrier must be a ShotGunHandleBoltCarrier");
  if (!boltCarrier) report.Error("boltCarrier is not set");
  auto* holder = dynamic_cast<SimpleBulletProviderHolder*>(bulletProviderHolder.Get());
  if (bulletProviderHolder && !holder) report.Error("bulletProviderHolder must be a SimpleBulletProviderHolder (the tube)");
  if (holder && !holder->_bulletProvider) report.Error("the tube holder has no bullet provider");
  if (!_ammoInSound) report.Error("_ammoInSound is not set");
  if (ShellLoadingPort* port = _loadingPort.Get()) {
    bool listed = false;
    for (const auto& p : otherGunParts) listed = listed || p.Get() == port;
    if (!listed) report.Error("_loadingPort must be one of otherGunParts");
  }
}

void ShotGun::DumpState(nlohmann::json& state) const {
  Gun::DumpState(state);
  ShotGunHandleBoltCarrier* c = Carrier();
  state["pumpBack"] = c && c->IsHandleInMax();
}

GunShootType ShotGun::GetGunShootType() const {
  ShotGunHandleBoltCarrier* c = Carrier();
  return c && c->Automatic() ? GunShootType::Continues : GunShootType::Single;
}

ShotGunHandleBoltCarrier* ShotGun::Carrier() const { return dynamic_cast<ShotGunHandleBoltCarrier*>(boltCarrier.Get()); }

kx::Routine ShotGun::OnInitEnumerator() {
  // Subscribed before the base initialisation is awaited, so a tap raised during it is not missed.
  if (ShellLoadingPort* port = _loadingPort.Get()) port->Tapped.Add(this, [this] { Reload(); });
  co_await Gun::OnInitEnumerator();
}

// OnReloadStart is paired with the OnReloadEnd reached through OnTubeFull. With a port that
// happens when its load ends; without one the tube is filled in a single call and no shell sounds
// are played.
void ShotGun::Reload() {
  ::BulletProviderHolder* holder = bulletProviderHolder.Get();
  IBulletProvider* provider = holder ? holder->BulletProvider() : nullptr;
  if (!provider || provider->CurrentBullets() >= provider->MaxBullets() || Reloading()) return;
  OnReloadStart();
  if (ShellLoadingPort* port = _loadingPort.Get()) {
    port->LoadShells(provider, [this] { PlayAmmoInSound(); }, [this] { OnTubeFull(); });
    return;
  }
  provider->Reload(-1);
  OnTubeFull();
}

// Also runs with a tube that is not full, when the port is deactivated during a load or the
// provider goes away.
void ShotGun::OnTubeFull() {
  if (reloadClip.empty()) OnReloadEnd();
  else PlayAnimationClip(reloadClip, true, [this] { OnReloadEnd(); });
}

void ShotGun::PlayAmmoInSound() { Restart(_ammoInSound); }

// ---- Simulator ----

ShotGun* ShotGunAutoSimulator::GetShotGun() const { return dynamic_cast<ShotGun*>(GetGun()); }

bool ShotGunAutoSimulator::CanReload() const {
  if (!GunAutoSimulator::CanReload()) return false;
  ShotGun* gun = GetShotGun();
  ::BulletProviderHolder* holder = gun ? gun->BulletProviderHolder() : nullptr;
  IBulletProvider* provider = holder ? holder->CurrentBulletProvider() : nullptr;
  return provider && provider->CurrentBullets() < provider->MaxBullets();
}

bool ShotGunAutoSimulator::CanLoad() const {
  if (!GunAutoSimulator::CanLoad()) return false;
  BoltCarrier* bolt = GetGun()->BoltCarrier();
  // The bolt must be near its forward end, which rules out a pump resting back near 1.
  return bolt && bolt->Normalized() < 0.1f;
}

void ShotGunAutoSimulator::Reload() {
  ShotGun* gun = GetShotGun();
  if (!gun) throw std::logic_error("Override the method in child for other guns");
  if (CanReload()) gun->Reload();
}

void ShotGunAutoSimulator::Load() {
  ShotGun* gun = GetShotGun();
  ShotGunHandleBoltCarrier* carrier = gun ? gun->Carrier() : nullptr;
  // An automatic's handle answers to drags, so the base class's action works it; two touches suit
  // only the pump.
  if (!carrier || carrier->Automatic()) {
    GunAutoSimulator::Load();
    return;
  }
  if (CanLoad()) RunAction(PumpRoutine());
}

kx::Routine ShotGunAutoSimulator::PumpRoutine() {
  ActionScope scope(this);
  ShotGun* gun = GetShotGun();
  kx::Ref<ShotGunHandleBoltCarrier> carrier(gun ? gun->Carrier() : nullptr);
  if (!carrier || !carrier->GetLinearInteractionDetector()) co_return;
  // Two touches, as a finger gives them: back, then home.
  auto* back = MakeProvider<LinearAutoInteractionProvider>(carrier->GetLinearInteractionDetector());
  back->Speed = kLoadSpeed;
  ApplyAutoInteractionProvider(back);
  back->Start();
  auto toBack = DriveUntil(back, [carrier] { return !carrier || carrier->IsHandleInMax(); });
  co_await toBack;
  // The drive can end without the pump being back. A second touch on a pump at rest forward would
  // start another back stroke instead of closing it.
  if (!carrier || !carrier->IsHandleInMax()) co_return;
  auto* home = MakeProvider<LinearAutoInteractionProvider>(carrier->GetLinearInteractionDetector());
  home->Speed = kLoadSpeed;
  ApplyAutoInteractionProvider(home);
  home->Start();
  // Waits for the transition and not for IsHandleInMax, which StrokeForward clears at once while
  // the fore-end is still on its way.
  auto toHome = DriveUntil(home, [carrier] { return !carrier || !carrier->IsInTransition(); });
  co_await toHome;
}
