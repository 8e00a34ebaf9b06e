#include "gun/bullet_provider.h"

#include <algorithm>
#include <memory>

#include <nlohmann/json.hpp>

#include "core/frame_routine.h"
#include "engine/audio/audio.h"
#include "engine/camera/camera.h"
#include "engine/content/component_registry.h"
#include "engine/core/log.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/world.h"
#include "gun/gun.h"
#include "gun/gun_settings.h"

KX_REGISTER_COMPONENT(SimpleBulletProvider);
KX_REGISTER_COMPONENT(Magazine);
KX_REGISTER_COMPONENT(SimpleBulletProviderHolder);
KX_REGISTER_COMPONENT(MagazineHolder);

namespace m = kx::maths;

void BulletProviderRef::Reset(IBulletProvider* p) {
  ptr_ = p;
  tracked_ = false;
  life_.reset();
  if (auto* o = dynamic_cast<const kx::Object*>(p)) {
    life_ = o->Life();
    tracked_ = true;
  }
}

IBulletProvider* BulletProviderRef::Get() const {
  if (!ptr_) return nullptr;
  if (!tracked_) return ptr_;
  auto l = life_.lock();
  return l && l->alive ? ptr_ : nullptr;
}

// ---- Providers ----

void BulletProvider::Reload(int bulletsCount) {
  int n = bulletsCount == -1 ? MaxReloadableBullet() : std::clamp(bulletsCount, 0, std::max(0, MaxReloadableBullet()));
  currentBullets_ = std::clamp(currentBullets_ + n, 0, std::max(0, MaxBullets()));
}

bool BulletProvider::TakeBullet() {
  if (currentBullets_ <= 0) return false;
  if (!gunsettings::UnlimitedAmmo(GetWorld())) --currentBullets_;
  return true;
}

void BulletProvider::DumpState(nlohmann::json& state) const { state["currentBullets"] = CurrentBullets(); }

void BulletProvider::Validate(kx::ValidationReport& report) {
  if (_maxBullets < 0) report.Error("_maxBullets must not be negative");
}

bool Magazine::TakeBullet() {
  bool taken = BulletProvider::TakeBullet();
  if (CurrentBullets() == 0)
    if (kx::SceneObject* d = DummyBullet()) d->SetActive(false);
  return taken;
}

void Magazine::Reload(int bulletsCount) {
  BulletProvider::Reload(bulletsCount);
  if (CurrentBullets() > 0)
    if (kx::SceneObject* d = DummyBullet()) d->SetActive(true);
}

void Magazine::OnEnable() {
  SetCurrentBullets(_maxBullets);
  // A magazine emptied before it was swapped out comes back full, top round showing.
  if (CurrentBullets() > 0)
    if (kx::SceneObject* d = DummyBullet()) d->SetActive(true);
}

// ---- Holder ----

IBulletProvider* BulletProviderHolder::BulletProvider() {
  if (!bulletProvider_) UpdateBulletProvider();
  return bulletProvider_.Get();
}

void BulletProviderHolder::SetBulletProvider(IBulletProvider* value) {
  if (bulletProvider_.Get() == value) return;
  bulletProvider_.Reset(value);
  ProvideChanged.Raise(value);
}

// ---- Magazine holder ----

void MagazineHolder::VisitFields(kx::FieldVisitor& v) {
  MultiIntractableGunPart::VisitFields(v);
  v("touchableGO", touchableGO);
  v("magazineHandle", magazineHandle);
  v("magHandleOriginalPoint", magHandleOriginalPoint);
  v("magHandleLeavePoint", magHandleLeavePoint);
  v("magHandleMaximumPoint", magHandleMaximumPoint);
  v("magDestroyPoint", magDestroyPoint);
  v("magazines", magazines);
  v("magHolderLeaveSpeed", magHolderLeaveSpeed);
  v("magHolderEngageSpeed", magHolderEngageSpeed);
  v("_magOutSound", _magOutSound);
  v("_magInSound", _magInSound);
}

