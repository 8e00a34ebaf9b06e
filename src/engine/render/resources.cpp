#include "engine/render/resources.h"

#include <filesystem>

#include "engine/content/content_names.h"
#include "engine/content/content_store.h"
#include "engine/core/files.h"
#include "engine/core/log.h"
#include "engine/render/renderers.h"
#include "engine/scene/world.h"

namespace kx {
namespace {

// Tried in this order, so a .png wins over a .jpg of the same name.
const char* const kImageExtensions[] = {".png", ".jpg", ".jpeg", ".tga", ".bmp"};

// Makes a new object on each call and returns null for a name that is not built in; GetMaterial
// does the caching.
std::shared_ptr<Material> BuiltInMaterial(const std::string& name) {
  auto m = std::make_shared<Material>(name);
  if (name == "default") return m;
  if (name == "unlit") {
    m->shader = ShaderKind::Unlit;
    return m;
  }
  if (name == "sprite") {
    m->shader = ShaderKind::Unlit;
    m->blend = BlendMode::Alpha;
    return m;
  }
  if (name == "additive") {
    m->shader = ShaderKind::Unlit;
    m->blend = BlendMode::Additive;
    return m;
  }
  return nullptr;
}

}  // namespace

Resources::Resources(World& world) : world_(world) {}

void Resources::WarnOnce(const std::string& message) {
  // The whole text is the key, so the same name failing with a different error is logged again.
  if (warned_.insert(message).second) Log::Warning(message);
}

bool Resources::MaterialExists(const std::string& name) const {
  // Has to come before the cache test, because a substitute sits in materials_ too and would count
  // as found.
  if (substitutedMaterials_.count(name)) return false;
  if (materials_.count(name) || BuiltInMaterial(name)) return true;
  return IsSafeContentName(name) && files::Exists(world_.Content().PathOf("materials/" + name + ".json"));
}

// Only looks for a file and does not decode it, so an unreadable image counts as existing until
// GetTexture has tried it. For a generated name not yet cached, the image is built in full and
// thrown away.
bool Resources::TextureExists(const std::string& name) const {
  if (substitutedTextures_.count(name)) return false;
  if (textures_.count(name)) return true;
  return !FindTextureFile(name).empty() || Generate(name) != nullptr;
}

std::shared_ptr<Material> Resources::GetMaterial(const std::string& name) {
  auto it = materials_.find(name);
  if (it != materials_.end()) return it->second;
  std::shared_ptr<Material> material;
  std::string relative = "materials/" + name + ".json";
  // The name is checked first, so a refused one never reaches PathOf or the disk.
  if (IsSafeContentName(name) && files::Exists(world_.Content().PathOf(relative))) {
    std::string error;
    auto json = world_.Content().ReadJson(relative, &error);
    material = std::make_shared<Material>(name);
    if (!json) {
      WarnOnce("Material \"" + name + "\" cannot be read (" + error + "); using the default material");
      // Only an unreadable file marks the name as substituted; errors in single fields below are
      // logged and the material still counts as real.
      substitutedMaterials_.insert(name);
    } else {
      std::vector<std::string> errors;
      material->ReadJson(*json, this, errors);
      for (const auto& e : errors) WarnOnce(e);
    }
  } else if ((material = BuiltInMaterial(name))) {
  } else {
    WarnOnce(IsSafeContentName(name) ? "Material \"" + name + "\" not found; using the default material"
                              : "Material name \"" + name + "\" is not allowed; using the default material");
    material = std::make_shared<Material>(name);
    substitutedMaterials_.insert(name);
  }
  // Substitutes are cached as well, so a file that appears later under this name is not picked up;
  // AddMaterial can still replace the entry.
  materials_[name] = material;
  return material;
}

std::string Resources::FindTextureFile(const std::string& name) const {
  if (!IsSafeContentName(name)) return "";
  for (const char* ext : kImageExtensions) {
    std::string path = world_.Content().PathOf("textures/" + name + ext);
    if (files::Exists(path)) return path;
  }
  return "";
}

std::shared_ptr<Texture> Resources::Generate(const std::string& name) const {
  Image img;
  bool linear = true, repeat = true;
  if (name == "white") img = textures::Solid(Color(1.0f));
  else if (name == "black") img = textures::Solid(Color(0, 0, 0, 1));
  else if (name == "checker") img = textures::Checker();
  else if (name.rfind("camo/", 0) == 0) {
    // Drops the five characters of the prefix: "camo/tiger" is parsed as "tiger".
    textures::CamoStyle style;
    if (!textures::ParseCamoStyle(name.substr(5), style)) return nullptr;
    img = textures::Camo(style, 256, 1);
    // These two styles are sampled without smoothing, which also turns their mipmaps off below.
    linear = style != textures::CamoStyle::Digital && style != textures::CamoStyle::Urban;
  } else if (name == "fx/soft_circle") {
    img = textures::SoftCircle(64, 0.0f);
    repeat = false;
  } else if (name == "fx/spark") {
    img = textures::SoftCircle(32, 0.5f);
    repeat = false;
  } else if (name == "fx/muzzle_flash") {
    img = textures::MuzzleFlash(128);
    repeat = false;
  } else if (name == "fx/smoke") {
    img = textures::SmokePuff(64);
    repeat = false;
  } else if (name == "grain/metal") img = textures::Grain(128, 5, 0.05f, false);
  else if (name == "grain/brushed") img = textures::Grain(128, 9, 0.07f, true);
  else if (name == "grain/polymer") img = textures::Grain(128, 13, 0.10f, false);
  else if (name == "grain/wood") img = textures::WoodGrain(256, 21);
  else if (name == "grain/knurl") img = textures::Knurl(64, 8);
  else return nullptr;
  auto t = std::make_shared<Texture>(name, std::move(img));
  t->filterLinear = linear;
  t->repeat = repeat;
  // Effect sprites are drawn at their size or larger: plain bilinear filtering is enough and
  // far cheaper per pixel on software rasterisers.
  t->mipmaps = linear && name.rfind("fx/", 0) != 0;
  return t;
}

std::shared_ptr<Texture> Resources::GetTexture(const std::string& name) {
  auto it = textures_.find(name);
  if (it != textures_.end()) return it->second;
  std::shared_ptr<Texture> texture;
  std::string path = FindTextureFile(name);
  if (!path.empty()) {
    std::string error;
    Image img = Image::Read(path, &error);
    // Leaves the texture null, so the white fallback below applies; a broken file named after a
    // generated texture therefore gives white and not the generated image.
    if (img.Empty()) WarnOnce("Texture \"" + name + "\" cannot be read (" + error + "); using white");
    else texture = std::make_shared<Texture>(name, std::move(img));
  } else {
    texture = Generate(name);
    if (!texture)
      WarnOnce(IsSafeContentName(name) ? "Texture \"" + name + "\" not found; using white" : "Texture name \"" + name + "\" is not allowed; using white");
  }
  if (!texture) {
    texture = std::make_shared<Texture>(name, textures::Solid(Color(1.0f)));
    substitutedTextures_.insert(name);
  }
  textures_[name] = texture;
  return texture;
}

std::shared_ptr<const Mesh> Resources::GetMesh(const MeshShape& shape) {
  std::string key = meshes::ShapeKey(shape);
  auto it = meshes_.find(key);
  if (it != meshes_.end()) return it->second;
  std::string error;
  auto mesh = meshes::Build(shape, &error);
  if (!error.empty()) WarnOnce("Mesh " + shape.primitive + ": " + error + "; drawing a unit box");
  // Stored even when Build reported an error, so a faulty shape is built once and not on each
  // request.
  meshes_[key] = mesh;
  return mesh;
}

void Resources::AddTexture(std::shared_ptr<Texture> texture) {
  if (!texture) return;
  substitutedTextures_.erase(texture->Name());
  // The move takes effect only inside the assignment, after the name has been read for the key.
  // Anyone holding the previous texture keeps it alive and goes on using it.
  textures_[texture->Name()] = std::move(texture);
}

void Resources::AddMaterial(std::shared_ptr<Material> material) {
  if (!material) return;
  // The name now has a real material, so MaterialExists must stop answering false for it.
  substitutedMaterials_.erase(material->Name());
  materials_[material->Name()] = std::move(material);
}

}  // namespace kx
