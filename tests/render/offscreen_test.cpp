// Off-screen OpenGL rendering of scenes made in code: what is drawn lands where the camera
// says, materials and lights change the picture, and read-back is the right way up.
#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/core/log.h"
#include "engine/particles/particle_system.h"
#include "engine/render/renderer.h"
#include "engine/render/resources.h"
#include "render_support.h"
#include "support/test_world.h"

#ifdef KALVEX_HAS_WINDOW
#include "platform/desktop/desktop_app.h"
#endif

namespace {

using kx::Color;
using kx::Vec2;
using kx::Vec3;
using kxtest::MeanColor;

// Writes the picture only when KALVEX_RENDER_OUT names a folder. The tests call it right after
// rendering and before their pixel checks, so a picture that fails them can still be looked at.
void SaveIfAsked(const kx::Image& img, const std::string& name) {
  if (const char* dir = std::getenv("KALVEX_RENDER_OUT")) img.WritePng(std::string(dir) + "/" + name + ".png");
}

#ifdef KALVEX_HAS_WINDOW

// A shelf of every primitive, lit, over a backdrop.
void BuildShowcase(kx::World& world) {
  // The probes in the showcase test depend on this size: 3 units above and below the centre make 6
  // units over the image height.
  kxtest::AddCamera(world, 3.0f);
  kx::SceneObject* sun = world.CreateObject("Sun");
  sun->GetTransform().SetEulerAngles(Vec3(35.0f, 25.0f, 0.0f));
  sun->AddComponent<kx::DirectionalLight>();
  world.CreateObject("Backdrop")->AddComponent<kx::Backdrop>();
  // The upper row stands at y = 1.2, two units apart from x = -4 to 4. The probe table in the
  // showcase test repeats these positions, so move both together.
  kxtest::AddMesh(world, "Box", "rounded_box", Vec3(1.2f, 0.8f, 0.8f), Vec3(-4.0f, 1.2f, 0.0f), Color(0.8f, 0.3f, 0.2f, 1.0f));
  auto* cyl = kxtest::AddMesh(world, "Cylinder", "cylinder", Vec3(0.8f, 1.2f, 0.8f), Vec3(-2.0f, 1.2f, 0.0f), Color(0.3f, 0.6f, 0.9f, 1.0f));
  cyl->GetTransform().SetEulerAngles(Vec3(20.0f, 0.0f, 0.0f));
  kxtest::AddMesh(world, "Cone", "cone", Vec3(0.9f, 1.2f, 0.9f), Vec3(0.0f, 1.2f, 0.0f), Color(0.9f, 0.8f, 0.3f, 1.0f));
  kxtest::AddMesh(world, "Sphere", "sphere", Vec3(1.1f), Vec3(2.0f, 1.2f, 0.0f), Color(0.85f, 0.85f, 0.88f, 1.0f));
  auto* cap = kxtest::AddMesh(world, "Capsule", "capsule", Vec3(0.6f, 1.4f, 0.6f), Vec3(4.0f, 1.2f, 0.0f), Color(0.4f, 0.8f, 0.4f, 1.0f));
  cap->GetTransform().SetEulerAngles(Vec3(0.0f, 0.0f, 60.0f));
  // A metal barrel and a camouflaged stock made by extrusion.
  auto* barrel = kxtest::AddMesh(world, "Barrel", "cylinder", Vec3(3.0f, 0.25f, 0.25f), Vec3(-2.5f, -1.2f, 0.0f), Color(0.3f, 0.31f, 0.33f, 1.0f));
  // The size is longest in x, so the cylinder's axis has to be x as well; the Shape default in the
  // mesh tests, axis 1, would run along y.
  barrel->shape.axis = 0;
  barrel->SetFloat("_Metallic", 0.9f);
  barrel->SetFloat("_Glossiness", 0.7f);
  barrel->SetFloat("_HeatPower", 0.6f);
  auto* stock = kxtest::AddMesh(world, "Stock", "extrude", Vec3(1.0f, 1.0f, 0.5f), Vec3(2.0f, -1.5f, 0.0f));
  // Points are relative to the object at (2, -1.5), so the stock covers x from 0.5 to 3.5 in the
  // world. The corner at (0.2, -0.1) points inwards, which makes the outline concave.
  stock->shape.outline = {{-1.5f, 0.3f}, {1.5f, 0.5f}, {1.5f, -0.2f}, {0.2f, -0.1f}, {-1.0f, -0.6f}, {-1.5f, -0.6f}};
  stock->shape.radius = 0.08f;
  stock->SetTexture("_CamoPatternMap", "camo/woodland");
  stock->SetVector("_PatternTiling", kx::Vec4(0.8f, 0.8f, 0.0f, 0.0f));
  Color tints[4];
  // Fills all four entries, one per mask region. They only show together with the pattern texture
  // set above.
  kx::textures::CamoTints(kx::textures::CamoStyle::Woodland, tints);
  stock->SetColor("_CamoBlackTint", tints[0]);
  stock->SetColor("_CamoRedTint", tints[1]);
  stock->SetColor("_CamoGreenTint", tints[2]);
  stock->SetColor("_CamoBlueTint", tints[3]);
}

TEST(OffscreenRender, ShowcaseDrawsEveryPrimitiveWhereTheCameraLooks) {
  KX_REQUIRE_DISPLAY();
  kxtest::TestWorld w;
  BuildShowcase(*w);
  w.Step(1.0f / 45.0f);
  std::string error;
  // The renderer works on the world it is given, so it is declared after it and destroyed before
  // it.
  auto off = kx::platform::OffscreenRenderer::Create(*w, 960, 540, &error);
  ASSERT_TRUE(off) << error;
  kx::Image img;
  ASSERT_TRUE(off->Render(img));
  SaveIfAsked(img, "showcase");
  // The probes below use fixed pixel coordinates, so a wrong size has to stop the test here.
  ASSERT_EQ(img.width, 960);
  ASSERT_EQ(img.height, 540);
  // Orthographic size 3 over 540 px: 90 px per unit, origin at the centre, y up.
  auto px = [](Vec2 world) { return Vec2(480.0f + world.x * 90.0f, 270.0f - world.y * 90.0f); };
  // This corner patch lies around x = -5.2, y = 2.8 in the world, clear of every shape, so it
  // shows the backdrop alone.
  Color background = MeanColor(img, 2, 2, 30, 30);
  struct Probe {
    const char* name;
    Vec2 at;
  } probes[] = {{"Box", {-4.0f, 1.2f}}, {"Cylinder", {-2.0f, 1.2f}}, {"Cone", {0.0f, 1.0f}}, {"Sphere", {2.0f, 1.2f}}, {"Capsule", {4.0f, 1.2f}}, {"Barrel", {-2.5f, -1.2f}}, {"Stock", {1.5f, -1.4f}}};
  // The cone is probed a little below its centre, where it is wider. The stock is probed at (1.5,
  // -1.4), which is (-0.5, 0.1) in its own outline and well inside it.
  for (const Probe& p : probes) {
    // For the box at (-4, 1.2) this gives 480 - 360 = 120 and 270 - 108 = 162. Averaging a small
    // patch around the point keeps one odd pixel from deciding the result.
    Vec2 c = px(p.at);
    Color inside = MeanColor(img, static_cast<int>(c.x) - 3, static_cast<int>(c.y) - 3, static_cast<int>(c.x) + 3, static_cast<int>(c.y) + 3);
    EXPECT_GT(kxtest::ColorDistance(inside, background), 0.1f) << p.name << " is not drawn at its place";
  }
  // The red box reads red, the blue cylinder blue: colours survive lighting.
  Vec2 box = px({-4.0f, 1.2f});
  Color boxColor = MeanColor(img, static_cast<int>(box.x) - 5, static_cast<int>(box.y) - 5, static_cast<int>(box.x) + 5, static_cast<int>(box.y) + 5);
  // The authored colours are much further apart than the margin, 0.8 against 0.3 here and 0.9
  // against 0.3 for the cylinder, which leaves room for what lighting does to them.
  EXPECT_GT(boxColor.r, boxColor.g + 0.15f);
  Vec2 cyl = px({-2.0f, 1.2f});
  Color cylColor = MeanColor(img, static_cast<int>(cyl.x) - 5, static_cast<int>(cyl.y) - 5, static_cast<int>(cyl.x) + 5, static_cast<int>(cyl.y) + 5);
  EXPECT_GT(cylColor.b, cylColor.r + 0.15f);
  // The camouflage shows several tints inside the stock.
  float lo = 10.0f, hi = -10.0f;
  for (float wx = 0.9f; wx <= 3.2f; wx += 0.1f)
    for (float wy = -1.5f; wy <= -1.2f; wy += 0.1f) {
      // The grid stays within the stock's outline, from (-1.1, 0) to (1.2, 0.3) in its own
      // coordinates, so the backdrop cannot supply the contrast. The sums lie between 0 and 3, so
      // the first sample replaces both starting values.
      Vec2 p = px({wx, wy});
      Color c = img.Pixel(static_cast<int>(p.x), static_cast<int>(p.y));
      lo = std::min(lo, c.r + c.g + c.b);
      hi = std::max(hi, c.r + c.g + c.b);
    }
  EXPECT_GT(hi - lo, 0.25f) << "camouflage pattern not visible";
}

TEST(OffscreenRender, ReadBackIsUprightAndFollowsTheViewport) {
  KX_REQUIRE_DISPLAY();
  kxtest::TestWorld w;
  kx::Camera* cam = kxtest::AddCamera(*w, 2.0f, Color(0, 0, 0, 1));
  cam->viewport = kx::ViewportRect{0.0f, 0.0f, 0.5f, 1.0f};  // left half only
  // Two units tall and centred on y = 1, the box runs from the middle of the view to its top edge.
  // At 20 units wide it would also cover the right half if the viewport were ignored.
  auto* top = kxtest::AddMesh(*w, "Top", "box", Vec3(20.0f, 2.0f, 1.0f), Vec3(0.0f, 1.0f, 0.0f), Color(1, 1, 1, 1), "unlit");
  (void)top;
  w.Step(0.02f);
  std::string error;
  auto off = kx::platform::OffscreenRenderer::Create(*w, 200, 100, &error, 0);
  ASSERT_TRUE(off) << error;
  kx::Image img;
  ASSERT_TRUE(off->Render(img));
  SaveIfAsked(img, "upright");
  // White fills the upper half of the left half; the right half is never drawn (frame clear).
  EXPECT_GT(img.Pixel(50, 20).r, 0.9f);
  // Row 80 is below the middle, where the camera's black shows. An image read back upside down
  // would swap this result with the one at row 20.
  EXPECT_LT(img.Pixel(50, 80).r, 0.1f);
  EXPECT_LT(img.Pixel(150, 20).r, 0.1f);
}

TEST(OffscreenRender, AdditiveParticlesBrightenAndSpritesBlend) {
  KX_REQUIRE_DISPLAY();
  kxtest::TestWorld w;
  kxtest::AddCamera(*w, 2.0f, Color(0.2f, 0.2f, 0.2f, 1));
  kx::SceneObject* fx = w->CreateObject("Flash");
  auto* ps = fx->AddComponent<kx::ParticleSystem>();
  ps->additive = true;
  ps->burstCount = 2;
  // No speed, and equal start and end values for size and colour, so both particles stay stacked
  // at the origin and look the same at any age. The long lifetime keeps them alive through the
  // step.
  ps->startSpeedMin = ps->startSpeedMax = 0.0f;
  ps->startSize = ps->endSize = 1.5f;
  ps->lifetime = 10.0f;
  ps->startColor = ps->endColor = Color(1.0f, 0.5f, 0.1f, 1.0f);
  ps->texture = "fx/soft_circle";
  ps->Play();
  kx::SceneObject* sp = w->CreateObject("Sprite");
  sp->GetTransform().SetPosition(Vec3(-1.2f, 0.0f, 0.0f));
  auto* sr = sp->AddComponent<kx::SpriteRenderer>();
  sr->size = Vec2(0.8f, 0.8f);
  sr->color = Color(0.0f, 0.0f, 1.0f, 0.5f);
  w.Step(0.02f);
  std::string error;
  auto off = kx::platform::OffscreenRenderer::Create(*w, 200, 200, &error, 0);
  ASSERT_TRUE(off) << error;
  kx::Image img;
  ASSERT_TRUE(off->Render(img));
  SaveIfAsked(img, "particles");
  // Grey 0.2 plus two layers gives red 0.2 + 2 * 1.0 and green 0.2 + 2 * 0.5, both clipped at 1,
  // while blue only reaches 0.2 + 2 * 0.1 = 0.4.
  Color centre = img.Pixel(100, 100);
  EXPECT_GT(centre.r, 0.95f);  // two additive layers over grey saturate red
  EXPECT_GT(centre.g, 0.9f);
  EXPECT_LT(centre.b, 0.6f);
  // Size 2 over 200 px is 50 px per unit, so the sprite at x = -1.2 has its centre 60 px left of
  // the middle. The expected blue is 0.5 + 0.1 = 0.6 and the expected red 0.1.
  Color sprite = img.Pixel(100 - 60, 100);  // half blue over grey
  EXPECT_NEAR(sprite.b, 0.5f * 1.0f + 0.5f * 0.2f, 0.05f);
  EXPECT_NEAR(sprite.r, 0.5f * 0.2f, 0.05f);
}

TEST(OffscreenRender, MaterialEditsChangeOnlyTheirRendererAndHeatGlows) {
  KX_REQUIRE_DISPLAY();
  kxtest::TestWorld w;
  kxtest::AddCamera(*w, 2.0f, Color(0, 0, 0, 1));
  auto* a = kxtest::AddMesh(*w, "A", "rounded_box", Vec3(1.5f), Vec3(-1.5f, 0, 0), Color(0.3f, 0.3f, 0.3f, 1), "gun_steel");
  auto* b = kxtest::AddMesh(*w, "B", "rounded_box", Vec3(1.5f), Vec3(1.5f, 0, 0), Color(0.3f, 0.3f, 0.3f, 1), "gun_steel");
  w.Step(0.02f);
  std::string error;
  auto off = kx::platform::OffscreenRenderer::Create(*w, 200, 100, &error, 0);
  ASSERT_TRUE(off) << error;
  kx::Image cold, hot;
  ASSERT_TRUE(off->Render(cold));
  // The world is not stepped between the two renders, so this value is the only difference between
  // them. It also shows that a live renderer picks up an edit without being created again.
  a->SetFloat("_HeatPower", 1.0f);
  ASSERT_TRUE(off->Render(hot));
  SaveIfAsked(hot, "heat");
  // At 25 px per unit the left box is centred near column 62, so this patch lies inside it. The
  // right box is centred near column 137, inside the area compared pixel by pixel below.
  Color aCold = MeanColor(cold, 55, 40, 70, 60), aHot = MeanColor(hot, 55, 40, 70, 60);
  EXPECT_GT(aHot.r - aCold.r, 0.3f) << "a hot barrel glows";
  EXPECT_GT(aHot.r - aHot.b, 0.3f) << "in a warm colour";
  // The other renderer shares the material and is drawn exactly as before.
  for (int y = 30; y < 70; ++y)
    for (int x = 130; x < 170; ++x) ASSERT_EQ(hot.Pixel(x, y), cold.Pixel(x, y)) << x << "," << y;
  // Equal pixels show that B looks the same; this shows that it still uses the shared material
  // rather than a copy with equal values.
  EXPECT_FALSE(b->HasMaterialInstance());
}

#endif

}  // namespace
