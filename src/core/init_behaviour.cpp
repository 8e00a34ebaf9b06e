/*
 * Starts other components one at a time and reports itself ready when the whole chain has
 * finished. Init() launches InitCor(), which awaits the earlier list, the subclass's
 * OnInitEnumerator() and the later list in turn. Only then does the callback from Init() set
 * initialized_, so a failure along the way leaves it false.
 */
#include "core/init_behaviour.h"

#include <stdexcept>

namespace {
// Keeps one slot per entry, so indexes match the source list; callers must expect nulls.
std::vector<IInitializable*> Convert(const std::vector<kx::Ref<kx::Component>>& list) {
  std::vector<IInitializable*> out;
  out.reserve(list.size());
  for (const auto& ref : list) {
    kx::Component* c = ref.Get();
    out.push_back(c ? dynamic_cast<IInitializable*>(c) : nullptr);
  }
  return out;
}

void RemoveInvalid(std::vector<kx::Ref<kx::Component>>& list, const char* name, kx::ValidationReport& report) {
  for (size_t i = 0; i < list.size();) {
    kx::Component* c = list[i].Get();
    // Empty references are kept here and fail later, when InitializeInOrder() reaches them.
    if (c && !dynamic_cast<IInitializable*>(c)) {
      report.Error(std::string("field '") + name + "[" + std::to_string(i) + "]': " + c->TypeName() +
                   " does not implement IInitializable and was removed");
      // i stays put because the next entry has moved into this slot: with [good, bad, bad], both
      // removals happen at index 1.
      list.erase(list.begin() + static_cast<long>(i));
    } else {
      ++i;
    }
  }
}
}  // namespace

void InitBehaviour::Init() {
  if (initialized_) return;
  StartRoutine(InitCor([this] { initialized_ = true; }));
}

std::vector<IInitializable*> InitBehaviour::EarlierInitializables() const { return Convert(earlierInitializables); }
std::vector<IInitializable*> InitBehaviour::LaterInitializables() const { return Convert(laterInitializables); }

void InitBehaviour::VisitFields(kx::FieldVisitor& v) {
  v("earlierInitializables", earlierInitializables);
  v("laterInitializables", laterInitializables);
}

void InitBehaviour::Validate(kx::ValidationReport& report) {
  RemoveInvalid(earlierInitializables, "earlierInitializables", report);
  RemoveInvalid(laterInitializables, "laterInitializables", report);
}

kx::Routine InitBehaviour::OnInitEnumerator() { co_return; }

// The list is taken by value, so the coroutine walks its own copy and later changes to the member
// cannot upset the loop.
kx::Routine InitBehaviour::InitializeInOrder(std::vector<kx::Ref<kx::Component>> entries, const char* listName) {
  // Entries are looked up at every use: one destroyed meanwhile fails the routine here.
  auto use = [listName](const kx::Ref<kx::Component>& ref) {
    auto* entry = ref ? dynamic_cast<IInitializable*>(ref.Get()) : nullptr;
    if (!entry) throw std::runtime_error(std::string("An entry of ") + listName + " is missing");
    return entry;
  };
  for (const auto& ref : entries) {
    use(ref)->Init();
    while (!use(ref)->Initialized()) co_await kx::NextFrame{};
  }
}

kx::Routine InitBehaviour::InitCor(std::function<void()> onFinished) {
  co_await InitializeInOrder(earlierInitializables, "earlierInitializables");
  co_await OnInitEnumerator();
  co_await InitializeInOrder(laterInitializables, "laterInitializables");
  onFinished();
}
