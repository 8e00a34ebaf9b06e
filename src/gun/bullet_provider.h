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

class MagazineHolder : public BulletProviderHolder {
  KX_COMPONENT(MagazineHolder)
 public:
  enum class State { None = 0, Interaction = 1, Leaved = 2, AutoMoving = 3 };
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

  void VisitFields(kx::FieldVisitor& v) override;
  void Validate(kx::ValidationReport& report) override;

  // Starts the reload sequence on a helper of this object; `completed` runs at its end.
  void Reload(std::function<void()> completed);
  // The magazine on the handle (or flying off and back), whether seated or not.
  ::Magazine* Magazine() const;
  // Home and at rest: only then is the magazine the holder's bullet provider.
  bool MagazineSeated() const { return currentState_ == State::None; }
  State CurrentState() const { return currentState_; }
  bool AbleToDropMagazine() const;
  kx::Vec3 MoveDirectionProvider() const;
  kx::Quat GetMagHandleRotationForProgressPosition(const kx::Vec3& position) const;
  void PlayClipIfCan(kx::AudioSource* source);
  kx::SceneObject* TouchableGO() const { return touchableGO.Get(); }
  LinearInteractionDetector* GetLinearInteractionDetector() const { return detector_; }
  const SimpleTransformPath& Path() const { return _path; }
  float LeavePointNormalized() const;
  bool IsReloading() const { return reloading_; }
  // The handle's progress along the path: 0 seated, 1 at the end stop.
  float Normalized() const override;
  void DumpState(nlohmann::json& state) const override;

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
  void SetCurrentState(State value);
  void ReturnTheMagazine();
  bool reloading_ = false;

 private:
  void OnMove(kx::Vec3 move);
  void PlaceHandle(const kx::Vec3& position, const kx::Quat& rotation);
  kx::Transform* HandleTransform() const;
  bool RestoredInteraction();
  void OnDropped();

  LinearInteractionDetector* detector_ = nullptr;
  SimpleTransformPath _path;
  State currentState_ = State::None;
};