void MagazineHolder::Validate(kx::ValidationReport& report) {
  if (!touchableGO) report.Error("touchableGO is not set");
  if (!magazineHandle) report.Error("magazineHandle is not set");
  if (!magHandleOriginalPoint || !magHandleLeavePoint || !magHandleMaximumPoint) report.Error("the three path points must be set");
  if (!magDestroyPoint) report.Error("magDestroyPoint is not set");
  if (!(magHolderLeaveSpeed > 0.0f)) report.Error("magHolderLeaveSpeed must be positive");
  if (!(magHolderEngageSpeed > 0.0f)) report.Error("magHolderEngageSpeed must be positive");
  int active = 0;
  for (auto& mag : magazines) {
    ::Magazine* g = mag.Get();
    if (!g) {
      report.Error("magazines has an empty entry");
      continue;
    }
    if (g->Owner().ActiveSelf()) ++active;
    if (magazineHandle && g->Owner().Parent() != magazineHandle.Get()) report.Error("magazines must be direct children of magazineHandle");
  }
  if (active != 1) report.Error("exactly one magazine must be active");
  if (magHandleOriginalPoint && magHandleMaximumPoint) {
    kx::Vec3 d = magHandleMaximumPoint->GetTransform().Position() - magHandleOriginalPoint->GetTransform().Position();
    if (glm::length(kx::Vec2(d.x, d.y)) <= 0.00001f) report.Error("the magazine path must not run along z");
  }
  for (auto* p : {magHandleOriginalPoint.Get(), magHandleLeavePoint.Get(), magHandleMaximumPoint.Get()})
    if (p && magazineHandle && p->IsChildOf(magazineHandle.Get())) report.Error("path points must not move with magazineHandle");
}

MagazineHolder::MagazineHolder() : lane_(*this) {}

void MagazineHolder::Init() {
  MagazineLane::Setup setup;
  setup.touchableGO = touchableGO;
  setup.magazineHandle = magazineHandle;
  setup.seat = magHandleOriginalPoint;
  setup.leave = magHandleLeavePoint;
  setup.end = magHandleMaximumPoint;
  setup.destroy = magDestroyPoint;
  setup.magazines = &magazines;
  lane_.Init(setup, 0);
  lane_.Leaved.Add(this, [this] { MagazineLeaved.Raise(); });
}

// A magazine being pulled, dropped, refilled or slid home feeds nothing.
void MagazineHolder::UpdateBulletProvider() { SetBulletProvider(MagazineSeated() ? Magazine() : nullptr); }

void MagazineHolder::LaneStateChanged(MagazineLane&) {
  // Now, not next frame: a rack in this very frame must see the magazine leave or arrive.
  UpdateBulletProvider();
  SetIsInTransition(AnyLaneMoving());
}

void MagazineHolder::LaneReleased(MagazineLane& lane) {
  if (&lane == &lane_) DropMagazine();
  else lane.Drop();
}

void MagazineHolder::LaneReturned(MagazineLane& lane) {
  if (&lane == &lane_) MagazineReturned.Raise();
}

const char* MagazineHolder::StateName(State state) {
  switch (state) {
    case State::None: return "None";
    case State::Interaction: return "Interaction";
    case State::Leaved: return "Leaved";
    case State::AutoMoving: return "AutoMoving";
  }
  return "Unknown";
}

void MagazineHolder::DumpState(nlohmann::json& state) const {
  BulletProviderHolder::DumpState(state);
  state["magazineState"] = StateName(CurrentState());
  state["seated"] = MagazineSeated();
  state["reloading"] = IsReloading();
}

void MagazineHolder::PlayClipIfCan(kx::AudioSource* source) {
  if (source) {
    kx::Camera* cam = kx::Camera::Main(GetWorld());
    kx::Vec3 at = cam ? cam->GetTransform().Position() : GetTransform().Position();
    kx::AudioSource::PlayClipAtPoint(GetWorld(), source->Clip(), at, source->volume);
  } else if (GetWorld().IsDebug()) {
    kx::Log::Error("Sound Clip Missing");
  }
}

void MagazineHolder::OnDetectorInteractionStart(IIntractable* d) {
  MultiIntractableGunPart::OnDetectorInteractionStart(d);
  if (d == lane_.GetLinearInteractionDetector()) lane_.OnInteractionStart();
}

void MagazineHolder::OnDetectorInteractionEnd(IIntractable* d) {
  MultiIntractableGunPart::OnDetectorInteractionEnd(d);
  if (d == lane_.GetLinearInteractionDetector()) lane_.OnInteractionEnd();
}

