#pragma once
// Where a gun's bullets come from: providers (fixed supplies and magazines), the holder part
// that exposes the current one, and the drag-out magazine holder with its reload sequence.
#include <functional>
#include <memory>
#include <vector>

#include "engine/core/event.h"
#include "engine/core/object.h"
#include "engine/routine/routine.h"
#include "interaction/intractable_gun_part.h"
#include "interaction/transform_delta.h"

namespace kx {
class AudioSource;
class Camera;
}  // namespace kx

class IBulletProvider {
 public:
  virtual ~IBulletProvider() = default;
  virtual int CurrentBullets() const = 0;
  virtual int MaxBullets() const = 0;
  virtual int MaxReloadableBullet() const = 0;
  virtual void Reload(int bulletsCount) = 0;
  virtual bool TakeBullet() = 0;
};

// A provider pointer that reads as null once its component is destroyed.
class BulletProviderRef {
 public:
  BulletProviderRef() = default;
  BulletProviderRef(IBulletProvider* p) { Reset(p); }
  void Reset(IBulletProvider* p = nullptr);
  IBulletProvider* Get() const;
  IBulletProvider* operator->() const { return Get(); }
  explicit operator bool() const { return Get() != nullptr; }

 private:
  IBulletProvider* ptr_ = nullptr;
  std::weak_ptr<kx::LifeToken> life_;
  bool tracked_ = false;
};

class BulletProvider : public kx::Component, public IBulletProvider {
 public:
  int _maxBullets = 30;
  int CurrentBullets() const final { return currentBullets_; }
  int MaxBullets() const final { return _maxBullets; }
  void Reload(int bulletsCount) override;
  bool TakeBullet() override;
  void VisitFields(kx::FieldVisitor& v) override { v("_maxBullets", _maxBullets); }
  void Validate(kx::ValidationReport& report) override;
  void DumpState(nlohmann::json& state) const override;

 protected:
  void SetCurrentBullets(int value) { currentBullets_ = value; }

 private:
  int currentBullets_ = 0;
};

class SimpleBulletProvider : public BulletProvider {
  KX_COMPONENT(SimpleBulletProvider)
 public:
  int _maxReloadableBullet = 30;
  bool _loadAtStart = true;
  int MaxReloadableBullet() const override { return _maxReloadableBullet; }
  void VisitFields(kx::FieldVisitor& v) override {
    BulletProvider::VisitFields(v);
    v("_maxReloadableBullet", _maxReloadableBullet);
    v("_loadAtStart", _loadAtStart);
  }

 protected:
  void OnFirstFrame() override {
    if (_loadAtStart) SetCurrentBullets(MaxBullets());
  }
};

class Magazine : public BulletProvider {
  KX_COMPONENT(Magazine)
 public:
  kx::Ref<kx::SceneObject> dummyBullet;
  int MaxReloadableBullet() const override { return _maxBullets; }
  bool TakeBullet() override;
  void Reload(int bulletsCount) override;
  virtual kx::SceneObject* DummyBullet() const { return dummyBullet.Get(); }
  void VisitFields(kx::FieldVisitor& v) override {
    BulletProvider::VisitFields(v);
    v("dummyBullet", dummyBullet);
  }

 protected:
  void OnEnable() override;
  void OnDisable() override { SetCurrentBullets(0); }
};

class BulletProviderHolder : public MultiIntractableGunPart {
 public:
  kx::Event<IBulletProvider*> ProvideChanged;
  IBulletProvider* BulletProvider();
  // The provider as last updated, without updating it.
  IBulletProvider* CurrentBulletProvider() const { return bulletProvider_.Get(); }

 protected:
  void SetBulletProvider(IBulletProvider* value);
  virtual void UpdateBulletProvider() = 0;

 private:
  BulletProviderRef bulletProvider_;
};

class SimpleBulletProviderHolder : public BulletProviderHolder {
  KX_COMPONENT(SimpleBulletProviderHolder)
 public:
  kx::Ref<::BulletProvider> _bulletProvider;
  void VisitFields(kx::FieldVisitor& v) override {
    MultiIntractableGunPart::VisitFields(v);
    v("_bulletProvider", _bulletProvider);
  }

 protected:
  void UpdateBulletProvider() override { SetBulletProvider(_bulletProvider.Get()); }
  void OnFrame() override { UpdateBulletProvider(); }
};

struct MagHolderPositions {
  kx::Ref<kx::SceneObject> magazineHandle, magHandleOriginalPoint, magHandleLeavePoint, magHandleMaximumPoint, magDestroyPoint;
  void VisitFields(kx::FieldVisitor& v) {
    v("magazineHandle", magazineHandle);
    v("magHandleOriginalPoint", magHandleOriginalPoint);
    v("magHandleLeavePoint", magHandleLeavePoint);
    v("magHandleMaximumPoint", magHandleMaximumPoint);
    v("magDestroyPoint", magDestroyPoint);
  }
};

class MagazineHolder;

// One magazine's seat, path and state machine: grabbed and dragged along its path, let go it
// springs back or, past its leave point, drops, flies off, comes back full and seats itself.
// A holder runs one lane per magazine.
class MagazineLane {
 public:
  enum class State { None = 0, Interaction = 1, Leaved = 2, AutoMoving = 3 };
  struct Setup {
    kx::Ref<kx::SceneObject> touchableGO, magazineHandle, seat, leave, end, destroy;
    const std::vector<kx::Ref<::Magazine>>* magazines = nullptr;
  };

  kx::Event<> Leaved;
  kx::Event<> Returned;

  explicit MagazineLane(MagazineHolder& holder) : holder_(holder) {}
  MagazineLane(const MagazineLane&) = delete;
  MagazineLane& operator=(const MagazineLane&) = delete;

