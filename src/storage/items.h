#pragma once
// Catalogue records: lock details, items and guns.
#include <string>
#include <vector>

#include "engine/content/fields.h"
#include "engine/core/object.h"
#include "engine/scene/scene_object.h"

struct LockDetails {
  bool preLocked = false;        // starts locked and must be unlocked once
  bool hasVideoUnLock = false;   // can be unlocked by watching rewarded videos
  int unLockVideoCount = 1;      // videos that unlock it
  bool gameRewardLock = false;   // unlocked by a daily reward

  void VisitFields(kx::FieldVisitor& v) {
    v("preLocked", preLocked);
    v("hasVideoUnLock", hasVideoUnLock);
    v("unLockVideoCount", unLockVideoCount);
    v("gameRewardLock", gameRewardLock);
  }
};

// A gun, build item, colour or texture.
class IItem {
 public:
  virtual ~IItem() = default;
  virtual std::string Id() const = 0;  // the identity used in every storage key
  virtual bool Locked() const = 0;
  virtual void SetLocked(bool locked) = 0;
  virtual std::string Name() const = 0;
  virtual LockDetails GetLockDetails() const = 0;
  virtual std::string Icon() const = 0;  // sprite resource name; empty for none
};

enum class StatsType { FireRate = 0, Damage = 1, MagazineSize = 2, Accuracy = 3, Durability = 4, Range = 5 };
inline bool IsStatsType(int value) { return value >= 0 && value <= 5; }
KX_ENUM_RANGE(StatsType, FireRate, Range);

// A statistic rating 0..100 of one quality of a gun (or, on a build item, a change to it).
struct Stat {
  static constexpr float DEF_MAX_VALUE = 100.0f;
  StatsType type = StatsType::FireRate;
  float value = 0.0f;

  void VisitFields(kx::FieldVisitor& v) {
    v("type", type);
    v("value", value);
  }
};
// The catalogue's name for a base statistic.
using CatalogueStat = Stat;

class IGunDetails : public IItem {
 public:
  // The template of the full, buildable gun; null when it could not be loaded.
  virtual kx::SceneObject* GunTemplate() const = 0;
  virtual float SelectionScale() const = 0;
  virtual kx::SceneObject* SelectionTemplate() const = 0;
  virtual std::vector<CatalogueStat> BaseStats() const = 0;
};

class GunDetails;

// Implemented by the gun component of a template, which receives its catalogue record.
class IGunDetailsReceiver {
 public:
  virtual ~IGunDetailsReceiver() = default;
  virtual void ReceiveGunDetails(const GunDetails& details) = 0;
};

// A catalogue record with value semantics.
class GunDetails : public IGunDetails {
 public:
  std::string _name;
  std::string _id;
  std::string gunTemplateName;        // content template, e.g. "guns/magazine_rifle"
  std::string selectionTemplateName;  // may be empty
  kx::Ref<kx::SceneObject> gunTemplate;
  kx::Ref<kx::SceneObject> selectionTemplate;
  float _selectionScale = 1.0f;
  std::string _icon;
  std::vector<CatalogueStat> _baseStats;
  LockDetails _lockDetails;

  std::string Id() const override { return _id.empty() ? "0" : _id; }
  // The authored lock; setting it does nothing.
  bool Locked() const override { return _lockDetails.preLocked; }
  void SetLocked(bool) override {}
  std::string Name() const override { return _name; }
  LockDetails GetLockDetails() const override { return _lockDetails; }
  std::string Icon() const override { return _icon; }
  kx::SceneObject* GunTemplate() const override { return gunTemplate.Get(); }
  float SelectionScale() const override { return _selectionScale > 0.0f ? _selectionScale : 1.0f; }
  kx::SceneObject* SelectionTemplate() const override {
    kx::SceneObject* s = selectionTemplate.Get();
    return s ? s : GunTemplate();
  }
  std::vector<CatalogueStat> BaseStats() const override { return _baseStats; }

  // The record's authored fields (not the resolved templates), so a gun can keep a copy.
  void VisitFields(kx::FieldVisitor& v) {
    v("_name", _name);
    v("_id", _id);
    v("GunTemplate", gunTemplateName);
    v("SelectionTemplate", selectionTemplateName);
    v("_selectionScale", _selectionScale);
    v("_icon", _icon);
    v("_baseStats", _baseStats);
    v("_lockDetails", _lockDetails);
  }

  bool Initialized() const { return initialized_; }
  // Once, when the template is set: hands a copy of this record to the template's gun.
  void Init();

 private:
  bool initialized_ = false;
};
