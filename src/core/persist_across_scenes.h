#pragma once
// Marks its scene object persistent across scene loads in its first frame.
#include "engine/scene/component.h"

class PersistAcrossScenes : public kx::Component {
  KX_COMPONENT(PersistAcrossScenes)

 protected:
  void OnFirstFrame() override;
};
