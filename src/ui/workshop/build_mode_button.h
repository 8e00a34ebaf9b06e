#pragma once
// A button that asks the workshop to enter build mode.
#include "engine/scene/component.h"

class BuildModeButton : public kx::Component {
  KX_COMPONENT(BuildModeButton)
 protected:
  void OnCreate() override;
};
