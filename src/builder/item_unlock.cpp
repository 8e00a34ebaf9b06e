/*
 * Runs the two ways of unlocking an item by rewarded video: one counts videos towards a required
 * number, the other asks for confirmation and unlocks after a single video. Both check that a
 * video is available before starting, copy what they need of the item into a LockKey, and finish
 * in callbacks that may run long after the call has returned. The installed confirmation and video
 * source are shared by the whole program, so they must be set before either flow can get anywhere.
 */
#include "builder/item_unlock.h"

#include <algorithm>

#include "engine/core/log.h"
#include "engine/core/object.h"
#include "storage/global_handler.h"

namespace {

// What unlocking needs of an item, copied so the answers never reach a destroyed item.
class LockKey : public IItem {
 public:
  explicit LockKey(const IItem& item) : id_(item.Id()), name_(item.Name()), locked_(item.Locked()), details_(item.GetLockDetails()) {}
  std::string Id() const override { return id_; }
  bool Locked() const override { return locked_; }
  // Does nothing, so the copy keeps the lock state it was made with.
  void SetLocked(bool) override {}
  std::string Name() const override { return name_; }
  LockDetails GetLockDetails() const override { return details_; }
  std::string Icon() const override { return ""; }

 private:
  std::string id_, name_;
  bool locked_;
  LockDetails details_;
};

// An installed interface; one implemented by a world object is dropped once it is destroyed.
template <class T>
struct Installed {
  T* ptr = nullptr;
  bool tracked = false;
  std::weak_ptr<kx::LifeToken> life;
  void Reset(T* p) {
    ptr = p;
    // A cross-cast finds out whether the implementation is also a world object. Anything else is
    // untracked, so whoever installed it must uninstall it before destroying it.
    auto* o = dynamic_cast<kx::Object*>(p);
    tracked = o != nullptr;
    life = o ? o->Life() : std::weak_ptr<kx::LifeToken>{};
  }
  T* Get() const {
    if (!ptr || !tracked) return ptr;
    auto l = life.lock();
    // Both tests count: the token may be gone, or still held by someone while its object is
    // already marked dead.
    return l && l->alive ? ptr : nullptr;
  }
};

Installed<IUnlockConfirmation>& Confirmation() {
  // A function-local static is built on first use, so installing works whatever the order of
  // static initialization.
  static Installed<IUnlockConfirmation> installed;
  return installed;
}
Installed<IRewardedVideoSource>& Video() {
  static Installed<IRewardedVideoSource> installed;
  return installed;
}

void NoAds() {
  kx::Log::Warning("No Ads");
  if (IUnlockConfirmation* c = Confirmation().Get()) c->ShowNoAds();
}

}  // namespace

void ItemPurchaseHandler::SetConfirmation(IUnlockConfirmation* confirmation) { Confirmation().Reset(confirmation); }
void ItemPurchaseHandler::SetVideoSource(IRewardedVideoSource* source) { Video().Reset(source); }

void ItemPurchaseHandler::WatchVideoForItem(const IItem& authored, std::function<void(bool, int)> completed) {
  IRewardedVideoSource* source = Video().Get();
  if (!source || !source->IsAvailable()) {
    NoAds();
    return;
  }
  auto item = std::make_shared<LockKey>(authored);
  // Shared through a pointer because std::function may be copied; a flag held by value would be
  // separate in each copy.
  auto answered = std::make_shared<bool>(false);
  source->ShowRewardedVideo([item, completed, answered](RewardedVideoResult result) {
    if (*answered) return;
    *answered = true;
    if (result != RewardedVideoResult::Watched) return;
    bool unlocked = false;
    try {
      // The handler's result is inverted: false from it reaches the caller as unlocked = true.
      unlocked = !GlobalHandler::WatchedVideoToUnLockItem(*item);
    } catch (const GlobalHandler::InvalidOperation& e) {
      kx::Log::Error(e.what());
      return;
    }
    // Read after this video has been handled, so it is included. With 3 required and 1 watched, 2
    // remain; further videos cannot push the number below 0.
    int needed = std::max(0, item->GetLockDetails().unLockVideoCount - GlobalHandler::WatchedVideoCountForItem(*item));
    if (completed) completed(unlocked, needed);
  });
}

void ItemPurchaseHandler::BuyTheItemWithCoins(const IItem& authored, std::function<void(bool)> callback, bool, bool) {
  IUnlockConfirmation* confirmation = Confirmation().Get();
  if (!confirmation) {
    kx::Log::Error("Something Wrong: no unlock confirmation is installed");
    return;
  }
  // An item that no video may unlock is refused before the player is asked, never after the video.
  if (!authored.GetLockDetails().preLocked) {
    kx::Log::Error("Item \"" + authored.Id() + "\" is not locked by design");
    return;
  }
  IRewardedVideoSource* source = Video().Get();
  if (!source || !source->IsAvailable()) {
    NoAds();
    return;
  }
  auto item = std::make_shared<LockKey>(authored);
  confirmation->Confirm(authored, [item, callback](bool confirmed) {
    if (!confirmed) {
      if (callback) callback(false);
      return;
    }
    // Fetched again because the source may have been replaced or destroyed while the player was
    // deciding.
    IRewardedVideoSource* video = Video().Get();
    if (!video) {
      NoAds();
      return;
    }
    // One completion per video, whatever the source reports afterwards.
    auto answered = std::make_shared<bool>(false);
    video->ShowRewardedVideo([item, callback, answered](RewardedVideoResult result) {
      if (*answered) return;
      *answered = true;
      // Ends without the callback, unlike a failed video, which goes on to callback(false).
      if (result == RewardedVideoResult::NoAds) {
        NoAds();
        return;
      }
      bool unlocked = false;
      if (result == RewardedVideoResult::Watched) {
        try {
          unlocked = GlobalHandler::UnlockTheItemDirectly(*item);
        } catch (const GlobalHandler::InvalidOperation& e) {
          // The exception stops here and unlocked stays false, so the caller still gets
          // callback(false).
          kx::Log::Error(e.what());
        }
      }
      if (callback) callback(unlocked);
    });
  });
}
