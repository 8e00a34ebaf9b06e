// Interactable parts: interaction from several detectors, numbered providers, colliders, taps.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "interaction/intractable_gun_part.h"
#include "interaction_fixture.h"

using itest::ManualProvider;
using itest::Stage;

namespace {

// Checks parts that gather several detectors and hand them their providers. A gesture goes from a
// provider to a detector and from there to the part, which runs its hook and then raises its
// public event. This subclass writes its hooks into the same journal as the event handlers, which
// shows the order of both, while the numbered one records each provider change.
class TwoHandedPart : public SimpleIntractableGunPart {
  KX_COMPONENT(TwoHandedPart)
 public:
  // The hooks write through this pointer without a null check, so it must be set before any
  // interaction or transition.
  std::vector<std::string>* journal = nullptr;
  void Transit(bool v) { SetIsInTransition(v); }

 protected:
  void OnDetectorInteractionStart(IIntractable*) override { journal->push_back("hook-start"); }
  void OnDetectorInteractionEnd(IIntractable*) override { journal->push_back("hook-end"); }
  void OnTransitionStateChanged(bool v) override { journal->push_back(std::string("hook-transition:") + (v ? "1" : "0")); }
};

class NumberedPart : public MultiIntractableGunPart {
  KX_COMPONENT(NumberedPart)
 public:
  std::vector<std::pair<int, IInteractionProvider*>> changes;

 protected:
  void OnInteractionProviderChanged(int n, IInteractionProvider* p) override { changes.emplace_back(n, p); }
};

}  // namespace

// The hook runs for each detector, but InteractionStart is raised only when the first one starts
// and InteractionEnd only after the last one ends. Finger A lifts while B still holds, so the part
// stays in interaction.
TEST(Parts, InteractionSpansFromTheFirstDetectorToTheLast) {
  Stage s;
  ManualProvider fingerA, fingerB;
  std::vector<std::string> journal;
  kx::SceneObject* a = s.Touchable("A", {-2, 0, 0});
  kx::SceneObject* b = s.Touchable("B", {2, 0, 0});
  auto* part = s.tw->CreateObject("Part")->AddComponent<TwoHandedPart>();
  part->journal = &journal;
  part->AddInteractionDetector(std::make_unique<TapInteractionDetector>(a, &fingerA));
  part->AddInteractionDetector(std::make_unique<TapInteractionDetector>(b, &fingerB));
  part->SetEnableInteraction(true);
  part->InteractionStart.Add([&](IIntractable*) { journal.push_back("start"); });
  part->InteractionEnd.Add([&](IIntractable*) { journal.push_back("end"); });
  fingerA.DragStart.Raise(a);
  fingerB.DragStart.Raise(b);
  fingerA.DragEnd.Raise({0, 0});
  EXPECT_TRUE(part->IsInInteraction());
  fingerB.DragEnd.Raise({0, 0});
  EXPECT_EQ(journal, (std::vector<std::string>{"hook-start", "start", "hook-start", "hook-end", "hook-end", "end"}));
  journal.clear();
  part->TransitionStateChanged.Add([&](IIntractableGunPart*, bool v) { journal.push_back(std::string("transition:") + (v ? "1" : "0")); });
  part->Transit(true);
  // Setting the same state again runs neither the hook nor the event.
  part->Transit(true);
  part->Transit(false);
  EXPECT_EQ(journal, (std::vector<std::string>{"hook-transition:1", "transition:1", "hook-transition:0", "transition:0"}));
}

TEST(Parts, DisablingInteractionSwitchesCollidersSoTouchesFallThrough) {
  Stage s;
  ManualProvider p;
  kx::SceneObject* behind = s.Touchable("Behind", {0, 0, 1});
  kx::SceneObject* front = s.Touchable("Front", {0, 0, 0});
  auto* part = front->AddComponent<SimpleTapIntractableGunPart>();
  part->_interactableCollders.emplace_back(front->GetComponent<kx::BoxCollider2D>());
  part->SetEnableInteraction(true);
  auto& physics = s.tw->System<kx::Physics2D>();
  EXPECT_EQ(physics.ObjectAtPoint({0, 0}), front);
  // Switching the listed collider off, and not just the detector, is what lets the point query
  // find the object behind.
  part->SetEnableInteraction(false);
  EXPECT_EQ(physics.ObjectAtPoint({0, 0}), behind);
  EXPECT_FALSE(part->GetTapInteractionDetector()->EnableInteraction());
}

