#pragma once
// Slots built in code on a small gun-like tree, with hooks that record their calls.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "builder/gun_builder.h"
#include "builder/item_unlock.h"
#include "builder/part_builder_kinds.h"
#include "engine/scene/scene_object.h"
#include "gun/gun.h"
#include "storage/storage_context.h"
#include "support/test_world.h"

namespace buildertest {

inline std::string IdOf(IBuildItem* item) { return item ? item->Id() : "-"; }

// A scene-object slot whose hooks write "selected(A,B)", "reverted(A,B)", "removed(B)".
class RecordingSlot : public GoTypePartBuilder {
 public:
  std::vector<std::string> calls;
  std::string Joined() const {
    std::string s;
    for (const auto& c : calls) s += (s.empty() ? "" : " ") + c;
    return s;
  }

 protected:
  void OnItemSelected(IBuildItem* p, IBuildItem* c) override {
    calls.push_back("selected(" + Short(p) + "," + Short(c) + ")");
    GoTypePartBuilder::OnItemSelected(p, c);
  }
  void OnItemReverted(IBuildItem* p, IBuildItem* c) override {
    calls.push_back("reverted(" + Short(p) + "," + Short(c) + ")");
    GoTypePartBuilder::OnItemReverted(p, c);
  }
  void OnRemovedSelection(IBuildItem* i) override {
    calls.push_back("removed(" + Short(i) + ")");
    GoTypePartBuilder::OnRemovedSelection(i);
  }

 private:
  static std::string Short(IBuildItem* i) {
    if (!i) return "-";
    std::string id = i->Id();
    return id.substr(id.rfind('/') + 1);
  }
};

// A gun that only carries its catalogue record and builder.
class TestGun : public Gun {
  KX_COMPONENT(TestGun)
 public:
  GunShootType GetGunShootType() const override { return GunShootType::Single; }
  ::SafetySwitch* SafetySwitch() const override { return nullptr; }
};

// Gun_T/Body/<slot>/<items>, in a world with a data folder.
struct Rig {
  kxtest::TempDir dir;
  kxtest::TestWorld tw{dir.path};
  kx::SceneObject* root = nullptr;
  kx::SceneObject* body = nullptr;

  Rig() {
    StorageContext::Of(*tw);
    root = tw->CreateObject("Gun_T");
    body = tw->CreateObject("Body", root);
  }

  // A slot named `slotName` with one item object per name; `active` lists the shown ones.
  template <class Slot = RecordingSlot>
  Slot* AddSlot(const std::string& slotName, const std::vector<std::string>& items, const std::vector<std::string>& active,
                kx::SceneObject* parent = nullptr) {
    kx::SceneObject* holder = tw->CreateObject(slotName, parent ? parent : body);
    auto* slot = holder->AddComponent<Slot>();
    slot->buildName = slotName;
    for (const auto& name : items) {
      kx::SceneObject* o = tw->CreateObject(name, holder);
      o->SetActive(std::find(active.begin(), active.end(), name) != active.end());
      slot->_buildItemGoTypes.emplace_back(o->AddComponent<BuildItemGoType>());
    }
    return slot;
  }
  BuildItemGoType* Item(ItemablePartBuilder* slot, const std::string& name) const {
    return slot->Owner().Find(name)->GetComponent<BuildItemGoType>();
  }
  bool Shown(ItemablePartBuilder* slot, const std::string& name) const { return slot->Owner().Find(name)->ActiveSelf(); }
};

// Scripted unlock answers: confirmation, then the video result.
struct ScriptedUnlock : IUnlockConfirmation, IRewardedVideoSource {
  bool confirm = true;
  RewardedVideoResult video = RewardedVideoResult::Watched;
  int confirms = 0, videos = 0, noAds = 0;
  // Held answers, released by the test (a video still playing).
  bool hold = false;
  std::function<void()> held;

  void Confirm(const IItem&, std::function<void(bool)> answer) override {
    ++confirms;
    answer(confirm);
  }
  void ShowRewardedVideo(std::function<void(RewardedVideoResult)> answer) override {
    ++videos;
    if (hold) held = [answer, this] { answer(video); };
    else answer(video);
  }
  void ShowNoAds() override { ++noAds; }
};

// Installs a scripted flow for the test's lifetime.
struct UnlockScope {
  std::unique_ptr<ScriptedUnlock> flow = std::make_unique<ScriptedUnlock>();
  explicit UnlockScope(bool withVideo = true) {
    ItemPurchaseHandler::SetConfirmation(flow.get());
    ItemPurchaseHandler::SetVideoSource(withVideo ? flow.get() : nullptr);
  }
  ~UnlockScope() {
    ItemPurchaseHandler::SetConfirmation(nullptr);
    ItemPurchaseHandler::SetVideoSource(nullptr);
  }
};

}  // namespace buildertest
