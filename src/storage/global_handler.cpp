/*
 * Decides and changes whether items are locked, and builds the identities that storage keys are
 * made from. An item's authored lock is consulted first and the stored flag second, so a flag
 * matters only for items that start locked. Direct and video unlocks check the lock details, then
 * go through SetItemLocked. Colours and patterns paired with a gun use a flag of their own.
 */
#include "storage/global_handler.h"

#include <stdexcept>

#include "engine/scene/scene_object.h"
#include "storage/pref_manager.h"

std::string GlobalHandler::GetUniqueID(const kx::SceneObject& part, const kx::SceneObject* root) {
  if (&part == root || !part.Parent()) return part.Name();
  std::string path = part.Name();
  // Prepends each ancestor until it meets root or an object without a parent, neither of which is
  // included. With Gun as the root, a Barrel under Body gives "Body/Barrel".
  for (const kx::SceneObject* o = part.Parent(); o && o != root && o->Parent(); o = o->Parent()) path = o->Name() + "/" + path;
  return path;
}

std::string GlobalHandler::GetSpriteUniqueID(const std::string& sprite) {
  if (sprite.empty()) return "";
  return sprite + " (Texture)" + sprite;
}

bool GlobalHandler::IsItemLocked(const IItem& item) {
  if (!item.Locked()) return false;
  return PrefManager::IsLocked(item.Id());
}

bool GlobalHandler::SetItemLocked(const IItem& item, bool locked) {
  // A state that already matches counts as success without a write.
  if (IsItemLocked(item) == locked) return true;
  return PrefManager::SetLocked(item.Id(), locked);
}

bool GlobalHandler::UnlockTheItemDirectly(const IItem& item) {
  if (!item.GetLockDetails().preLocked) throw InvalidOperation("Item \"" + item.Id() + "\" is not locked by design");
  return SetItemLocked(item, false);
}

int GlobalHandler::WatchedVideoCountForItem(const IItem& item) { return PrefManager::GetInt(item.Id() + kVideosSuffix, 0); }

bool GlobalHandler::WatchedVideoToUnLockItem(const IItem& item) {
  LockDetails details = item.GetLockDetails();
  if (!details.preLocked || !details.hasVideoUnLock)
    throw InvalidOperation("Item \"" + item.Id() + "\" cannot be unlocked by videos");
  const int count = WatchedVideoCountForItem(item) + 1;
  PrefManager::SetInt(item.Id() + kVideosSuffix, count);
  // With three videos needed, the first two calls only raise the count and the third clears the
  // flag. The test is >=, so a count already past the target still unlocks.
  if (count >= details.unLockVideoCount) SetItemLocked(item, false);
  // Read back from the flag, not worked out from the count.
  return IsItemLocked(item);
}

bool GlobalHandler::SetGunRewardUnlocked(const std::string& id) { return PrefManager::SetLocked(id, false); }

bool GlobalHandler::IsCombineItemLocked(const IItem& first, const IItem& second) {
  // The order of the arguments is part of the key; the decorators pass the gun first, so other
  // callers must do the same.
  return PrefManager::IsLocked(first.Id() + "C" + second.Id());
}

bool GlobalHandler::SetCombineItemLocked(const IItem& first, const IItem& second, bool locked) {
  return PrefManager::SetLocked(first.Id() + "C" + second.Id(), locked);
}

std::string TextureItemDecorator::Icon() const { throw std::logic_error("Not Implemented"); }
std::string ColorItemDecorator::Icon() const { throw std::logic_error("Not Implemented"); }

std::vector<TextureItemDecorator> GetTextureItemWithProgressForGun(const std::vector<IItem*>& textureItems, IItem* gun) {
  std::vector<TextureItemDecorator> out;
  if (!gun) return out;
  // Null entries are skipped, so positions in the result can differ from the input. The decorators
  // keep plain pointers, and both the gun and the items must outlive them.
  for (IItem* t : textureItems)
    if (t) out.emplace_back(t, gun);
  return out;
}

std::vector<ColorItemDecorator> GetColorItemWithProgressForGun(const std::vector<IItem*>& colorItems, IItem* gun) {
  std::vector<ColorItemDecorator> out;
  if (!gun) return out;
  for (IItem* c : colorItems)
    if (c) out.emplace_back(c, gun);
  return out;
}
