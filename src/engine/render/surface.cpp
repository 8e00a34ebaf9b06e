/*
 * Reads a material's named properties into a flat Surface that can be compared by value.
 * Camouflage fields are filled in only when a pattern texture is present.
 */
#include "engine/render/surface.h"

#include <algorithm>

namespace kx {

Surface Surface::From(const Material& m) {
  Surface s;
  s.shader = m.shader;
  s.blend = m.blend;
  s.doubleSided = m.doubleSided;
  s.mainTex = m.GetTexture("_MainTex");
  Vec2 st = m.GetTextureScale("_MainTex"), off = m.GetTextureOffset("_MainTex");
  s.mainTexST = Vec4(st.x, st.y, off.x, off.y);
  s.pattern = m.GetTexture("_CamoPatternMap");
  // Without a pattern the camouflage fields keep their defaults, so leftover tints or tiling on a
  // material do not stop two surfaces from comparing equal.
  if (s.pattern) {
    s.patternMask = m.GetTexture("_PatternMask");
    s.patternTiling = m.HasVector("_PatternTiling") ? m.GetVector("_PatternTiling") : Vec4(1, 1, 0, 0);
    // Zero on both axes would stretch one texel over the whole surface, so it counts as unset. A
    // zero on one axis alone is kept.
    if (s.patternTiling.x == 0.0f && s.patternTiling.y == 0.0f) s.patternTiling.x = s.patternTiling.y = 1.0f;
    s.patternBlend = m.GetFloat("_PatternBlend", 1.0f);
    static const char* const kTints[4] = {"_CamoBlackTint", "_CamoRedTint", "_CamoGreenTint", "_CamoBlueTint"};
    static const Color kDefaults[4] = {Color(0.1f, 0.1f, 0.09f, 1), Color(0.35f, 0.27f, 0.17f, 1), Color(0.27f, 0.34f, 0.2f, 1),
                                       Color(0.6f, 0.56f, 0.42f, 1)};
    for (int i = 0; i < 4; ++i) s.tints[static_cast<std::size_t>(i)] = m.HasColor(kTints[i]) ? m.GetColor(kTints[i]) : kDefaults[i];
  }
  s.heat = std::clamp(m.GetFloat("_HeatPower", 0.0f), 0.0f, 1.0f);
  // Without the property the default from the struct stays.
  if (m.HasColor("_HeatColor")) s.heatColor = m.GetColor("_HeatColor");
  s.emission = m.GetColor("_EmissionColor");
  s.metallic = m.GetFloat("_Metallic", 0.0f);
  s.gloss = m.GetFloat("_Glossiness", 0.35f);
  s.rimStrength = m.GetFloat("_RimStrength", 1.0f);
  s.bump = m.GetFloat("_BumpScale", 0.0f);
  return s;
}

}  // namespace kx
