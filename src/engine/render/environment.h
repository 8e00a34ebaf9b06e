#pragma once
// A small studio environment made in code: softboxes above and in front, a bright strip to
// the side, dark floor, grey walls. Prefiltered once into a cube map whose mip levels blur it
// for rising roughness (level i of n for roughness i / (n - 1)), so a shader reads rough
// reflections with one lookup.
#include <array>
#include <vector>

#include "engine/core/maths.h"

namespace kx::environment {

// Radiance seen along a unit direction (y up, z away from the viewer).
Vec3 Studio(const Vec3& dir);

// Direction through the centre of texel (x, y) of a cube face (GL order +x -x +y -y +z -z).
Vec3 FaceDirection(int face, int x, int y, int size);

struct CubeLevel {
  int size = 0;
  std::array<std::vector<Vec3>, 6> faces;  // rows from the top, size * size texels each
};

// Levels from `size` down to 1 texel; level 0 is the sharp studio.
std::vector<CubeLevel> Prefiltered(int size);

}  // namespace kx::environment
