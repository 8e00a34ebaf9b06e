#pragma once
// Small motions of the range's scenery: a sprite kept at the view's horizontal centre (a sun
// that stays in sight), a steady spin (fans, turbines) and an animation started at a random
// point so flags do not wave in step.
#include <string>

#include "engine/core/object.h"
#include "engine/scene/component.h"

namespace kx {
class SpriteRenderer;
}

namespace range {

class LookAt : public kx::Component {
  KX_COMPONENT_NAMED(LookAt, "RangeLookAt")
 public:
  kx::Ref<kx::SpriteRenderer> sp;
  void VisitFields(kx::FieldVisitor& v) override { v("sp", sp); }

 protected:
  void OnLateFrame() override;
};

class AutoRotation : public kx::Component {
  KX_COMPONENT(AutoRotation)
 public:
  float _speed = 50.0f;  // degrees a second about the backward axis
  void VisitFields(kx::FieldVisitor& v) override { v("_speed", _speed); }

 protected:
  void OnFrame() override;
};

class RandomAnimTime : public kx::Component {
  KX_COMPONENT(RandomAnimTime)
 public:
  std::string _animName;
  void VisitFields(kx::FieldVisitor& v) override { v("_animName", _animName); }
  // The start time picked, in seconds into the clip.
  float StartedAt() const { return startedAt_; }

 protected:
  void OnFirstFrame() override;

 private:
  float startedAt_ = 0.0f;
};

}  // namespace range
