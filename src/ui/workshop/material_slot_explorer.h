#pragma once
// The hook through which the build panel hands a material slot (a colour or pattern build on a
// part's material) to the material explorer. The explorer panel implements it and is set as
// the build panel's `materialExplorerPanel`; the build panel then shows it for the first
// material slot among the shown ones, and hides it when none is left.
#include "core/show_hidable.h"

class IPartBuild;

class IMaterialSlotExplorer {
 public:
  virtual ~IMaterialSlotExplorer() = default;
  // Whether the slot is a material slot this explorer edits.
  virtual bool IsMaterialSlot(const IPartBuild* slot) const = 0;
  // The slot to edit (null clears it).
  virtual void SetMaterialBuilder(IPartBuild* slot) = 0;
  // The explorer's own show/hide panel.
  virtual IShowHideable& ExplorerPanel() = 0;
};
