// The frame loop against the loop that visits every component in every pass: two worlds run
// the same random script (components that enable, disable, activate, reparent, add and destroy
// one another and throw, in every pass) and must make the same steps in the same order.
#include <gtest/gtest.h>

#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "../../bench/support/reference_loop.h"
#include "support/test_world.h"

namespace {

// Compares two frame loops by running the same random script in two worlds and matching their
// journals after each frame. Each side owns a random source with the same seed, and actors draw
// from it inside their own callbacks. A step that is missing, extra or out of order therefore
// shows in the journal and also shifts the later draws, so the sides drift apart. Between frames
// each side drops dead references and tops up its population.
enum Kind { kAllSteps, kFrameOnly, kLateAndFixed, kNoSteps, kKindCount };

struct Side;
void AddActor(Side& side, kx::SceneObject* object, int kind);

// One world's half of the soak: its script's random source, its journal and what it made.
struct Side {
  explicit Side(std::uint32_t seed) : random(seed) {}
  // Between frames: forget what is gone, wake something up, keep a population.
  void BetweenFrames(kx::World& world) {
    std::erase_if(components, [](const auto& r) { return !r; });
    std::erase_if(objects, [](const auto& r) { return !r; });
    // The emptiness check matters because Draw takes a remainder by the list size, which must not
    // be zero.
    if (!components.empty()) components[static_cast<std::size_t>(Draw(static_cast<int>(components.size())))]->SetEnabled(true);
    if (!objects.empty()) objects[static_cast<std::size_t>(Draw(static_cast<int>(objects.size())))]->SetActive(true);
    // The script destroys components too; this floor of 16 keeps enough of them to act on.
    while (components.size() < 16) {
      objects.emplace_back(world.CreateObject("O"));
      AddActor(*this, objects.back().Get(), Draw(kKindCount));
    }
  }
  std::mt19937 random;
  kxtest::Journal journal;
  std::vector<kx::Ref<kx::Component>> components;
  std::vector<kx::Ref<kx::SceneObject>> objects;
  // Numbers actors in creation order, so matching actors have the same id in both journals.
  int nextId = 0;
  // Gives 0 to n - 1 and uses up one random number; n must be above 0.
  int Draw(int n) { return static_cast<int>(random() % static_cast<std::uint32_t>(n)); }
};


class Actor : public kx::Component {
  KX_COMPONENT(Actor)
 public:
  Actor(Side& side, int kind) : side_(side), kind_(kind), id_(std::to_string(side.nextId++)) {}

 protected:
  // These three callbacks write to the journal but make no draw and do not throw.
  void OnEnable() override { side_.journal.Add(id_ + ".enable"); }
  void OnDisable() override { side_.journal.Add(id_ + ".disable"); }
  void OnDestroy() override { side_.journal.Add(id_ + ".destroy"); }
  // Acts for all kinds, even kNoSteps, whose other steps go to the base class.
  void OnFirstFrame() override { Act("first"); }
  void OnFrame() override {
    if (kind_ == kAllSteps || kind_ == kFrameOnly) Act("frame");
    else Component::OnFrame();
  }
  void OnLateFrame() override {
    if (kind_ == kAllSteps || kind_ == kLateAndFixed) Act("late");
    else Component::OnLateFrame();
  }
  void OnFixedStep() override {
    if (kind_ == kAllSteps || kind_ == kLateAndFixed) Act("fixed");
    else Component::OnFixedStep();
  }

 private:
  template <class T>
  T* Pick(std::vector<kx::Ref<T>>& list) {
    // An empty list costs no draw. The result can also be null for an entry destroyed since the
    // last clean-up, so callers test it.
    return list.empty() ? nullptr : list[static_cast<std::size_t>(side_.Draw(static_cast<int>(list.size())))].Get();
  }

