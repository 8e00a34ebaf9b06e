#include "builder/item_unlock.h"

#include "engine/core/log.h"
#include "storage/global_handler.h"

namespace {
// What unlocking needs of an item, copied so the answers never reach a destroyed item.
class LockKey : public IItem {
 public:
  explicit LockKey(const IItem& item) : id_(item.Id()), name_(item.Name()), locked_(item.Locked()), details_(item.GetLockDetails()) {}
  std::string Id() const override { return id_; }
  bool Locked() const override { return locked_; }
  void SetLocked(bool) override {}
  std::string Name() const override { return name_; }
  LockDetails GetLockDetails() const override { return details_; }
  std::string Icon() const override { return ""; }

 private:
  std::string id_, name_;
  bool locked_;
  LockDetails details_;
};

std::shared_ptr<IItemUnlockFlow>& Installed() {
  static std::shared_ptr<IItemUnlockFlow> flow;
  return flow;
}
}  // namespace

void ItemPurchaseHandler::SetFlow(std::shared_ptr<IItemUnlockFlow> flow) { Installed() = std::move(flow); }
IItemUnlockFlow* ItemPurchaseHandler::Flow() { return Installed().get(); }

void ItemPurchaseHandler::BuyTheItemWithCoins(const IItem& authored, std::function<void(bool)> callback, bool, bool) {
  std::shared_ptr<IItemUnlockFlow> flow = Installed();
  if (!flow) {
    kx::Log::Warning("No Ads");
    return;
  }
  std::weak_ptr<IItemUnlockFlow> weak = flow;
  auto item = std::make_shared<LockKey>(authored);
  flow->Confirm(authored, [weak, item, callback](bool confirmed) {
    auto flow = weak.lock();
    if (!flow) return;
    if (!confirmed) {
      if (callback) callback(false);
      return;
    }
    flow->ShowRewardedVideo([weak, item, callback](RewardedVideoResult result) {
      if (result == RewardedVideoResult::NoAds) {
        if (auto f = weak.lock()) f->ShowNoAds();
        return;
      }
      bool unlocked = false;
      if (result == RewardedVideoResult::Watched) {
        try {
          unlocked = GlobalHandler::UnlockTheItemDirectly(*item);
        } catch (const GlobalHandler::InvalidOperation& e) {
          kx::Log::Error(e.what());
        }
      }
      if (callback) callback(unlocked);
    });
  });
}
