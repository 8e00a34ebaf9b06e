#pragma once
// The persistent manager of an intermediate loading scene: unloading it removes its object.
#include "core/singleton.h"

class LoadingSceneManager : public Singleton<LoadingSceneManager> {
  KX_COMPONENT(LoadingSceneManager)
 public:
  static void UnloadLoadingScene();
};
