/*
 * Swings the revolver's cylinder out and back and runs the reload while it is out. A latch tap
 * opens the crane, and a drag moves it until release decides which end it goes to. The open flag
 * is set before the crane starts to move out and cleared only once it is fully back, and each
 * change swaps which gun parts are disabled. When the emptied rod returns, the barrel's event
 * leads through Reload to ReloadEnumerator, which switches interaction off, starts the barrel's
 * loading and waits for it to end.
 */
#include "gun/models/revolver/revolver_bullet_provider_holder.h"

#include <nlohmann/json.hpp>

#include "core/frame_routine.h"
#include "engine/audio/audio.h"
#include "engine/content/component_registry.h"
#include "engine/scene/scene_object.h"
#include "gun/gun.h"
#include "gun/models/revolver/revolver.h"
#include "gun/models/revolver/revolver_barrel.h"
#include "gun/models/revolver/revolver_hammer_holder.h"
#include "gun/trigger.h"

KX_REGISTER_COMPONENT(RevolverBulletProviderHolder);

namespace m = kx::maths;

namespace {
void PlaySound(const kx::Ref<kx::AudioSource>& source) {
  if (kx::AudioSource* s = source.Get()) s->Play();
}
}  // namespace

void RevolverBulletProviderHolder::VisitFields(kx::FieldVisitor& v) {
  MultiIntractableGunPart::VisitFields(v);
  v("_barrel", _barrel);
  v("_barrelHolder", _barrelHolder);
  v("_barrelHolderDelta", _barrelHolderDelta);
  v("_switch", _switch);
  v("_minSwitchPoint", _minSwitchPoint);
  v("_maxSwitchPoint", _maxSwitchPoint);
  v("_direction", _direction);
  v("_barrelCloseSound", _barrelCloseSound);
  v("_barrelOpenSound", _barrelOpenSound);
}

void RevolverBulletProviderHolder::Validate(kx::ValidationReport& report) {
  if (!_barrel) report.Error("_barrel is not set");
  if (!_barrelHolder) report.Error("_barrelHolder is not set");
  const TransformDelta& d = _barrelHolderDelta;
  // Missing end points are caught here first, so the branch below can read their positions.
  if ((d._usePoints && (!d._minPoint || !d._maxPoint)) || !d._isPositionMainDriver || !d.HasExtent())
    report.Error("_barrelHolderDelta needs a travel");
  // A drag up closes the crane: opening must carry it down.
  else if (d._usePoints && (d._maxPoint->GetTransform().Position() - d._minPoint->GetTransform().Position()).y >= 0.0f)
    report.Error("_barrelHolderDelta must open downwards (a drag up closes the crane)");
  if (!_switch || !_minSwitchPoint || !_maxSwitchPoint) report.Error("the latch needs _switch, _minSwitchPoint and _maxSwitchPoint");
}

void RevolverBulletProviderHolder::DumpState(nlohmann::json& state) const {
  BulletProviderHolder::DumpState(state);
  state["open"] = isOpen_;
  state["reloadingBullets"] = reloadingBullets_;
  state["canReload"] = CanReload();
}

void RevolverBulletProviderHolder::UpdateBulletProvider() { SetBulletProvider(_barrel.Get()); }

bool RevolverBulletProviderHolder::CanReload() const {
  RevolverBarrel* b = _barrel.Get();
  // Needs the crane almost fully out and a chamber with nothing in it; a cylinder full of spent
  // cases gives false until the rod has emptied it.
  return b && normalized_ > 0.9f && b->MaxReloadableBullet() > 0 && !b->Loading() && !reloadingBullets_;
}

// ---- Set-up ----

