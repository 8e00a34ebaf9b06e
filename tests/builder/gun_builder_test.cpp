// The gun builder: initialisation order, save and revert of all slots, UI details, cycles
// and statistics that follow the build.
#include <gtest/gtest.h>

#include "builder/catalogue_checks.h"
#include "builder/gun_stats.h"
#include "builder/intractable_build_part_group.h"
#include "builder_fixture.h"
#include "core/state_save.h"
#include "engine/core/log.h"
#include "engine/prefs/preference_store.h"
#include "storage/resource_manager.h"

using buildertest::RecordingSlot;
using buildertest::Rig;
using buildertest::TestGun;

namespace {

// Records the order of Init calls across slots.
std::vector<std::string>* g_order = nullptr;
// Exercises GunBuilder on slots made in code, then part groups and catalogue id checks. The usual
// path is to add slots, list them on the builder and call Init; SelectItem then shows a preview,
// CommitSelection makes it part of the build, and Save or Revert settles the result. OrderedSlot
// writes its name to g_order before the normal Init runs, which reveals the order the builder
// chose. That pointer is null except inside the one test that sets it, so other slots record
// nothing.
class OrderedSlot : public RecordingSlot {
 public:
  void Init() override {
    if (g_order) g_order->push_back(buildName);
    RecordingSlot::Init();
  }
};

// A rig with a gun and builder on the root. The base statistics, accuracy 50 and magazine size 45,
// are the starting point of the sums in the statistics test. Slots still have to be listed, and
// Init is left to the test.
struct GunRig : Rig {
  TestGun* gun = nullptr;
  GunBuilder* builder = nullptr;
  GunRig() {
    gun = root->AddComponent<TestGun>();
    GunDetails details;
    details._id = "T";
    details._baseStats = {{StatsType::Accuracy, 50}, {StatsType::MagazineSize, 45}};
    gun->ReceiveGunDetails(details);
    builder = root->AddComponent<GunBuilder>();
    builder->SetGun(gun);
  }
  void List(std::initializer_list<PartBuild*> slots) {
    for (PartBuild* s : slots) builder->allPartBuilds.emplace_back(s);
  }
};

// Counts state-save notices while it lives.
struct Notices {
  int count = 0;
  kx::ListenerId id;
  Notices() {
    // Counts only notices without a list of objects; those aimed at particular objects are
    // ignored.
    id = StateSaveManager::StateChanged.Add([this](StateSaveManager::SceneObjects objects, StateSaveManager::Factories) {
      if (!objects) ++count;
    });
  }
  // The listener holds a pointer to this object, so it must be gone before the object is.
  ~Notices() { StateSaveManager::StateChanged.Remove(id); }
};

}  // namespace

TEST(GunBuilder, InitialisesDeepestSlotsFirstAndHandsThemTheGun) {
  GunRig g;
  std::vector<std::string> order;
  g_order = &order;
  auto* a = g.AddSlot<OrderedSlot>("A", {"A1"}, {"A1"});
  auto* b = g.AddSlot<OrderedSlot>("B", {"B1"}, {"B1"});
  auto* c = g.AddSlot<OrderedSlot>("C", {"C1"}, {"C1"});
  // Slot A is nested in B through this extra, although both are siblings in the object tree. Depth
  // follows the extras: B has depth 2, A and C depth 1.
  g.Item(b, "B1")->_extras.emplace_back(a);
  g.List({a, b, c});
  g.builder->Init();
  // The vector is local, so the global pointer is cleared before it can dangle.
  g_order = nullptr;
  // B goes first although A was listed first; A and C have equal depth and keep their listed
  // order.
  EXPECT_EQ(order, (std::vector<std::string>{"B", "A", "C"}));
  EXPECT_EQ(PartBuilderExtensions::GetDepth(b), 2);
  EXPECT_EQ(PartBuilderExtensions::GetDepth(a), 1);
  for (auto* s : {a, b, c}) EXPECT_EQ(s->Extra(), g.gun);
  EXPECT_TRUE(g.builder->Initialized());
  // The id is the gun's id "T" followed directly by the path below the gun, with no separator. The
  // catalogue test at the end depends on this.
  EXPECT_EQ(a->GetItem(0)->Id(), "TBody/A/A1");
}

TEST(GunBuilder, InitWithoutAGunThrows) {
  Rig r;
  auto* builder = r.root->AddComponent<GunBuilder>();
  try {
    builder->Init();
    // Reached only if Init did not throw.
    FAIL();
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "Assign the gun before Initialized");
  }
  EXPECT_FALSE(builder->Initialized());
}

