#pragma once
// What the lit shader needs from a material, resolved once: every property with its
// default. Two draws whose surfaces compare equal can share one draw call; the base colour
// ("_Color" times the renderer's tint) is not part of it, it travels with each draw.
#include <array>

#include "engine/core/maths.h"
#include "engine/render/material.h"

namespace kx {

class Texture;

struct Surface {
  ShaderKind shader = ShaderKind::Lit;
  BlendMode blend = BlendMode::Opaque;
  bool doubleSided = false;
  const Texture* mainTex = nullptr;
  Vec4 mainTexST{1.0f, 1.0f, 0.0f, 0.0f};  // scale xy, offset zw
  // Camouflage: a mask texture whose black/red/green/blue regions pick the tints.
  const Texture* pattern = nullptr;
  const Texture* patternMask = nullptr;
  Vec4 patternTiling{1.0f, 1.0f, 0.0f, 0.0f};
  float patternBlend = 1.0f;
  std::array<Color, 4> tints{};
  float heat = 0.0f;  // "_HeatPower", 0..1
  Color heatColor{1.0f, 0.36f, 0.08f, 1.0f};
  Color emission{0.0f};
  float metallic = 0.0f;
  float gloss = 0.35f;
  float rimStrength = 1.0f;
  // Relief read from the main texture's brightness (machining, stipple, grain): 0 is flat.
  float bump = 0.0f;

  static Surface From(const Material& material);
  bool operator==(const Surface&) const = default;
};

}  // namespace kx
