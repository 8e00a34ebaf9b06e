#pragma once
// Keeps a top-anchored control clear of the banner advertisement: while a banner shows, the
// element stands `_inset` canvas units lower than authored; back when the banner goes.
#include "engine/content/fields.h"
#include "engine/core/maths.h"
#include "engine/scene/component.h"

class BannerInset : public kx::Component {
  KX_COMPONENT(BannerInset)
 public:
  float _inset = 90.0f;  // the banner strip's height

  void Apply();
  void VisitFields(kx::FieldVisitor& v) override { v("_inset", _inset); }

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  kx::Vec2 authored_{0.0f};  // taken the first time, before any shift
  bool known_ = false;
};
