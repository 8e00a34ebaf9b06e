#pragma once
// Whether an item is locked: its authored lock details, the unlock flags in the data files and
// the count of rewarded videos watched for it.
#include <stdexcept>
#include <string>
#include <vector>

#include "storage/items.h"
#include "storage/material_items.h"

namespace kx {
class SceneObject;
}

class GlobalHandler {
 public:
  // Raised for unlock operations the item's lock details do not allow.
  class InvalidOperation : public std::logic_error {
   public:
    using std::logic_error::logic_error;
  };

  // The identity of a part object: the names from below `root` down to the object joined with
  // "/" (root null: from below the scene root; an object without a parent keeps its name).
  // Measured from the gun's root, so a gun placed under another object keeps its ids.
  static std::string GetUniqueID(const kx::SceneObject& part, const kx::SceneObject* root = nullptr);
  // The identity of a sprite (a whole texture named `sprite`): the texture's text form,
  // name + " (Texture)", followed by the sprite's name; empty for no sprite.
  static std::string GetSpriteUniqueID(const std::string& sprite);

  // Free items (Locked() false) are never locked; others until "locked_<id>" holds "1".
  static bool IsItemLocked(const IItem& item);
  // Writes only when the state changes; false when the flag could not be written.
  static bool SetItemLocked(const IItem& item, bool locked);
  // Throws InvalidOperation unless the item is preLocked.
  static bool UnlockTheItemDirectly(const IItem& item);
  // Counts one watched video; true while more are needed. Throws InvalidOperation unless the
  // item is preLocked with a video unlock.
  static bool WatchedVideoToUnLockItem(const IItem& item);
  static int WatchedVideoCountForItem(const IItem& item);
  static bool SetGunRewardUnlocked(const std::string& id);

  // A colour or pattern unlocked for one gun: "locked_" + first id + "C" + second id.
  static bool IsCombineItemLocked(const IItem& first, const IItem& second);
  static bool SetCombineItemLocked(const IItem& first, const IItem& second, bool locked);

  static constexpr const char* kVideosSuffix = "_Videos";
};

// A texture (pattern) item paired with a gun: locked while both the pair and the texture's own
// lock say so.
class TextureItemDecorator : public ITextureItem {
 public:
  TextureItemDecorator(IItem* texture, IItem* gun) : texture_(texture), gun_(gun) {}
  std::string Id() const override { return texture_->Id(); }
  bool Locked() const override { return GlobalHandler::IsCombineItemLocked(*gun_, *texture_) && texture_->Locked(); }
  void SetLocked(bool locked) override { GlobalHandler::SetCombineItemLocked(*gun_, *texture_, locked); }
  std::string Name() const override { return texture_->Name(); }
  LockDetails GetLockDetails() const override { return texture_->GetLockDetails(); }
  // Not supported for paired items.
  std::string Icon() const override;
  std::string Texture() const override {
    auto* t = dynamic_cast<const ITextureItem*>(texture_);
    return t ? t->Texture() : "";
  }
  IItem* Item() const { return texture_; }

 private:
  IItem* texture_;
  IItem* gun_;
};

// A colour item paired with a gun: the pair's flag alone decides (the colour's own lock is not
// consulted, so a free colour reads locked until the pair is unlocked).
class ColorItemDecorator : public IColorItem {
 public:
  ColorItemDecorator(IItem* colour, IItem* gun) : colour_(colour), gun_(gun) {}
  std::string Id() const override { return colour_->Id(); }
  bool Locked() const override { return GlobalHandler::IsCombineItemLocked(*gun_, *colour_); }
  void SetLocked(bool locked) override { GlobalHandler::SetCombineItemLocked(*gun_, *colour_, locked); }
  std::string Name() const override { return colour_->Name(); }
  LockDetails GetLockDetails() const override { return colour_->GetLockDetails(); }
  std::string Icon() const override;
  kx::Color color() const override {
    auto* c = dynamic_cast<const IColorItem*>(colour_);
    return c ? c->color() : kx::Color(0.0f);
  }
  IItem* Item() const { return colour_; }

 private:
  IItem* colour_;
  IItem* gun_;
};

// One decorator per item, in order; empty when the gun is null.
std::vector<TextureItemDecorator> GetTextureItemWithProgressForGun(const std::vector<IItem*>& textureItems, IItem* gun);
std::vector<ColorItemDecorator> GetColorItemWithProgressForGun(const std::vector<IItem*>& colorItems, IItem* gun);
