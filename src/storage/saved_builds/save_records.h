#pragma once
// The stored form of saved builds: plain records, as read from and written to the
// "save_object…" preference entries.
#include <string>
#include <vector>

namespace Database {

struct SpriteSaveFields {
  std::string spriteName;
  bool isPacked = false;     // one of several sprites in an atlas
  std::string texAtlasName;  // the atlas texture when packed, else empty
  bool operator==(const SpriteSaveFields&) const = default;
};

struct MaterialSaveFields {
  struct PropertyAndColor {
    std::string name;
    float r = 0, g = 0, b = 0, a = 0;
    bool operator==(const PropertyAndColor&) const = default;
  };
  struct PropertyAndTexture {
    std::string name;
    std::string textureName;  // empty for none
    float texScale = 0;
    bool operator==(const PropertyAndTexture&) const = default;
  };
  std::string materialName;
  std::vector<PropertyAndColor> propertyAndColors;
  std::vector<PropertyAndTexture> propertyAndTextures;
  bool operator==(const MaterialSaveFields&) const = default;
};

// One node of a stored tree.
struct SaveNodeJson {
  std::string name;
  bool isEnabled = true;
  std::vector<SaveNodeJson> childs;
  std::vector<SpriteSaveFields> spriteSaveParts;
  std::vector<MaterialSaveFields> materialSaveParts;
  bool operator==(const SaveNodeJson&) const = default;
};

}  // namespace Database
