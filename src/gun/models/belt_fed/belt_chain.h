#pragma once
// Keeps a chain of links together without joints: the first link is placed by its follower,
// the next `_hangingLinks` swing under gravity at a fixed spacing from the previous one, and
// the rest stay where they were authored (stowed, e.g. folded in a box). Heights fall strictly
// along the chain, so sorting the links by height gives back the chain order.
#include <vector>

#include "engine/core/maths.h"
#include "engine/core/object.h"
#include "engine/scene/component.h"

class Bullet;
class Follower;

class BeltChain : public kx::Component {
  KX_COMPONENT(BeltChain)
 public:
  float _spacing = 0.13f;     // world units between neighbouring hanging links
  int _hangingLinks = 0;      // links (the first included) that swing; 0: every link
  float _gravity = 30.0f;     // world units per second squared
  float _damping = 0.9f;      // share of a link's velocity kept from one frame to the next
  float _minDrop = 0.002f;    // least height a link lies below the previous one

  // The chain's links in order (active or not), the first one carrying the follower.
  const std::vector<kx::Ref<Bullet>>& Links() const { return links_; }
  // Places every hanging link at once, as the chain would settle.
  void Settle(int frames = 60);
  // Whether the active links' heights fall strictly along the chain.
  bool HeightsStrictlyFalling() const;

  void VisitFields(kx::FieldVisitor& v) override;
  void Validate(kx::ValidationReport& report) override;

 protected:
  void OnCreate() override;
  void OnFrame() override;

 private:
  void Collect();
  void StepChain(float dt);
  int HangingCount() const;

  std::vector<kx::Ref<Bullet>> links_;
  std::vector<kx::Vec3> last_;
  bool collected_ = false;
};