TEST(GunBuilder, ACycleOfNestedSlotsIsCountedOnceAndLogged) {
  GunRig g;
  auto* a = g.AddSlot("A", {"A1"}, {"A1"});
  auto* b = g.AddSlot("B", {"B1"}, {"B1"});
  // A1 brings B and B1 brings A. Init has to finish all the same and log the cycle.
  g.Item(a, "A1")->_extras.emplace_back(b);
  g.Item(b, "B1")->_extras.emplace_back(a);
  g.List({a, b});
  kx::LogCapture log;
  EXPECT_TRUE(PartBuilderExtensions::HasCycle(a));
  g.builder->Init();
  EXPECT_TRUE(g.builder->Initialized());
  EXPECT_TRUE(log.Contains("cycle"));
}

TEST(GunBuilder, SaveOnACleanBuilderRaisesNoNotice) {
  GunRig g;
  auto* a = g.AddSlot("A", {"A1", "A2"}, {"A1"});
  g.List({a});
  g.builder->Init();
  Notices notices;
  // A preview does not make the slot dirty, so Save sends no notice, yet it still puts the
  // committed item A1 back on show.
  a->SelectItem(a->GetItem(1)->Id());  // a preview only
  g.builder->Save();
  EXPECT_EQ(notices.count, 0);
  EXPECT_TRUE(g.Shown(a, "A1"));
  EXPECT_FALSE(g.Shown(a, "A2"));
}

TEST(GunBuilder, SaveDropsPreviewsBeforeTheNotice) {
  GunRig g;
  auto* x = g.AddSlot("X", {"X1", "X2"}, {"X1"});
  auto* y = g.AddSlot("Y", {"Y1", "Y2"}, {"Y1"});
  g.List({x, y});
  g.builder->Init();
  // X gets a committed change, which makes the builder dirty and the notice due, while Y is left
  // with a mere preview.
  x->SelectItem(x->GetItem(1)->Id());
  x->CommitSelection();
  y->SelectItem(y->GetItem(1)->Id());
  // What the store would record at the notice.
  bool y1Shown = false, y2Shown = true, x2Shown = false;
  Notices notices;
  // Looks at the slots during the notice itself, since dropping the preview afterwards would be
  // too late for a store. The flags start opposite to the expected values, so a listener that is
  // never called fails the test too.
  kx::ListenerId id = StateSaveManager::StateChanged.Add([&](StateSaveManager::SceneObjects, StateSaveManager::Factories) {
    y1Shown = g.Shown(y, "Y1");
    y2Shown = g.Shown(y, "Y2");
    x2Shown = g.Shown(x, "X2");
  });
  g.builder->Save();
  StateSaveManager::StateChanged.Remove(id);
  EXPECT_EQ(notices.count, 1);
  EXPECT_TRUE(y1Shown);
  EXPECT_FALSE(y2Shown);
  EXPECT_TRUE(x2Shown);
  EXPECT_FALSE(g.builder->Dirty());
}

TEST(GunBuilder, SaveWithNobodyListeningIsLogged) {
  GunRig g;
  auto* x = g.AddSlot("X", {"X1", "X2"}, {"X1"});
  g.List({x});
  g.builder->Init();
  x->SelectItem(x->GetItem(1)->Id());
  // The committed change makes the builder dirty, so Save has a notice to raise, and in this test
  // nothing has subscribed to it.
  x->CommitSelection();
  kx::LogCapture log;
  g.builder->Save();
  EXPECT_TRUE(log.Contains("Something Wrong"));
}

TEST(GunBuilder, RevertTouchesOnlyDirtySlots) {
  GunRig g;
  auto* a = g.AddSlot("A", {"A1", "A2"}, {"A1"});
  auto* b = g.AddSlot("B", {"B1", "B2"}, {"B1"});
  g.List({a, b});
  g.builder->Init();
  a->SelectItem(a->GetItem(1)->Id());
  a->CommitSelection();
  // Forgets the calls made by the set-up, so that only those of Revert remain.
  a->calls.clear();
  g.builder->Revert();
  // Reverting a committed change arrives as a selection from A2 back to A1, not through the
  // reverted hook.
  EXPECT_EQ(a->Joined(), "selected(A2,A1)");
  EXPECT_TRUE(b->calls.empty());
  EXPECT_TRUE(g.Shown(a, "A1"));
  EXPECT_FALSE(g.builder->Dirty());
}

