/*
 * Connects a component to its owner object and, through it, to the world: enabling is passed on to
 * the world, and routines go to the world's scheduler with this component as their owner. The
 * plain accessors need an owner to be set, while the state and routine calls also cope without
 * one.
 */
#include "engine/scene/component.h"

#include "engine/core/log.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/world.h"

namespace kx {

Component::~Component() { MarkDestroyed(); }

Transform& Component::GetTransform() const { return owner_->GetTransform(); }
World& Component::GetWorld() const { return owner_->GetWorld(); }
const std::string& Component::Name() const { return owner_->Name(); }

bool Component::IsActiveAndEnabled() const { return enabled_ && owner_ && owner_->ActiveInHierarchy() && !IsDestroyed(); }

void Component::SetEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  // The flag is stored even when the world is not told, as on a template.
  if (!owner_ || owner_->IsTemplate() || IsDestroyed()) return;
  if (enabled) owner_->GetWorld().EnableComponent(*this);
  else owner_->GetWorld().DisableComponent(*this);
}

RoutineHandle Component::StartRoutine(Routine routine) {
  // The enabled flag is not tested, so a disabled component on an active object may start
  // routines.
  if (IsDestroyed() || !owner_ || !owner_->ActiveInHierarchy()) {
    Log::Error(std::string("Routine not started: ") + TypeName() + " on '" + (owner_ ? owner_->Name() : "?") +
               "' is inactive or destroyed");
    return {};
  }
  return GetWorld().GetScheduler().Start(this, std::move(routine), owner_->Name() + "." + TypeName());
}

void Component::StopRoutine(const RoutineHandle& handle) {
  if (!owner_) return;
  auto task = handle.Task();
  // A handle to another component's routine is ignored.
  if (task && task->owner == this) GetWorld().GetScheduler().Stop(task);
}

void Component::StopAllRoutines() {
  if (owner_) GetWorld().GetScheduler().StopAll(this);
}

}  // namespace kx
