#pragma once
// Behaviour attached to a scene object, with the lifecycle steps the frame loop drives.
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "engine/content/fields.h"
#include "engine/core/object.h"
#include "engine/routine/routine.h"
#include "engine/scene/step_list.h"

namespace kx {

class SceneObject;
class Transform;
class World;

class Component : public Object {
 public:
  ~Component() override;

  virtual const char* TypeName() const = 0;

  SceneObject& Owner() const { return *owner_; }
  Transform& GetTransform() const;
  World& GetWorld() const;
  const std::string& Name() const;

  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  bool IsActiveAndEnabled() const;
  bool IsMarkedForDestroy() const { return markedForDestroy_; }

  // The declared fields: one declaration serves loading, copying and dumping.
  virtual void VisitFields(FieldVisitor& visitor) {}
  // Authoring checks run by the content loader and validator.
  virtual void Validate(ValidationReport& report) {}
  // Runtime values for state dumps, written into the component's "state" object
  // (left out of the dump when nothing is written).
  virtual void DumpState(nlohmann::json& state) const {}

  // Routines owned by this component. Starting one on an inactive object is refused.
  RoutineHandle StartRoutine(Routine routine);
  void StopRoutine(const RoutineHandle& handle);
  void StopAllRoutines();

  template <class T>
  T* GetComponent() const;

 protected:
  Component() = default;

  // Lifecycle steps. The default fixed, every-frame and late steps do nothing and take the
  // component off that pass of the frame loop for good, so an override must not call them.
  virtual void OnCreate() {}
  virtual void OnEnable() {}
  virtual void OnDisable() {}
  virtual void OnFirstFrame() {}
  virtual void OnFrame() { emptySteps_ |= StepPassBit(StepPass::Frame); }
  virtual void OnLateFrame() { emptySteps_ |= StepPassBit(StepPass::LateFrame); }
  virtual void OnFixedStep() { emptySteps_ |= StepPassBit(StepPass::FixedStep); }
  virtual void OnApplicationPause(bool paused) {}
  virtual void OnDestroy() {}

 private:
  friend class SceneObject;
  friend class World;
  friend class ReferenceFrameLoop;  // the loop that visits every component, kept to compare against

  SceneObject* owner_ = nullptr;
  std::uint64_t creationOrder_ = 0;
  bool enabled_ = true;
  bool created_ = false;     // on-creation ran
  bool enabledCalled_ = false;  // when-enabled ran and when-disabled has not
  bool started_ = false;     // first-frame ran
  bool markedForDestroy_ = false;
  bool destroying_ = false;
  std::uint8_t emptySteps_ = 0;  // StepPassBit of each step found to be the empty default
  std::uint8_t listed_ = 0;      // StepPassBit of each pass list holding this component
  std::size_t liveIndex_ = static_cast<std::size_t>(-1);
};

}  // namespace kx

#define KX_COMPONENT_NAMED(Class, Name)                   \
 public:                                                   \
  static constexpr const char* kTypeName = Name;          \
  const char* TypeName() const override { return kTypeName; } \
                                                           \
 private:

#define KX_COMPONENT(Class) KX_COMPONENT_NAMED(Class, #Class)
