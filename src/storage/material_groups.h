#pragma once
// Authored colour palettes and pattern lists: swatch groups, the colour properties they paint
// and the pattern group of a material's pattern property. Read from content JSON.
#include <string>
#include <vector>

#include "storage/material_items.h"

namespace kx {
class World;
}

class ColorItem : public IColorItem {
 public:
  std::string _id, _name;
  kx::Color _color{0.0f, 0.0f, 0.0f, 1.0f};
  LockDetails _lockDetails;

  // _id, or "R:<r>G:<g>B:<b>" in invariant notation when it is empty.
  std::string Id() const override;
  bool Locked() const override { return _lockDetails.preLocked; }
  void SetLocked(bool) override {}
  std::string Name() const override { return _name; }
  LockDetails GetLockDetails() const override { return _lockDetails; }
  // Throws std::logic_error("Not Implemented").
  std::string Icon() const override;
  kx::Color color() const override { return _color; }
};

class TextureItem : public ITextureItem {
 public:
  std::string _id, _name;
  std::string _texture;
  LockDetails _lockDetails;

  std::string Id() const override { return _id.empty() ? _texture : _id; }
  bool Locked() const override { return _lockDetails.preLocked; }
  void SetLocked(bool) override {}
  std::string Name() const override { return _name; }
  LockDetails GetLockDetails() const override { return _lockDetails; }
  std::string Icon() const override;
  std::string Texture() const override { return _texture; }
};

struct ColorSwatchGroup {
  std::vector<ColorItem> _colors;
  std::vector<IColorItem*> Colors();
  // {"_colors": [{"_id", "_name", "_color": [r, g, b, a], "_lockDetails"}]}; problems are logged
  // and the entry keeps its defaults.
  static ColorSwatchGroup Load(kx::World& world, const std::string& relativePath);
};

// One colour property of a material with the colours offered for it.
struct PropertyAndColorGroup {
  std::string _propertyName;
  std::vector<ColorItem> __colors;
  std::vector<IColorItem*> colors();
};

struct ColorPropertyGroup {
  struct ColorProperty {
    std::string propertyName;
    std::string colorSwatches;  // content path of a ColorSwatchGroup
    ColorSwatchGroup swatches;
  };
  std::vector<ColorProperty> _colorProperties;
  // One group per property, in order, with its swatch group's colours.
  std::vector<PropertyAndColorGroup> Groups() const;
  // {"_colorProperties": [{"propertyName", "colorSwatches"}]}; each swatch group is loaded.
  static ColorPropertyGroup Load(kx::World& world, const std::string& relativePath);
};

struct PropertyAndTextureGroup {
  std::string _propertyName;
  std::vector<TextureItem> __textures;
  std::vector<ITextureItem*> textures();
};

struct PropertyAndTextureGroupScriptable {
  PropertyAndTextureGroup _propertyAndTextureGroup;
  // {"_propertyAndTextureGroup": {"_propertyName", "__textures": [{"_id", "_name", "_texture",
  // "_lockDetails"}]}}.
  static PropertyAndTextureGroupScriptable Load(kx::World& world, const std::string& relativePath);
};
