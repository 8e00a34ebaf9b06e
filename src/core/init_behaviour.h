#pragma once
// A component whose initialisation is an ordered procedure across frames: the earlier list,
// its own routine, the later list, then Initialized.
#include <functional>
#include <vector>

#include "core/interfaces.h"
#include "engine/content/fields.h"
#include "engine/scene/component.h"

class InitBehaviour : public kx::Component, public IInitializable {
 public:
  bool Initialized() const override { return initialized_; }
  void Init() override;

  // Each entry converted; an empty (destroyed) entry reads as null.
  std::vector<IInitializable*> EarlierInitializables() const;
  std::vector<IInitializable*> LaterInitializables() const;

  void VisitFields(kx::FieldVisitor& v) override;
  // Removes entries that do not implement IInitializable, reporting each.
  void Validate(kx::ValidationReport& report) override;

  std::vector<kx::Ref<kx::Component>> earlierInitializables;
  std::vector<kx::Ref<kx::Component>> laterInitializables;

 protected:
  // Own set-up over frames; the base routine ends at its first step.
  virtual kx::Routine OnInitEnumerator();

 private:
  kx::Routine InitCor(std::function<void()> onFinished);
  static kx::Routine InitializeInOrder(std::vector<kx::Ref<kx::Component>> entries, const char* listName);
  bool initialized_ = false;
};
