#include "engine/render/environment.h"

#include <algorithm>
#include <cmath>

namespace kx::environment {
namespace {

float Box(float x, float lo, float hi, float soft) {
  auto s = [](float e0, float e1, float v) {
    float t = std::clamp((v - e0) / (e1 - e0), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
  };
  return s(lo - soft, lo, x) * (1.0f - s(hi, hi + soft, x));
}

struct Sample {
  Vec3 dir;
  Vec3 radiance;
  float solidAngle;
};

// The sharp studio on a finer cube, each texel weighted by the solid angle it covers.
const std::vector<Sample>& SourceSamples() {
  static const std::vector<Sample> samples = [] {
    constexpr int kSize = 24;
    std::vector<Sample> s;
    s.reserve(6 * kSize * kSize);
    for (int face = 0; face < 6; ++face)
      for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
          float u = (static_cast<float>(x) + 0.5f) / kSize * 2.0f - 1.0f, v = (static_cast<float>(y) + 0.5f) / kSize * 2.0f - 1.0f;
          float r2 = 1.0f + u * u + v * v;
          Vec3 d = FaceDirection(face, x, y, kSize);
          s.push_back({d, Studio(d), 1.0f / (r2 * std::sqrt(r2))});
        }
    return s;
  }();
  return samples;
}

}  // namespace

Vec3 Studio(const Vec3& d) {
  // Walls: warm grey, darker toward the floor.
  float up = d.y;
  Vec3 wall = glm::mix(Vec3(0.05f, 0.045f, 0.04f), Vec3(0.2f, 0.21f, 0.23f), std::clamp(up * 0.5f + 0.5f, 0.0f, 1.0f));
  Vec3 c = wall;
  // The key softbox overhead, a little toward the viewer.
  if (up > 0.0f) {
    float u = d.x / up, w = d.z / up;
    c += Vec3(2.6f, 2.5f, 2.35f) * Box(u, -0.9f, 0.9f, 0.25f) * Box(w, -0.6f, 0.2f, 0.2f);
  }
  // A tall strip to the right, a cooler fill to the left.
  if (d.x > 0.0f) {
    float v = d.y / d.x, w = d.z / d.x;
    c += Vec3(1.4f, 1.45f, 1.5f) * Box(v, -0.3f, 0.8f, 0.15f) * Box(w, -0.5f, -0.25f, 0.08f);
  } else if (d.x < 0.0f) {
    float v = d.y / -d.x, w = d.z / -d.x;
    c += Vec3(0.45f, 0.55f, 0.7f) * Box(v, -0.2f, 0.6f, 0.3f) * Box(w, -0.8f, 0.2f, 0.3f);
  }
  // A wide panel behind the viewer, brighter toward its top: faces turned to the viewer
  // show its gradient.
  if (d.z < 0.0f) {
    float u = d.x / -d.z, v = d.y / -d.z;
    c += Vec3(0.95f, 0.95f, 0.97f) * Box(u, -1.4f, 1.4f, 0.6f) * Box(v, -0.05f, 1.2f, 0.5f) * std::clamp(0.45f + v * 0.6f, 0.0f, 1.0f);
  }
  // A faint bounce from the bench below.
  if (up < -0.2f) c += Vec3(0.06f, 0.05f, 0.04f) * std::min(1.0f, (-up - 0.2f) * 2.0f);
  return c;
}

Vec3 FaceDirection(int face, int x, int y, int size) {
  float s = (static_cast<float>(x) + 0.5f) / static_cast<float>(size) * 2.0f - 1.0f;
  float t = (static_cast<float>(y) + 0.5f) / static_cast<float>(size) * 2.0f - 1.0f;
  Vec3 d;
  switch (face) {
    case 0: d = Vec3(1.0f, -t, -s); break;
    case 1: d = Vec3(-1.0f, -t, s); break;
    case 2: d = Vec3(s, 1.0f, t); break;
    case 3: d = Vec3(s, -1.0f, -t); break;
    case 4: d = Vec3(s, -t, 1.0f); break;
    default: d = Vec3(-s, -t, -1.0f); break;
  }
  return glm::normalize(d);
}

std::vector<CubeLevel> Prefiltered(int size) {
  size = std::max(1, size);
  int count = 1;
  for (int s = size; s > 1; s /= 2) ++count;
  std::vector<CubeLevel> levels;
  const auto& samples = SourceSamples();
  for (int level = 0, s = size; level < count; ++level, s = std::max(1, s / 2)) {
    CubeLevel out;
    out.size = s;
    float roughness = count > 1 ? static_cast<float>(level) / static_cast<float>(count - 1) : 0.0f;
    // A lobe around the direction whose power falls with roughness (the Phong equivalent of
    // the shader's distribution).
    float a = std::max(roughness * roughness, 1e-3f);
    float power = std::max(1.0f, 2.0f / (a * a) - 2.0f);
    for (int face = 0; face < 6; ++face) {
      out.faces[face].resize(static_cast<std::size_t>(s) * static_cast<std::size_t>(s));
      for (int y = 0; y < s; ++y)
        for (int x = 0; x < s; ++x) {
          Vec3 dir = FaceDirection(face, x, y, s);
          Vec3 c = Studio(dir);
          if (level > 0) {
            // The sharp value itself keeps narrow lobes from falling between samples.
            float total = power > 100.0f ? 0.02f : 0.0f;
            c *= total;
            for (const Sample& sample : samples) {
              float k = glm::dot(dir, sample.dir);
              if (k <= 0.0f) continue;
              float w = std::pow(k, power) * sample.solidAngle;
              c += sample.radiance * w;
              total += w;
            }
            c = total > 0.0f ? c / total : Studio(dir);
          }
          out.faces[face][static_cast<std::size_t>(y) * static_cast<std::size_t>(s) + static_cast<std::size_t>(x)] = c;
        }
    }
    levels.push_back(std::move(out));
  }
  return levels;
}

}  // namespace kx::environment
