#pragma once
// The colour and pattern choices of a painted part: one colour build per colour property of
// the material, one texture build for its pattern property (with the pattern's tiling).
#include <string>
#include <vector>

#include "builder/part_build.h"
#include "engine/core/event.h"
#include "storage/material_items.h"

namespace kx {
class MeshRenderer;
}

class IColorBuild : public ISaveable, public IDirty, public ISaveAndRevertable {
 public:
  // Raised with the new index when the choice changes.
  virtual kx::Event<int>& OnSelectionChanged() = 0;
  virtual const std::string& propertyName() const = 0;
  virtual const std::vector<IColorItem*>& colors() const = 0;
  virtual kx::MeshRenderer* meshRenderer() const = 0;
  virtual int selected() const = 0;
  // Writes the chosen colour to the material; raises the event only when the index changes.
  virtual void SetSelected(int index) = 0;
  virtual void RefreshSelection() = 0;
};

class ITextureBuild : public ISaveable, public IDirty, public ISaveAndRevertable {
 public:
  virtual kx::Event<int>& SelectionChanged() = 0;
  virtual const std::string& PropertyName() const = 0;
  virtual kx::MeshRenderer* MeshRenderer() const = 0;
  virtual const std::vector<ITextureItem*>& Textures() const = 0;
  // -1: the texture the material had, which is no entry of the list.
  virtual int Selected() const = 0;
  virtual void SetSelected(int index) = 0;
  // The pattern's tiling ("_PatternTiling" x and y).
  virtual float TexScale() const = 0;
  virtual void SetTexScale(float scale) = 0;
  virtual void RefreshSelection() = 0;
};
