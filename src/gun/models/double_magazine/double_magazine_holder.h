#pragma once
// Two magazines side by side, each on its own lane (path, drop and reload); the second one
// feeds the gun. A magazine that drops takes the other with it when the other is seated.
#include <functional>

#include "gun/bullet_provider.h"

class DoubleMagazineHolder : public MagazineHolder {
  KX_COMPONENT(DoubleMagazineHolder)
 public:
  kx::Event<> SecondMagazineLeaved;
  kx::Event<> SecondMagazineReturned;

  kx::Ref<kx::SceneObject> _secondTouchableGO;
  std::vector<kx::Ref<::Magazine>> _SecondMagazines;
  MagHolderPositions _SecondMagPosition;

  DoubleMagazineHolder();
  void VisitFields(kx::FieldVisitor& v) override;
  void Validate(kx::ValidationReport& report) override;
  void DumpState(nlohmann::json& state) const override;

  ::Magazine* SecondMagazine() const { return second_.Magazine(); }
  State SecondCurrentState() const { return second_.CurrentState(); }
  bool SecondAbleToDropMagazine() const { return second_.AbleToDropMagazine(); }
  bool Reloading2() const { return second_.IsReloading(); }
  kx::Vec3 SecondMoveDirectionProvider() const { return second_.MoveDirectionProvider(); }
  float SecondLeavePointNormalized() const { return second_.LeavePointNormalized(); }
  kx::SceneObject* SecondTouchableGO() const { return _secondTouchableGO.Get(); }
  LinearInteractionDetector* SecondLinearInteractionDetector() const { return second_.GetLinearInteractionDetector(); }
  // Seated: the lane is at rest at its seat.
  bool FirstSeated() const { return FirstLane().Seated(); }
  bool SecondSeated() const { return second_.Seated(); }

  // Runs the second magazine's reload to its end, then `completed`.
  void ReloadDouble(std::function<void()> completed);

  void LaneReleased(MagazineLane& lane) override;
  void LaneReturned(MagazineLane& lane) override;
  bool AnyLaneMoving() const override;
  bool AnyLaneOut() const override;

 protected:
  void Init() override;
  void UpdateBulletProvider() override;
  void OnDetectorInteractionStart(IIntractable* d) override;
  void OnDetectorInteractionEnd(IIntractable* d) override;
  void OnDisable() override;
  void DropMagazine() override;

 private:
  void DropSecond();

  MagazineLane second_;
};
