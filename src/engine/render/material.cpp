/*
 * Keeps a material's settings in ordered maps keyed by property name: colours, floats, vectors,
 * textures, and one Vec4 per texture slot that packs scale and offset. The setters write one entry
 * and raise the version counter; the getters return a fallback for a name that is not set.
 * ReadJson checks a JSON object piece by piece and sends the good entries through those same
 * setters, collecting messages for the rest. ToJson writes the maps back out under the keys
 * ReadJson accepts, with textures reduced to their names.
 */
#include "engine/render/material.h"

#include <algorithm>
#include <iterator>

#include "engine/render/resources.h"
#include "engine/render/texture.h"

namespace kx {
namespace {

const std::string kBaseColor = "_Color";

// Checks the element count before writing, so `out` needs room for maxCount floats. Elements past
// those supplied keep the caller's preset, which is how the callers below express defaults. A bad
// element can leave `out` partly written, so its contents count only when the result is true.
bool ReadFloats(const Json& j, float* out, int minCount, int maxCount) {
  if (!j.is_array() || static_cast<int>(j.size()) < minCount || static_cast<int>(j.size()) > maxCount) return false;
  for (std::size_t i = 0; i < j.size(); ++i) {
    auto f = FiniteFloat(j[i]);
    if (!f) return false;
    out[i] = *f;
  }
  return true;
}

}  // namespace

// The strings must stay the same as the ones ReadJson compares against, because ToJson saves the
// blend mode through this function.
const char* BlendModeName(BlendMode mode) {
  switch (mode) {
    case BlendMode::Opaque: return "opaque";
    case BlendMode::Alpha: return "alpha";
    case BlendMode::Additive: return "additive";
  }
  // Reached when `mode` holds a value outside the enumerators, for instance after a cast from an
  // integer.
  return "opaque";
}

// White is the neutral factor for a multiplied base colour. Writing the map directly, not through
// SetColor, leaves the version at its starting value of 1.
Material::Material(std::string name) : name_(std::move(name)) { colors_[kBaseColor] = Color(1.0f); }

// A scale or offset alone is enough to make this true, even when no texture is set under that
// name.
bool Material::HasProperty(const std::string& name) const {
  return colors_.count(name) || floats_.count(name) || vectors_.count(name) || textures_.count(name) || textureST_.count(name);
}

void Material::SetColor(const std::string& name, const Color& value) {
  colors_[name] = value;
  ++version_;
}

Color Material::GetColor(const std::string& name) const {
  // find() is used because operator[] would insert a missing name, which a const method cannot do
  // and which would make HasProperty report it.
  auto it = colors_.find(name);
  return it == colors_.end() ? Color(0.0f) : it->second;
}

void Material::SetFloat(const std::string& name, float value) {
  floats_[name] = value;
  ++version_;
}

float Material::GetFloat(const std::string& name, float fallback) const {
  auto it = floats_.find(name);
  return it == floats_.end() ? fallback : it->second;
}

void Material::SetVector(const std::string& name, const Vec4& value) {
  vectors_[name] = value;
  ++version_;
}

Vec4 Material::GetVector(const std::string& name) const {
  auto it = vectors_.find(name);
  return it == vectors_.end() ? Vec4(0.0f) : it->second;
}

void Material::SetTexture(const std::string& name, std::shared_ptr<Texture> texture) {
  // Null entries are kept out of the map, and ToJson relies on that when it calls Name() on each
  // one. Clearing leaves the slot's scale and offset in textureST_, so a texture set later picks
  // them up again.
  if (texture)
    textures_[name] = std::move(texture);
  else
    textures_.erase(name);
  ++version_;
}

// The pointer is borrowed: it stays valid while this material or another holder keeps the texture
// alive. Use GetTextureShared to hold on to it for longer.
Texture* Material::GetTexture(const std::string& name) const {
  auto it = textures_.find(name);
  return it == textures_.end() ? nullptr : it->second.get();
}

std::shared_ptr<Texture> Material::GetTextureShared(const std::string& name) const {
  auto it = textures_.find(name);
  return it == textures_.end() ? nullptr : it->second;
}

void Material::SetTextureScale(const std::string& name, const Vec2& scale) {
  // Inserts scale (1, 1) and offset (0, 0) if the slot is new, otherwise leaves the entry as it
  // is. Setting scale (2, 2) after offset (0.5, 0) therefore gives (2, 2, 0.5, 0).
  auto it = textureST_.try_emplace(name, Vec4(1, 1, 0, 0)).first;
  it->second.x = scale.x;
  it->second.y = scale.y;
  ++version_;
}

Vec2 Material::GetTextureScale(const std::string& name) const {
  auto it = textureST_.find(name);
  return it == textureST_.end() ? Vec2(1.0f) : Vec2(it->second.x, it->second.y);
}

void Material::SetTextureOffset(const std::string& name, const Vec2& offset) {
  // A slot that gets its offset first must still read as scale 1, not 0, hence the same starting
  // value as in SetTextureScale.
  auto it = textureST_.try_emplace(name, Vec4(1, 1, 0, 0)).first;
  it->second.z = offset.x;
  it->second.w = offset.y;
  ++version_;
}

Vec2 Material::GetTextureOffset(const std::string& name) const {
  auto it = textureST_.find(name);
  return it == textureST_.end() ? Vec2(0.0f) : Vec2(it->second.z, it->second.w);
}

// Works as an overlay: fields absent from `json` and entries that fail their check leave the
// current value alone, and reading goes on after an error. `errors` is appended to, not cleared.
void Material::ReadJson(const Json& json, Resources* resources, std::vector<std::string>& errors) {
  if (!json.is_object()) {
    errors.push_back("material \"" + name_ + "\": expected an object");
    return;
  }
  auto where = [&](const std::string& key) { return "material \"" + name_ + "\": " + key; };
  // A key handled below must also be listed here, or it would be reported as unknown although it
  // is read.
  static const char* const kKeys[] = {"shader", "blend", "doubleSided", "renderQueue", "colors",
                                      "floats", "vectors", "textures", "textureScales", "textureOffsets"};
  for (auto it = json.begin(); it != json.end(); ++it)
    if (std::find(std::begin(kKeys), std::end(kKeys), it.key()) == std::end(kKeys)) errors.push_back(where("unknown field '" + it.key() + "'"));
  if (json.contains("shader")) {
    const Json& s = json["shader"];
    // A value that is not a string equals none of these names, so it reaches the error branch,
    // where dump() can print any kind of JSON value.
    if (s == "lit") shader = ShaderKind::Lit;
    else if (s == "unlit") shader = ShaderKind::Unlit;
    else errors.push_back(where("unknown shader ") + s.dump());
  }
  if (json.contains("blend")) {
    const Json& s = json["blend"];
    if (s == "opaque") blend = BlendMode::Opaque;
    else if (s == "alpha") blend = BlendMode::Alpha;
    else if (s == "additive") blend = BlendMode::Additive;
    else errors.push_back(where("unknown blend ") + s.dump());
  }
  if (json.contains("doubleSided")) {
    if (json["doubleSided"].is_boolean()) doubleSided = json["doubleSided"].get<bool>();
    else errors.push_back(where("doubleSided must be true or false"));
  }
  if (json.contains("renderQueue")) {
    if (json["renderQueue"].is_number_integer()) renderQueue = json["renderQueue"].get<int>();
    else errors.push_back(where("renderQueue must be an integer"));
  }
  // Returns null both for a missing section and for one of the wrong type, but reports just the
  // second. The pointer refers into `json`.
  auto section = [&](const char* key) -> const Json* {
    if (!json.contains(key)) return nullptr;
    if (!json[key].is_object()) {
      errors.push_back(where(key) + " must be an object");
      return nullptr;
    }
    return &json[key];
  };
  if (const Json* colors = section("colors"))
    for (auto& [k, v] : colors->items()) {
      // Alpha is preset to 1, so [1, 0, 0] becomes opaque red (1, 0, 0, 1).
      float c[4] = {0, 0, 0, 1};
      if (ReadFloats(v, c, 3, 4)) SetColor(k, Color(c[0], c[1], c[2], c[3]));
      else errors.push_back(where("colour " + k) + " needs 3 or 4 numbers");
    }
  if (const Json* floats = section("floats"))
    for (auto& [k, v] : floats->items()) {
      if (auto f = FiniteFloat(v)) SetFloat(k, *f);
      else errors.push_back(where("float " + k) + " must be a number in float range");
    }
  if (const Json* vectors = section("vectors"))
    for (auto& [k, v] : vectors->items()) {
      // Missing components stay 0: [2, 3] is stored as (2, 3, 0, 0).
      float c[4] = {0, 0, 0, 0};
      if (ReadFloats(v, c, 1, 4)) SetVector(k, Vec4(c[0], c[1], c[2], c[3]));
      else errors.push_back(where("vector " + k) + " needs 1 to 4 numbers");
    }
  if (const Json* textures = section("textures"))
    for (auto& [k, v] : textures->items()) {
      // An explicit null clears the slot, unlike leaving the name out, which keeps the current
      // texture.
      if (v.is_null()) {
        SetTexture(k, nullptr);
      } else if (!v.is_string()) {
        errors.push_back(where("texture " + k) + " must be a texture name");
      } else if (resources) {
        // Needs `resources` to turn the name into a texture; when that is null, named textures are
        // passed over and their slots stay unchanged.
        SetTexture(k, resources->GetTexture(v.get<std::string>()));
      }
    }
  if (const Json* scales = section("textureScales"))
    for (auto& [k, v] : scales->items()) {
      float c[2] = {1, 1};
      if (ReadFloats(v, c, 2, 2)) SetTextureScale(k, Vec2(c[0], c[1]));
      else errors.push_back(where("texture scale " + k) + " needs 2 numbers");
    }
  if (const Json* offsets = section("textureOffsets"))
    for (auto& [k, v] : offsets->items()) {
      float c[2] = {0, 0};
      if (ReadFloats(v, c, 2, 2)) SetTextureOffset(k, Vec2(c[0], c[1]));
      else errors.push_back(where("texture offset " + k) + " needs 2 numbers");
    }
}

Json Material::ToJson() const {
  Json j = Json::object();
  j["shader"] = shader == ShaderKind::Lit ? "lit" : "unlit";
  j["blend"] = BlendModeName(blend);
  // Left out when false, as is a zero renderQueue below. Both match a new material's defaults, so
  // reading the result into a new material restores them.
  if (doubleSided) j["doubleSided"] = true;
  if (renderQueue) j["renderQueue"] = renderQueue;
  Json colors = Json::object(), floats = Json::object(), vectors = Json::object(), textures = Json::object(), scales = Json::object(),
       offsets = Json::object();
  for (const auto& [k, c] : colors_) colors[k] = {c.r, c.g, c.b, c.a};
  for (const auto& [k, f] : floats_) floats[k] = f;
  for (const auto& [k, v] : vectors_) vectors[k] = {v.x, v.y, v.z, v.w};
  for (const auto& [k, t] : textures_) textures[k] = t->Name();
  for (const auto& [k, st] : textureST_) {
    scales[k] = {st.x, st.y};
    offsets[k] = {st.z, st.w};
  }
  // Written without an emptiness test because the constructor puts "_Color" in the map and nothing
  // here removes a colour.
  j["colors"] = colors;
  if (!floats.empty()) j["floats"] = floats;
  if (!vectors.empty()) j["vectors"] = vectors;
  if (!textures.empty()) j["textures"] = textures;
  // Both objects are filled from the same map, so one test covers the two.
  if (!scales.empty()) {
    j["textureScales"] = scales;
    j["textureOffsets"] = offsets;
  }
  return j;
}

}  // namespace kx