// Interaction after a reload or spring-back: what the gun currently allows for this part, and
// nothing while a magazine of it is still out.
bool MagazineHolder::RestoredInteraction() {
  Gun* gun = GetGun();
  if (!gun) return !AnyLaneOut();
  return gun->Interaction() && !gun->IsDisabledPart(this) && !AnyLaneOut();
}

void MagazineHolder::DropMagazine() { lane_.Drop(); }

void MagazineHolder::FinishLaneNow(MagazineLane& lane, const std::function<void(bool)>& finished) {
  bool springingBack = false;
  if (lane.FinishNow(springingBack) && finished) finished(springingBack);
}

void MagazineHolder::OnDisable() {
  MultiIntractableGunPart::OnDisable();
  // Deactivation stops the spring-back, drop and reload routines. Finish the cycle at once
  // (magazine seated and full) rather than leave the gun in transition for good.
  FinishLaneNow(lane_, [this](bool springingBack) {
    SetEnableInteraction(RestoredInteraction());
    if (springingBack) MagazineReturned.Raise();
    else if (Gun* gun = GetGun()) gun->OnReloadEnd();
  });
}

void MagazineHolder::Reload(std::function<void()> completed) {
  FrameRoutine::Create(GetWorld(), &Owner(), true)->Routine(ReloadEnumerator(), std::move(completed));
}

kx::Routine MagazineHolder::ReloadEnumerator() { return lane_.ReloadEnumerator(); }

// ---- Magazine lane ----

void MagazineLane::Init(const Setup& setup, int detectorNumber) {
  setup_ = setup;
  path_ = SimpleTransformPath();
  path_.AddTransform(setup_.seat.Get());
  path_.AddTransform(setup_.leave.Get());
  path_.AddTransform(setup_.end.Get());
  auto detector = std::make_unique<LinearInteractionDetector>([this] { return MoveDirectionProvider(); }, setup_.touchableGO.Get(),
                                                              setup_.touchableGO.Get(), holder_.InteractionProvider());
  detector->SetEnableInteraction(holder_.EnableInteraction());
  detector->DetectLinearMove.Add(&holder_, [this](kx::Vec3 move) { OnMove(move); });
  detector_ = detector.get();
  holder_.AddInteractionDetector(detectorNumber, std::move(detector));
}

::Magazine* MagazineLane::Magazine() const {
  if (!setup_.magazines) return nullptr;
  for (const auto& mag : *setup_.magazines)
    if (::Magazine* g = mag.Get(); g && g->Owner().ActiveSelf()) return g;
  return nullptr;
}

kx::Transform* MagazineLane::HandleTransform() const {
  kx::SceneObject* h = setup_.magazineHandle.Get();
  return h ? &h->GetTransform() : nullptr;
}

bool MagazineLane::Seated() const {
  if (state_ != State::None) return false;
  kx::Transform* h = HandleTransform();
  if (!h || !setup_.seat) return false;
  kx::Vec3 d = h->Position() - setup_.seat->GetTransform().Position();
  return glm::dot(d, d) < 0.0001f;
}

void MagazineLane::SetState(State value) {
  state_ = value;
  holder_.LaneStateChanged(*this);
}

float MagazineLane::LeavePointNormalized() const {
  if (!setup_.seat || !setup_.leave) return 0.0f;
  float total = path_.TotalLength();
  if (!(total > 0.0f)) return 0.0f;
  return glm::length(setup_.leave->GetTransform().Position() - setup_.seat->GetTransform().Position()) / total;
}

float MagazineLane::Normalized() const {
  kx::Transform* h = HandleTransform();
  if (!h || path_.Count() == 0) return 0.0f;
  kx::Vec3 dir, corrected;
  float t;
  kx::Quat q;
  path_.Calculate(h->Position(), dir, t, q, corrected);
  return t;
}

bool MagazineLane::AbleToDropMagazine() const {
  if (!HandleTransform() || path_.Count() == 0) return false;
  return Normalized() > LeavePointNormalized();
}

kx::Vec3 MagazineLane::MoveDirectionProvider() const {
  kx::Transform* h = HandleTransform();
  if (!h || path_.Count() == 0) return kx::Vec3(0.0f);
  kx::Vec3 d = path_.GetDirection(h->Position());
  kx::Vec2 xy(d.x, d.y);
  float len = glm::length(xy);
  if (len <= 0.00001f) return kx::Vec3(0.0f);
  return kx::Vec3(xy / len, 0.0f);
}