  // Builds the path and the drag detector, registered with the holder under `detectorNumber`.
  void Init(const Setup& setup, int detectorNumber);
  const Setup& GetSetup() const { return setup_; }

  ::Magazine* Magazine() const;
  State CurrentState() const { return state_; }
  // At rest and home: the lane's state is None and its handle lies within 0.01 of its seat.
  bool Seated() const;
  bool AbleToDropMagazine() const;
  bool IsReloading() const { return reloading_; }
  float Normalized() const;
  float LeavePointNormalized() const;
  kx::Vec3 MoveDirectionProvider() const;
  kx::Quat GetMagHandleRotationForProgressPosition(const kx::Vec3& position) const;
  const SimpleTransformPath& Path() const { return path_; }
  LinearInteractionDetector* GetLinearInteractionDetector() const { return detector_; }

  void OnInteractionStart();
  // Drops when let go past the leave point, springs back otherwise.
  void OnInteractionEnd();
  void Drop();
  kx::Routine ReloadEnumerator();
  // Deactivation: a spring-back (true in `springingBack`) or a drop is finished at once.
  // False when the lane was at rest.
  bool FinishNow(bool& springingBack);

 private:
  void SetState(State value);
  void OnMove(kx::Vec3 move);
  void PlaceHandle(const kx::Vec3& position, const kx::Quat& rotation);
  void PlaceAtSeat();
  kx::Transform* HandleTransform() const;
  void ReturnTheMagazine();
  void OnDropped();

  MagazineHolder& holder_;
  Setup setup_;
  SimpleTransformPath path_;
  LinearInteractionDetector* detector_ = nullptr;
  State state_ = State::None;
  bool reloading_ = false;
};

class MagazineHolder : public BulletProviderHolder {
  KX_COMPONENT(MagazineHolder)
 public:
  using State = MagazineLane::State;
  static const char* StateName(State state);

  kx::Event<> MagazineLeaved;
  kx::Event<> MagazineReturned;

  kx::Ref<kx::SceneObject> touchableGO;
  kx::Ref<kx::SceneObject> magazineHandle;
  kx::Ref<kx::SceneObject> magHandleOriginalPoint, magHandleLeavePoint, magHandleMaximumPoint, magDestroyPoint;
  std::vector<kx::Ref<::Magazine>> magazines;
  float magHolderLeaveSpeed = 0.0f;
  float magHolderEngageSpeed = 5.0f;
  kx::Ref<kx::AudioSource> _magOutSound, _magInSound;

  MagazineHolder();
  void VisitFields(kx::FieldVisitor& v) override;
  void Validate(kx::ValidationReport& report) override;

  // Starts the reload sequence on a helper of this object; `completed` runs at its end.
  void Reload(std::function<void()> completed);
  // The magazine on the handle (or flying off and back), whether seated or not.
  ::Magazine* Magazine() const { return lane_.Magazine(); }
  // Home and at rest: only then is the magazine the holder's bullet provider.
  bool MagazineSeated() const { return lane_.CurrentState() == State::None; }
  State CurrentState() const { return lane_.CurrentState(); }
  bool AbleToDropMagazine() const { return lane_.AbleToDropMagazine(); }
  kx::Vec3 MoveDirectionProvider() const { return lane_.MoveDirectionProvider(); }
  kx::Quat GetMagHandleRotationForProgressPosition(const kx::Vec3& position) const {
    return lane_.GetMagHandleRotationForProgressPosition(position);
  }
  void PlayClipIfCan(kx::AudioSource* source);
  kx::SceneObject* TouchableGO() const { return touchableGO.Get(); }
  LinearInteractionDetector* GetLinearInteractionDetector() const { return lane_.GetLinearInteractionDetector(); }
  const SimpleTransformPath& Path() const { return lane_.Path(); }
  float LeavePointNormalized() const { return lane_.LeavePointNormalized(); }
  bool IsReloading() const { return lane_.IsReloading(); }
  // The handle's progress along the path: 0 seated, 1 at the end stop.
  float Normalized() const override { return lane_.Normalized(); }
  void DumpState(nlohmann::json& state) const override;

  // ---- Used by the lanes ----
  // Whether a lane is let go: the first lane's drop goes through DropMagazine.
  virtual void LaneReleased(MagazineLane& lane);
  // A lane changed state: the provider and the holder's transition follow at once.
  virtual void LaneStateChanged(MagazineLane& lane);
  // The lane left its seat and came back full (Leaved ... None).
  virtual void LaneReloaded(MagazineLane& lane) { (void)lane; }
  // A lane sprang back to its seat.
  virtual void LaneReturned(MagazineLane& lane);
  // What the gun allows this part now, and no magazine out (after a step that switched it off).
  virtual bool RestoredInteraction();
  // Whether any lane is away from rest, or dropped and not yet back.
  virtual bool AnyLaneMoving() const { return lane_.CurrentState() != State::None; }
  virtual bool AnyLaneOut() const { return lane_.CurrentState() == State::AutoMoving || lane_.CurrentState() == State::Leaved; }

 protected:
  void OnCreate() override { Init(); }
  void OnFrame() override { UpdateBulletProvider(); }
  void OnDisable() override;
  void UpdateBulletProvider() override;
  void OnDetectorInteractionStart(IIntractable* d) override;
  void OnDetectorInteractionEnd(IIntractable* d) override;
  virtual void Init();
  virtual void DropMagazine();
  virtual kx::Routine ReloadEnumerator();
  MagazineLane& FirstLane() { return lane_; }
  const MagazineLane& FirstLane() const { return lane_; }
  // Ends the deactivated lanes' steps and reports each to the gun.
  void FinishLaneNow(MagazineLane& lane, const std::function<void(bool springingBack)>& finished);

 private:
  MagazineLane lane_;
};