TEST(Parts, TapPartHearsTheProviderItGetsLater) {
  Stage s;
  ManualProvider p;
  kx::SceneObject* o = s.Touchable("Button", {0, 0, 0});
  auto* part = o->AddComponent<SimpleTapIntractableGunPart>();
  int taps = 0;
  part->Tapped.Add([&](SimpleTapIntractableGunPart* t) { taps += t == part; });
  part->SetEnableInteraction(true);
  // The part is enabled before it has a provider, so setting one has to connect the detector it
  // already owns.
  part->SetInteractionProvider(&p);
  p.DragStart.Raise(o);
  p.DragEnd.Raise({0, 0});
  EXPECT_EQ(taps, 1);
}

TEST(Parts, NumberedProvidersFollowThePrimaryUntilReleased) {
  Stage s;
  ManualProvider primary, other;
  kx::SceneObject* o = s.Touchable("Mag", {0, 0, 0});
  auto* part = s.tw->CreateObject("Holder")->AddComponent<NumberedPart>();
  part->SetInteractionProvider(&primary);
  auto* d0 = part->AddInteractionDetector(std::make_unique<TapInteractionDetector>(o, &primary));
  // Adding number 2 grows the list to two entries although nothing has number 1, and both take the
  // primary. Number n sits at index n - 1, so {&primary, &other} later gives d2 the second
  // provider; d0, added without a number, stays with the primary.
  auto* d2 = part->AddInteractionDetector(2, std::make_unique<TapInteractionDetector>(o, &primary));
  EXPECT_EQ(part->OtherInteractionProviders(), (std::vector<IInteractionProvider*>{&primary, &primary}));
  // While the primary is in force the others cannot be set apart from it, so it has to be turned
  // off first.
  EXPECT_THROW(part->SetOtherInteractionProviders({&other, &primary}), std::logic_error);
  part->SetUsePrimaryInteractionProvider(false);
  part->changes.clear();
  part->SetOtherInteractionProviders({&primary, &other});
  EXPECT_EQ(d2->InteractionProvider(), &other);
  EXPECT_EQ(d0->InteractionProvider(), &primary);
  EXPECT_EQ(part->changes, (std::vector<std::pair<int, IInteractionProvider*>>{{1, &primary}, {2, &other}}));
  ManualProvider next;
  part->SetInteractionProvider(&next);
  EXPECT_EQ(d0->InteractionProvider(), &next);
  EXPECT_EQ(d2->InteractionProvider(), &other) << "others stay while the primary is not in force";
  // Setting from a copy of its own list is safe.
  part->SetOtherInteractionProviders(part->OtherInteractionProviders());
  EXPECT_EQ(part->OtherInteractionProviders(), (std::vector<IInteractionProvider*>{&primary, &other}));
}

TEST(Parts, ALateNumberedDetectorAnswersToItsOwnProvider) {
  Stage s;
  ManualProvider primary, other;
  kx::SceneObject* o = s.Touchable("Mag", {0, 0, 0});
  auto* part = s.tw->CreateObject("Holder")->AddComponent<NumberedPart>();
  part->SetInteractionProvider(&primary);
  part->AddInteractionDetector(1, std::make_unique<TapInteractionDetector>(o, &primary));
  part->SetUsePrimaryInteractionProvider(false);
  part->SetOtherInteractionProviders({&other});
  // Added after the hand-off, built with the part's primary as its subclass would.
  auto* late = part->AddInteractionDetector(1, std::make_unique<TapInteractionDetector>(o, &primary));
  EXPECT_EQ(late->InteractionProvider(), &other);
  // The provider passed to a detector's constructor does not decide: on adding, the part replaces
  // it, by number for the late one and with the primary for one that has no number.
  auto* first = part->AddInteractionDetector(std::make_unique<TapInteractionDetector>(o, &other));
  EXPECT_EQ(first->InteractionProvider(), &primary);
}