kx::Quat MagazineLane::GetMagHandleRotationForProgressPosition(const kx::Vec3& position) const {
  kx::Vec3 dir, corrected;
  float t;
  kx::Quat q;
  path_.Calculate(position, dir, t, q, corrected);
  return q;
}

void MagazineLane::PlaceHandle(const kx::Vec3& position, const kx::Quat& rotation) {
  if (kx::Transform* h = HandleTransform()) {
    h->SetPosition(position);
    h->SetRotation(rotation);
  }
}

void MagazineLane::PlaceAtSeat() {
  if (!setup_.seat) return;
  const kx::Transform& seat = setup_.seat->GetTransform();
  PlaceHandle(seat.Position(), seat.Rotation());
}

void MagazineLane::OnInteractionStart() {
  // A magazine on its way out or back is not taken by a finger.
  if (state_ == State::AutoMoving || state_ == State::Leaved) return;
  SetState(State::Interaction);
  holder_.PlayClipIfCan(holder_._magOutSound.Get());
}

void MagazineLane::OnInteractionEnd() {
  if (state_ != State::Interaction || reloading_) return;
  if (AbleToDropMagazine()) holder_.LaneReleased(*this);
  else ReturnTheMagazine();
}

void MagazineLane::OnMove(kx::Vec3 move) {
  if (state_ != State::Interaction || reloading_) return;
  kx::Transform* h = HandleTransform();
  if (!h || !setup_.seat || !setup_.end) return;
  kx::Vec3 dir, p;
  float t;
  kx::Quat q;
  path_.Calculate(h->Position() + move, dir, t, q, p);
  if (t >= 0.999f) {
    const kx::Transform& end = setup_.end->GetTransform();
    PlaceHandle(end.Position(), end.Rotation());
  } else if (t <= 0.0f) {
    PlaceAtSeat();
  } else {
    PlaceHandle(p, q);
  }
}

void MagazineLane::ReturnTheMagazine() {
  if (reloading_) return;
  reloading_ = true;
  bool remembered = holder_.EnableInteraction();
  holder_.SetEnableInteraction(false);
  FrameRoutine* helper = FrameRoutine::Create(holder_.GetWorld(), &holder_.Owner(), true);
  helper->CallRoutineForEveryFrame(
      [this] {
        kx::Transform* h = HandleTransform();
        if (!h || !setup_.seat) return true;
        kx::Vec3 d = h->Position() - setup_.seat->GetTransform().Position();
        return glm::dot(d, d) < 0.01f;
      },
      [this] {
        kx::Transform* h = HandleTransform();
        if (!h) return;
        kx::Vec3 seat = setup_.seat->GetTransform().Position();
        kx::Vec3 d = MoveDirectionProvider();
        kx::Vec3 next = h->Position() - d * holder_.GetWorld().GetTime().DeltaTime() * 3.0f;
        if (m::Angle(d, next - seat) > 90.0f) next = seat;
        PlaceHandle(next, GetMagHandleRotationForProgressPosition(next));
      },
      [this, remembered] {
        // Seat the handle exactly; the stop test leaves it up to 0.1 short.
        PlaceAtSeat();
        reloading_ = false;
        SetState(State::None);
        holder_.LaneReturned(*this);
        holder_.SetEnableInteraction(remembered && holder_.RestoredInteraction());
      });
}

void MagazineLane::Drop() {
  if (state_ == State::AutoMoving || state_ == State::Leaved) return;
  SetState(State::AutoMoving);
  holder_.SetEnableInteraction(false);
  FrameRoutine* helper = FrameRoutine::Create(holder_.GetWorld(), &holder_.Owner(), true);
  helper->CallRoutineForEveryFrame(
      [this] {
        kx::Transform* h = HandleTransform();
        if (!h || !setup_.end) return true;
        kx::Vec3 d = h->Position() - setup_.end->GetTransform().Position();
        return glm::dot(d, d) < 0.00001f;
      },
      [this] {
        kx::Transform* h = HandleTransform();
        if (!h) return;
        kx::Vec3 end = setup_.end->GetTransform().Position();
        kx::Vec3 d = MoveDirectionProvider();
        kx::Vec3 next = h->Position() + d * holder_.GetWorld().GetTime().DeltaTime() * holder_.magHolderLeaveSpeed;
        if (m::Angle(-d, next - end) > 95.0f) next = end;
        PlaceHandle(next, GetMagHandleRotationForProgressPosition(next));
      },
      [this] { OnDropped(); });
}

