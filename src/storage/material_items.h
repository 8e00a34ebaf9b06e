#pragma once
// Colour and pattern items: what a colour swatch or a pattern texture offers a material.
#include <string>

#include "engine/core/maths.h"
#include "storage/items.h"

class IColorItem : public IItem {
 public:
  virtual kx::Color color() const = 0;
};

class ITextureItem : public IItem {
 public:
  // The texture's resource name; empty for none.
  virtual std::string Texture() const = 0;
};
