#pragma once
// The application shell's persistent manager: what the next scene should load.
#include <string>

#include "core/singleton.h"

class GameManager : public Singleton<GameManager> {
  KX_COMPONENT(GameManager)
 public:
  struct BuildLoadGunDetailsRecord {
    std::string gunId;  // catalogue id of the gun the workshop opens
  };
  // Lives for the process; written just before "Build" is loaded.
  static inline BuildLoadGunDetailsRecord BuildLoadGunDetails;
};
