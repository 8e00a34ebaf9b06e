#pragma once
// One persistent instance per concrete type T, reachable through Instance(). The first one
// created wins; later copies destroy their whole scene object at the end of the frame. A
// destroyed instance reads as empty, and the next one created takes over.
#include "engine/core/event.h"
#include "engine/core/object.h"
#include "engine/scene/component.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/world.h"

template <class T>
class Singleton : public kx::Component {
 public:
  static T* Instance() { return instance_.Get(); }
  bool IsInitilized = false;

 protected:
  void OnCreate() override {
    T* current = instance_.Get();
    if (!current) {
      instance_.Reset(static_cast<T*>(this));
      Owner().MarkPersistent();
      sceneLoaded_ = GetWorld().SceneLoaded.Add(this, [this](kx::Scene* scene, kx::LoadSceneMode mode) {
        OnLevelFinishedLoading(scene, mode);
      });
      if (!IsInitilized) OnInit();
    } else if (current != this) {
      GetWorld().Destroy(&Owner());
    }
  }

  void OnDestroy() override {
    if (sceneLoaded_) GetWorld().SceneLoaded.Remove(sceneLoaded_);
    sceneLoaded_ = 0;
  }

  virtual void OnInit() { IsInitilized = true; }
  virtual void OnLevelFinishedLoading(kx::Scene* scene, kx::LoadSceneMode mode) {}

 private:
  static inline kx::Ref<T> instance_;
  kx::ListenerId sceneLoaded_ = 0;
};
