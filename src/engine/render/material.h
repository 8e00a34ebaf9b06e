#pragma once
// Materials: a shader choice and named properties (colours, floats, vectors, textures with
// their scale and offset). Property names used by the lit shader:
//   "_Color"            base colour (multiplies "_MainTex")
//   "_MainTex"          base texture; its scale/offset come from SetTextureScale/Offset
//   "_CamoPatternMap"   camouflage mask texture: black/red/green/blue regions pick the tints
//   "_CamoBlackTint", "_CamoRedTint", "_CamoGreenTint", "_CamoBlueTint"
//   "_PatternTiling"    vector: x, y tiling of the pattern (per world unit), z, w offset
//   "_PatternBlend"     0..1 how much of the pattern covers the base colour (default 1)
//   "_PatternMask"      texture whose red channel limits the pattern (default white)
//   "_HeatPower"        0..1 glow of a hot part, "_HeatColor" its colour
//   "_EmissionColor"    constant emission
//   "_Metallic", "_Glossiness", "_RimStrength", "_BumpScale"
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/content/json_fields.h"
#include "engine/core/maths.h"

namespace kx {

class Texture;
class Resources;

enum class BlendMode { Opaque = 0, Alpha = 1, Additive = 2 };
enum class ShaderKind { Lit = 0, Unlit = 1 };

class Material {
 public:
  explicit Material(std::string name = "default");
  Material(const Material&) = default;
  Material& operator=(const Material&) = default;

  const std::string& Name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }

  ShaderKind shader = ShaderKind::Lit;
  BlendMode blend = BlendMode::Opaque;
  bool doubleSided = false;
  int renderQueue = 0;  // added to the renderer's sorting order for transparent items

  bool HasProperty(const std::string& name) const;

  void SetColor(const std::string& name, const Color& value);
  // Unset colours read as transparent black, except "_Color" which starts white.
  Color GetColor(const std::string& name) const;
  bool HasColor(const std::string& name) const { return colors_.count(name) > 0; }

  void SetFloat(const std::string& name, float value);
  float GetFloat(const std::string& name, float fallback = 0.0f) const;
  bool HasFloat(const std::string& name) const { return floats_.count(name) > 0; }

  void SetVector(const std::string& name, const Vec4& value);
  Vec4 GetVector(const std::string& name) const;
  bool HasVector(const std::string& name) const { return vectors_.count(name) > 0; }

  // A null texture clears the slot.
  void SetTexture(const std::string& name, std::shared_ptr<Texture> texture);
  Texture* GetTexture(const std::string& name) const;
  std::shared_ptr<Texture> GetTextureShared(const std::string& name) const;
  void SetTextureScale(const std::string& name, const Vec2& scale);
  Vec2 GetTextureScale(const std::string& name) const;  // (1, 1) when unset
  void SetTextureOffset(const std::string& name, const Vec2& offset);
  Vec2 GetTextureOffset(const std::string& name) const;

  // Bumped by every change.
  std::uint64_t Version() const { return version_; }

  const std::map<std::string, Color>& Colors() const { return colors_; }
  const std::map<std::string, float>& Floats() const { return floats_; }
  const std::map<std::string, Vec4>& Vectors() const { return vectors_; }
  const std::map<std::string, std::shared_ptr<Texture>>& Textures() const { return textures_; }

  // Reads {"shader", "blend", "doubleSided", "renderQueue", "colors", "floats", "vectors",
  // "textures" (names), "textureScales", "textureOffsets"}. Problems go to `errors` and the
  // material keeps its defaults for those entries.
  void ReadJson(const Json& json, Resources* resources, std::vector<std::string>& errors);
  // The properties as JSON (textures by name), readable by ReadJson.
  Json ToJson() const;

 private:
  std::string name_;
  std::map<std::string, Color> colors_;
  std::map<std::string, float> floats_;
  std::map<std::string, Vec4> vectors_;
  std::map<std::string, std::shared_ptr<Texture>> textures_;
  std::map<std::string, Vec4> textureST_;  // scale xy, offset zw
  std::uint64_t version_ = 1;
};

const char* BlendModeName(BlendMode mode);

}  // namespace kx