  void Act(const char* step) {
    // Recorded before anything can throw, so a step that fails still counts in the comparison.
    side_.journal.Add(id_ + "." + step);
    // Two calls in three end here. The rest draw 0 to 13, where the repeated case labels act as
    // weights: 5 in 14 try to add something, 1 in 14 throws.
    if (side_.Draw(3) != 0) return;
    kx::World& world = GetWorld();
    switch (side_.Draw(14)) {
      case 0:
      case 1:
      case 2:
        // A disabled component is enabled without a further draw. An enabled one is switched off
        // two times in three, otherwise set to enabled again.
        if (auto* c = Pick(side_.components)) c->SetEnabled(!c->Enabled() || side_.Draw(3) == 0);
        break;
      case 3:
        if (auto* o = Pick(side_.objects)) o->SetActive(!o->ActiveSelf() || side_.Draw(3) == 0);
        break;
      case 4:
        if (auto* c = Pick(side_.components)) world.Destroy(c, side_.Draw(2) ? 0.0f : 0.05f);
        break;
      case 5:
        if (auto* c = Pick(side_.components)) world.DestroyImmediate(c);
        break;
      case 6:
        if (auto* o = Pick(side_.objects)) {
          if (side_.Draw(2)) world.Destroy(o);
          else world.DestroyImmediate(o);
        }
        break;
      case 7:
      case 8:
      case 9:
      case 10:
      case 11:
        // The cap stops the population from growing without bound over 200 frames.
        if (side_.components.size() < 60) {
          kx::SceneObject* o = side_.Draw(2) ? Pick(side_.objects) : nullptr;
          if (!o) {
            // Reached when the draw asked for a new object or the picked one is gone; a null
            // parent puts it at the top level.
            o = world.CreateObject("O", Pick(side_.objects));
            side_.objects.emplace_back(o);
          }
          AddActor(side_, o, side_.Draw(kKindCount));
        }
        break;
      case 12: {
        kx::SceneObject* o = Pick(side_.objects);
        kx::SceneObject* parent = Pick(side_.objects);
        if (o && parent != o) o->SetParent(side_.Draw(2) ? parent : nullptr);
        break;
      }
      default:
        throw std::runtime_error("scripted");
    }
  }

  Side& side_;
  int kind_;
  std::string id_;
};

void AddActor(Side& side, kx::SceneObject* object, int kind) {
  side.components.emplace_back(object->AddComponent<Actor>(side, kind));
}

void Populate(Side& side, kx::World& world) {
  for (int i = 0; i < 12; ++i) {
    // Every fourth object starts a new root and the others hang under the one before, giving three
    // chains of four. With two actors each, a side starts with 24 components.
    kx::SceneObject* parent = i % 4 == 0 ? nullptr : side.objects.back().Get();
    kx::SceneObject* o = world.CreateObject("O" + std::to_string(i), parent);
    side.objects.emplace_back(o);
    AddActor(side, o, i % kKindCount);
    AddActor(side, o, (i + 1) % kKindCount);
  }
}

TEST(FrameLoopSoak, MakesTheSameStepsAsTheLoopThatVisitsEveryComponent) {
  kx::LogCapture log;  // the scripted exceptions
  for (std::uint32_t seed = 1; seed <= 8; ++seed) {
    Side a(seed), b(seed);  // outlive the worlds, whose teardown still logs
    kxtest::TestWorld lists, reference;
    Populate(a, *lists);
    Populate(b, *reference);
    kx::ReferenceFrameLoop referenceLoop(*reference);
    // Kept apart from the sides' own sources, so choosing a frame time does not disturb their
    // scripts.
    std::mt19937 frames(seed);
    const float deltas[] = {0.0f, 0.01f, 0.02f, 0.05f};
    for (int frame = 0; frame < 200; ++frame) {
      a.BetweenFrames(*lists);
      b.BetweenFrames(*reference);
      float dt = deltas[frames() % 4];
      lists.clock.Advance(dt);
      lists->Step(dt);
      reference.clock.Advance(dt);
      referenceLoop.Step(dt);
      // Stops at the first difference, since later frames would differ as a result of it. Clearing
      // the journals below keeps the message to one frame.
      ASSERT_EQ(a.journal.Joined(), b.journal.Joined()) << "seed " << seed << ", frame " << frame;
      a.journal.Clear();
      b.journal.Clear();
    }
  }
}

}  // namespace