void MagazineLane::OnDropped() {
  ::Magazine* mag = Magazine();
  if (!mag || !setup_.destroy) {
    kx::Log::Error("MagazineHolder: no active magazine to drop on " + holder_.Owner().Path());
    SetState(State::Leaved);
    Leaved.Raise();
    return;
  }
  kx::Ref<::Magazine> magRef(mag);
  mag->Owner().SetParent(nullptr, true);
  kx::Vec3 s = mag->GetTransform().Position();
  // A new helper: the one that just finished removes itself.
  FrameRoutine* helper = FrameRoutine::Create(holder_.GetWorld(), &holder_.Owner(), true);
  helper->MoveTowards(
      0.0f, 1.0f,
      [this, magRef, s](float n) {
        if (::Magazine* g = magRef.Get(); g && setup_.destroy)
          g->GetTransform().SetPosition(s + m::Clamp01(n) * (setup_.destroy->GetTransform().Position() - s));
        holder_.SetEnableInteraction(false);
      },
      [this] {
        SetState(State::Leaved);
        Leaved.Raise();
      },
      2.0f);
}

bool MagazineLane::FinishNow(bool& springingBack) {
  springingBack = state_ == State::Interaction && reloading_;
  bool out = state_ == State::AutoMoving || state_ == State::Leaved;
  if (!springingBack && !out) return false;
  PlaceAtSeat();
  if (out) {
    kx::SceneObject* handle = setup_.magazineHandle.Get();
    if (::Magazine* mag = Magazine(); mag && handle) {
      if (mag->Owner().Parent() != handle) mag->Owner().SetParent(handle, true);
      mag->GetTransform().SetPosition(handle->GetTransform().Position());
    }
    if (::Magazine* mag = Magazine()) mag->Reload(-1);
  }
  reloading_ = false;
  SetState(State::None);
  return true;
}

namespace {
struct EngageState {
  float t = 1.0f;
  kx::Vec3 e{0.0f};
};
}  // namespace

kx::Routine MagazineLane::ReloadEnumerator() {
  if (reloading_) co_return;
  reloading_ = true;
  if (::Magazine* mag = Magazine()) mag->Reload(-1);
  kx::Ref<::Magazine> magRef(Magazine());
  kx::Ref<MagazineHolder> holderRef(&holder_);
  if (magRef) {
    kx::Vec3 s = magRef->GetTransform().Position();
    FrameRoutine::FloatCallback place = [this, magRef, s](float n) {
      kx::Transform* h = HandleTransform();
      if (::Magazine* g = magRef.Get(); g && h) g->GetTransform().SetPosition(s + m::Clamp01(n) * (h->Position() - s));
    };
    kx::Routine flyBack = FrameRoutine::MoveTowardsEnumerator(0.0f, 1.0f, place, nullptr, 2.0f);
    co_await flyBack;
    if (::Magazine* g = magRef.Get(); g && setup_.magazineHandle) g->Owner().SetParent(setup_.magazineHandle.Get(), true);
  }
  auto state = std::make_shared<EngageState>();
  FrameRoutine::Create(holder_.GetWorld(), &holder_.Owner(), true)
      ->WaitUntil([state] { return state->t < 0.3f; }, [this, holderRef] {
        if (holderRef) holder_.PlayClipIfCan(holder_._magInSound.Get());
      });
  const kx::Time& time = co_await kx::FrameTime{};
  while (state->t > 0.001f) {
    kx::Transform* h = HandleTransform();
    if (!h) break;
    kx::Vec3 candidate = h->Position() - state->e * time.DeltaTime() * holder_.magHolderEngageSpeed;
    kx::Vec3 dir, corrected;
    kx::Quat q;
    float t;
    path_.Calculate(candidate, dir, t, q, corrected);
    state->e = dir;
    state->t = t;
    PlaceHandle(corrected, q);
    co_await kx::NextFrame{};
  }
  PlaceAtSeat();
  reloading_ = false;
  SetState(State::None);
  holder_.LaneReloaded(*this);
  holder_.SetEnableInteraction(holder_.RestoredInteraction());
}