void RevolverBulletProviderHolder::OnCreate() {
  _barrelHolderDelta.SetTransform(_barrelHolder.Get());
  UpdateBulletProvider();
  // The crane starts closed, so the cylinder starts disabled; SetOpen lifts this on opening and
  // puts it back on closing.
  if (Gun* gun = GetGun()) gun->AddDisableParts({_barrel.Get()});
  // By touch, the emptied cylinder refills once the rod springs back.
  if (RevolverBarrel* b = _barrel.Get())
    b->RodReturned.Add(this, [this] {
      if (isOpen_ && EnableInteraction() && CanReload()) Reload(nullptr);
    });
  if (kx::SceneObject* crane = _barrelHolder.Get()) {
    auto d = std::make_unique<LinearInteractionDetector>(_direction, crane, crane, InteractionProvider());
    d->SetEnableInteraction(EnableInteraction());
    d->DetectLinearMove.Add(this, [this](kx::Vec3 move) {
      // The detector can report moves for a drag that was refused at its start, such as one on a
      // closed crane; those are ignored.
      if (!dragging_) return;
      // The minus makes an upward drag close the crane: from 1, a drag worth 0.3 of the travel
      // leaves 0.7.
      SetNormalized(m::Clamp01(Normalized() - _barrelHolderDelta.GetDeltaNormalizedOfDistance(glm::dot(move, kx::Vec3(0, 1, 0)))));
    });
    linear_ = d.get();
    AddInteractionDetector(0, std::move(d));
  }
  if (kx::SceneObject* latch = _switch.Get()) {
    auto t = std::make_unique<TapInteractionDetector>(latch, InteractionProvider());
    t->SetEnableInteraction(EnableInteraction());
    t->DetectTap.Add(this, [this] { OnLatchTapped(); });
    tap_ = t.get();
    AddInteractionDetector(0, std::move(t));
  }
}

void RevolverBulletProviderHolder::SetInteractionProvider(IInteractionProvider* value) {
  MultiIntractableGunPart::SetInteractionProvider(value);
  if (RevolverBarrel* b = _barrel.Get()) b->SetInteractionProvider(value);
}

void RevolverBulletProviderHolder::OnInteractionProviderChanged(int, IInteractionProvider* provider) {
  // The barrel is updated only if its provider differs, so a provider it already has is not set
  // again.
  if (RevolverBarrel* b = _barrel.Get(); b && b->InteractionProvider() != provider) b->SetInteractionProvider(provider);
}

void RevolverBulletProviderHolder::SetEnableInteraction(bool value) {
  MultiIntractableGunPart::SetEnableInteraction(value);
  // The cylinder can be handled only while the crane is open, whatever this part itself allows.
  if (RevolverBarrel* b = _barrel.Get()) b->SetEnableInteraction(value && isOpen_);
}

// Asks the gun for its present state instead of bringing back a remembered value, since that state
// may have changed during the reload.
bool RevolverBulletProviderHolder::RestoredInteraction() {
  Gun* gun = GetGun();
  if (!gun) return true;
  return gun->Interaction() && !gun->IsDisabledPart(this);
}

// ---- Crane ----

void RevolverBulletProviderHolder::SetNormalized(float value) {
  float last = normalized_;
  float travel = m::Clamp01(value);
  _barrelHolderDelta.SetNormalized(travel);
  if (kx::SceneObject* latch = _switch.Get(); latch && _minSwitchPoint && _maxSwitchPoint) {
    kx::Vec3 a = _minSwitchPoint->GetTransform().Position(), b = _maxSwitchPoint->GetTransform().Position();
    // The latch makes its whole movement in the first tenth of the crane's travel: at 0.05 it is
    // halfway.
    latch->GetTransform().SetPosition(a + (b - a) * m::Clamp01(value / 0.1f));
  }
  // Stored before the events are raised, so listeners read the new position.
  normalized_ = value;
  if (last > 0.01f && travel <= 0.01f) StopClosed.Raise();
  else if (last < 0.01f && travel >= 0.01f) StartOpen.Raise();
}

// While open, the trigger and hammer are disabled and the cylinder is enabled; closing reverses
// both. The early return keeps the adds and removes on the gun paired. Without a gun only the flag
// changes.
void RevolverBulletProviderHolder::SetOpen(bool value) {
  if (isOpen_ == value) return;
  isOpen_ = value;
  Gun* gun = GetGun();
  if (!gun) return;
  std::vector<IIntractableGunPart*> frameParts;
  if (Trigger* t = gun->Trigger()) frameParts.push_back(t);
  if (auto* revolver = dynamic_cast<Revolver*>(gun))
    if (RevolverHammerHolder* h = revolver->HammerHolder()) frameParts.push_back(h);
  if (value) {
    gun->RemoveDisableParts({_barrel.Get()});
    gun->AddDisableParts(frameParts);
  } else {
    gun->AddDisableParts({_barrel.Get()});
    gun->RemoveDisableParts(frameParts);
  }
}

void RevolverBulletProviderHolder::StopCrane() {
  if (FrameRoutine* r = barrelRoutine_.Get()) r->StopRoutineManually();
  barrelRoutine_.Reset();
}

