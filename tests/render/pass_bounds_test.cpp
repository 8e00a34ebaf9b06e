// The cells edge smoothing covers: every part's rectangle and its reach, nothing twice, only
// within the smoothed bounds, and far less than the bounds for parts in an L.
#include <gtest/gtest.h>

#include <vector>

#include "engine/render/pass_bounds.h"

namespace {

using kx::Vec4;

int CoverCount(const std::vector<Vec4>& runs, float x, float y) {
  int n = 0;
  for (const Vec4& r : runs)
    if (x >= r.x && x < r.x + r.z && y >= r.y && y < r.y + r.w) ++n;
  return n;
}

TEST(CoveringRuns, CoverEachPartAndItsReachOnceWithinTheBounds) {
  struct Case {
    const char* what;
    std::vector<Vec4> parts;
    Vec4 bounds;
  };
  const std::vector<Case> cases = {
      {"an L of two bars", {{10, 10, 300, 20}, {10, 10, 20, 200}}, {5, 5, 320, 220}},
      {"a part past the bounds", {{-50, 40, 100, 10}}, {0, 0, 200, 100}},
      {"overlapping parts off the cell grid", {{33.5f, 17.2f, 40, 9}, {50, 20, 3.5f, 70}}, {1, 1, 150, 120}},
      {"a part of no size", {{40, 40, 0, 0}, {60, 60, 5, 5}}, {0, 0, 100, 100}},
  };
  constexpr float kMargin = 2.0f;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<Vec4> runs = kx::CoveringRuns(c.parts, c.bounds, 16, kMargin);
    for (float y = c.bounds.y + 0.5f; y < c.bounds.y + c.bounds.w; y += 1.0f)
      for (float x = c.bounds.x + 0.5f; x < c.bounds.x + c.bounds.z; x += 1.0f) {
        const int n = CoverCount(runs, x, y);
        ASSERT_LE(n, 1) << "pixel " << x << ", " << y << " covered twice";
        bool near = false;
        for (const Vec4& p : c.parts)
          near = near || (p.z > 0 && p.w > 0 && x > p.x - kMargin && x < p.x + p.z + kMargin && y > p.y - kMargin && y < p.y + p.w + kMargin);
        if (near) {
          ASSERT_EQ(n, 1) << "pixel " << x << ", " << y << " near a part is not covered";
        }
      }
    for (const Vec4& r : runs) {
      EXPECT_GE(r.x, c.bounds.x);
      EXPECT_GE(r.y, c.bounds.y);
      EXPECT_LE(r.x + r.z, c.bounds.x + c.bounds.z);
      EXPECT_LE(r.y + r.w, c.bounds.y + c.bounds.w);
    }
  }
  // The L's runs leave out most of the corner it encloses.
  float area = 0.0f;
  for (const Vec4& r : kx::CoveringRuns(cases[0].parts, cases[0].bounds, 16, kMargin)) area += r.z * r.w;
  EXPECT_LT(area, 0.35f * cases[0].bounds.z * cases[0].bounds.w);
}

}  // namespace
