#pragma once
// A scripted opening of the material explorer for screenshots and scene tests: once the
// workshop has started, switch to build mode, wear the first material item that carries a
// material builder and show the explorer for it, optionally with a pattern, a tiling and an
// open colour tile.
#include "engine/scene/component.h"

namespace MaterialExplorer {

class OpenExplorerHook : public kx::Component {
  KX_COMPONENT_NAMED(OpenExplorerHook, "MaterialExplorer::OpenExplorerHook")
 public:
  int pattern = -1;      // -1 keeps the pattern
  float tiling = 0.0f;   // 0 keeps the tiling
  int openTile = -1;     // -1 opens none
  int colour = -1;       // swatch chosen in the open tile, -1 for none

  void VisitFields(kx::FieldVisitor& v) override;

 protected:
  void OnFrame() override;

 private:
  bool done_ = false;
};

}  // namespace MaterialExplorer
