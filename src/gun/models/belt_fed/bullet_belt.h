#pragma once
// The belt-fed gun's bullet provider: a belt of visible rounds, and a matching chain of spent
// links that show one by one as rounds are fired. A fresh belt replaces both chains.
#include <vector>

#include "engine/core/object.h"
#include "gun/bullet_provider.h"
#include "ui/workshop/follower.h"

class Bullet;

// The root of a belt (or link chain) template; its first round carries the follower.
class M249BulletBeltContent : public kx::Component {
  KX_COMPONENT(M249BulletBeltContent)
 public:
  kx::Ref<::Follower> _firstBulletFollower;
  ::Follower* FirstBulletFollower() const { return _firstBulletFollower.Get(); }
  void VisitFields(kx::FieldVisitor& v) override { v("_firstBulletFollower", _firstBulletFollower); }
  void Validate(kx::ValidationReport& report) override;
};

class BulletBelt : public BulletProvider {
  KX_COMPONENT(BulletBelt)
 public:
  kx::Ref<kx::SceneObject> _contentTemplate;
  kx::Ref<kx::SceneObject> _linkTemplate;
  kx::Ref<kx::SceneObject> _firstBulletTarget;
  kx::Ref<kx::SceneObject> _firtsLinkTarget;
  kx::Ref<kx::SceneObject> _linkHolder;

  int MaxReloadableBullet() const override;
  // Only -1 (a fresh belt) is supported; any other count throws.
  void Reload(int bulletsCount) override;
  bool TakeBullet() override;

  M249BulletBeltContent* Content() const { return _content.Get(); }
  M249BulletBeltContent* LinkContent() const { return _linkContent.Get(); }
  const std::vector<kx::Ref<Bullet>>& Bullets() const { return _bullets; }
  const std::vector<kx::Ref<Bullet>>& Links() const { return _links; }

  void VisitFields(kx::FieldVisitor& v) override;
  void Validate(kx::ValidationReport& report) override;
  void DumpState(nlohmann::json& state) const override;

 protected:
  void OnEnable() override { Reload(-1); }

 private:
  M249BulletBeltContent* Make(kx::SceneObject* tmpl, kx::SceneObject* parent, kx::SceneObject* target);

  kx::Ref<M249BulletBeltContent> _content, _linkContent;
  std::vector<kx::Ref<Bullet>> _bullets;  // highest first
  std::vector<kx::Ref<Bullet>> _links;    // lowest first
};