void RevolverBulletProviderHolder::MoveCrane(float target, std::function<void()> done) {
  // The old move is stopped first so that two routines never drive the crane at once. The new one
  // starts from the current position, so a reversal midway does not jump.
  StopCrane();
  // Kept so that OnDisable can finish an interrupted move.
  craneTarget_ = target;
  FrameRoutine* helper = FrameRoutine::Create(GetWorld(), &Owner(), true);
  barrelRoutine_.Reset(helper);
  helper->MoveTowards(
      Normalized(), target, [this](float v) { SetNormalized(v); },
      [this, done] {
        // Cleared before done runs, so that a move started from done would keep its own reference.
        barrelRoutine_.Reset();
        if (done) done();
      },
      kCraneSpeed);
}

// Moves the crane only; the open flag and the transition must be set beforehand, as OnLatchTapped
// does.
void RevolverBulletProviderHolder::OpenBarrel() { MoveCrane(1.0f, nullptr); }

void RevolverBulletProviderHolder::CloseBarrel() {
  // The gun counts as open until the crane arrives, so the trigger and hammer stay disabled during
  // the swing back.
  MoveCrane(0.0f, [this] {
    SetIsInTransition(false);
    SetOpen(false);
  });
}

void RevolverBulletProviderHolder::OnLatchTapped() {
  // A tap only opens; on an open crane it does nothing, and closing takes a drag.
  if (!EnableInteraction() || isOpen_) return;
  SetOpen(true);
  SetIsInTransition(true);
  OpenBarrel();
  PlaySound(_barrelOpenSound);
}

bool RevolverBulletProviderHolder::CraneDraggable() const {
  RevolverBarrel* b = _barrel.Get();
  // The crane stays put while rounds are flying to the chambers.
  return isOpen_ && !(b && b->Loading()) && !reloadingBullets_;
}

void RevolverBulletProviderHolder::OnDetectorInteractionStart(IIntractable* d) {
  MultiIntractableGunPart::OnDetectorInteractionStart(d);
  if (d != linear_ || !CraneDraggable()) return;
  dragging_ = true;
  StopCrane();
  PlaySound(_barrelCloseSound);
}

void RevolverBulletProviderHolder::OnDetectorInteractionEnd(IIntractable* d) {
  MultiIntractableGunPart::OnDetectorInteractionEnd(d);
  if (d != linear_ || !dragging_) return;
  dragging_ = false;
  // Let go at 0.59 the crane closes; at 0.6 it swings fully out again.
  if (Normalized() < kOpenAbove) CloseBarrel();
  else OpenBarrel();
}

// ---- Reload ----

void RevolverBulletProviderHolder::Reload(std::function<void()> completed) {
  if (reloadingBullets_ || (_barrel && _barrel->Loading())) return;
  // The callback goes to the frame routine and null to the enumerator, so it is not passed on
  // twice.
  FrameRoutine::Create(GetWorld(), &Owner(), true)->Routine(ReloadEnumerator(nullptr), std::move(completed));
}

kx::Routine RevolverBulletProviderHolder::ReloadEnumerator(std::function<void()> completed) {
  // One reload at a time: a second would remember the first's switched-off interaction.
  RevolverBarrel* barrel = _barrel.Get();
  if (reloadingBullets_ || !barrel || barrel->Loading()) co_return;
  reloadingBullets_ = true;
  // This also switches the barrel off, so when its loading ends, its detectors stay off until
  // interaction is restored below.
  SetEnableInteraction(false);
  barrel->Reload(-1);
  kx::Ref<RevolverBarrel> b(barrel);
  // The wait also ends if the barrel is destroyed, which the captured reference shows as null.
  auto loaded = kx::WaitUntil{[b] { return !b || !b->Loading(); }};
  co_await loaded;
  reloadingBullets_ = false;
  SetEnableInteraction(RestoredInteraction());
  if (completed) completed();
}

void RevolverBulletProviderHolder::OnDisable() {
  MultiIntractableGunPart::OnDisable();
  dragging_ = false;
  // Deactivation stops the crane and reload routines: finish the crane's move, end the reload.
  if (barrelRoutine_) {
    StopCrane();
    SetNormalized(craneTarget_);
    // Repeats what CloseBarrel does on arrival. An interrupted opening instead ends fully out,
    // with the open state kept.
    if (craneTarget_ <= 0.0f) {
      SetIsInTransition(false);
      SetOpen(false);
    }
  }
  // The waiting routine will not get to its last steps, so the flag and interaction are restored
  // here; otherwise later reloads would be refused.
  if (reloadingBullets_) {
    reloadingBullets_ = false;
    SetEnableInteraction(RestoredInteraction());
  }
}