TEST(GunBuilder, UiDetailsAlwaysCarryTheDefaultButton) {
  GunRig g;
  auto* a = g.AddSlot("A", {"A1"}, {"A1"});
  auto* b = g.AddSlot("B", {"B1"}, {"B1"});
  g.List({a, b});
  // The manager has to exist before its instance is used two lines below.
  ResourceManager::Ensure(*g.tw);
  kx::SceneObject* defaultButton = g.tw->CreateObject("DefaultButton");
  ResourceManager::Instance()->_defaultPartBuildButton.Reset(defaultButton);
  GunBuilder::ButtonAndPartBuild entry;
  entry._partBuilder.Reset(a);
  entry._buttonTemplate.Reset(g.tw->CreateObject("OwnButton"));
  entry._targetTransform.Reset(g.body);
  g.builder->_buttonAndPartBuilders.push_back(entry);
  auto withEntry = g.builder->GetUIDetailsForPartBuilder(a);
  EXPECT_EQ(withEntry.PartBuilder(), a);
  EXPECT_EQ(withEntry.TargetTransform(), g.body);
  // The entry names a button of its own, but the default one is handed out, with or without an
  // entry.
  EXPECT_EQ(withEntry.ButtonTemplate(), defaultButton);
  auto without = g.builder->GetUIDetailsForPartBuilder(b);
  EXPECT_EQ(without.PartBuilder(), nullptr);
  EXPECT_EQ(without.TargetTransform(), nullptr);
  EXPECT_EQ(without.ButtonTemplate(), defaultButton);
}

TEST(GunBuilder, StatisticsFollowTheCommittedItemsAndPreviewShowsTheDifference) {
  GunRig g;
  auto* mags = g.AddSlot("Mags", {"Mag30", "Mag40"}, {"Mag30"});
  auto* optic = g.AddSlot("Optic", {"Iron", "Scope"}, {"Iron"});
  auto* reticle = g.AddSlot("Reticle", {"Dot", "Cross"}, {"Dot"});
  g.Item(mags, "Mag40")->_stats = {{StatsType::MagazineSize, 18}};
  g.Item(optic, "Scope")->_stats = {{StatsType::Accuracy, 10}, {StatsType::Range, 15}};
  g.Item(optic, "Scope")->_extras.emplace_back(reticle);
  g.Item(reticle, "Cross")->_stats = {{StatsType::Accuracy, 2}};
  g.List({mags, optic, reticle});
  g.builder->Init();
  auto value = [](const std::vector<Stat>& s, StatsType t) { return StatGroup(s)[t].value; };
  EXPECT_FLOAT_EQ(value(g.builder->CurrentStats(), StatsType::Accuracy), 50);

  mags->SelectItem(mags->GetItem(1)->Id());
  EXPECT_FLOAT_EQ(value(g.builder->CurrentStats(), StatsType::MagazineSize), 45) << "a preview is not the build yet";
  // The base of 45 plus the 18 of Mag40. Until the commit this sum appears only in the preview,
  // and the difference is the 18 alone.
  EXPECT_FLOAT_EQ(value(g.builder->PreviewedStats(), StatsType::MagazineSize), 63);
  EXPECT_FLOAT_EQ(value(g.builder->StatsDifference(), StatsType::MagazineSize), 18);
  mags->CommitSelection();
  EXPECT_FLOAT_EQ(value(g.builder->CurrentStats(), StatsType::MagazineSize), 63);
  EXPECT_FLOAT_EQ(value(g.builder->StatsDifference(), StatsType::MagazineSize), 0);

  // A nested slot counts only while its item is on the gun.
  reticle->SelectItem(reticle->GetItem(1)->Id());
  // Cross is committed while Iron is on the gun. The reticle slot belongs to Scope, so its 2
  // points do not count yet.
  reticle->CommitSelection();
  EXPECT_FLOAT_EQ(value(g.builder->CurrentStats(), StatsType::Accuracy), 50);
  optic->SelectItem(optic->GetItem(1)->Id());
  optic->CommitSelection();
  // The base 50, plus 10 from Scope, plus 2 from Cross, which counts now that its slot is on the
  // gun. Range has no base value, so Scope's 15 is the whole of it.
  EXPECT_FLOAT_EQ(value(g.builder->CurrentStats(), StatsType::Accuracy), 62);
  EXPECT_FLOAT_EQ(value(g.builder->CurrentStats(), StatsType::Range), 15);
}

TEST(GunBuilder, BuildItemObjectsListEveryAlternativeIncludingNestedSlots) {
  GunRig g;
  auto* optic = g.AddSlot("Optic", {"Iron", "Scope"}, {"Iron"});
  auto* reticle = g.AddSlot("Reticle", {"Dot", "Cross"}, {"Dot"}, &optic->Owner());
  g.Item(optic, "Scope")->_extras.emplace_back(reticle);
  // Only the optic slot is listed; the reticle is reached through the extra of Scope, even though
  // Scope is not shown.
  g.List({optic});
  auto objects = g.builder->BuildItemObjects();
  // Iron, Scope, Dot and Cross, shown or not.
  EXPECT_EQ(objects.size(), 4u);
  EXPECT_EQ(std::count(objects.begin(), objects.end(), g.root), 0);
}

namespace {
class MovingPart : public SimpleIntractableGunPart {
  KX_COMPONENT(MovingPart)
 public:
  // Lets the test start and stop a transition by hand.
  void Move(bool moving) { SetIsInTransition(moving); }
};
}  // namespace

TEST(BuildPartGroup, TheActivePartAnswersAndOthersAreIgnored) {
  kxtest::TestWorld tw;
  kx::SceneObject* root = tw->CreateObject("Handles");
  auto* group = root->AddComponent<IntractableBuildPartGroup>();
  kx::SceneObject* a = tw->CreateObject("A", root);
  kx::SceneObject* b = tw->CreateObject("B", root);
  auto* pa = a->AddComponent<MovingPart>();
  auto* pb = b->AddComponent<MovingPart>();
  // The order matters: when several parts are active, the first in this list answers for the
  // group.
  group->gunParts = {kx::Ref<IntractableGunPart>(pa), kx::Ref<IntractableGunPart>(pb)};
  a->SetActive(false);
  b->SetActive(false);
  tw.Step();
  // No active part: no transition, and the flag is only stored.
  EXPECT_EQ(group->ActivePart(), nullptr);
  EXPECT_FALSE(group->IsInTransition());
  // Remembers the part's flag instead of assuming a default, to show that setting the group's flag
  // leaves an inactive part alone.
  const bool before = pa->EnableInteraction();
  group->SetEnableInteraction(true);
  EXPECT_TRUE(group->EnableInteraction());
  EXPECT_EQ(pa->EnableInteraction(), before);

  b->SetActive(true);
  std::vector<bool> raised;
  group->TransitionStateChanged.Add([&](IIntractableGunPart* sender, bool v) {
    // The group passes the part's change on under its own name, so listeners do not need to know
    // which part moved.
    EXPECT_EQ(sender, group);
    raised.push_back(v);
  });
  pb->Move(true);
  EXPECT_TRUE(group->IsInTransition());
  EXPECT_TRUE(group->IsInInteraction()) << "interaction reads the active part's transition";
  kx::LogCapture log;
  a->SetActive(true);  // now A comes first and B's notice is foreign
  pb->Move(false);
  // Only the first change was passed on; the one from B was logged and dropped because A had
  // become the active part.
  EXPECT_EQ(raised, std::vector<bool>{true});
  EXPECT_TRUE(log.Contains("Something Wrong"));
}

TEST(CatalogueChecks, ItemIdsOfTwoGunsThatRunTogetherAreReported) {
  kxtest::TestWorld tw;
  auto gunWith = [&](const std::string& name, const std::string& holderName) {
    kx::SceneObject* root = tw->CreateObject(name);
    kx::SceneObject* holder = tw->CreateObject(holderName, root);
    auto* slot = holder->AddComponent<GoTypePartBuilder>();
    slot->_buildItemGoTypes.emplace_back(tw->CreateObject("X", holder)->AddComponent<BuildItemGoType>());
    root->AddComponent<GunBuilder>()->allPartBuilds.emplace_back(slot);
    return root;
  };
  // "Rifle" with "2Body/X" and "Rifle2" with "Body/X" both run together to "Rifle2Body/X". The
  // holder names are chosen to produce this clash.
  kx::SceneObject* rifle = gunWith("Gun_Rifle", "2Body");
  kx::SceneObject* rifle2 = gunWith("Gun_Rifle2", "Body");
  kx::SceneObject* carbine = gunWith("Gun_Carbine", "Body");
  auto found = ItemIdCollisions({{"Rifle", rifle}, {"Rifle2", rifle2}, {"Carbine", carbine}});
  ASSERT_EQ(found.size(), 1u);
  EXPECT_NE(found[0].find("Rifle2Body/X"), std::string::npos);
  // Both guns have the same path below the root, but their ids differ, so "Rifle2Body/X" and
  // "CarbineBody/X" stay apart.
  EXPECT_TRUE(ItemIdCollisions({{"Rifle2", rifle2}, {"Carbine", carbine}}).empty());
}
