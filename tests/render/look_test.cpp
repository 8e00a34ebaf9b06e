// How surfaces read under the software renderer, measured from pixels: metals reflect in
// their own colour and polymer in white, the rifle's brass is warm, a shot's flash lights
// the metal near it, the charging handle stays joined to the receiver through its travel,
// the meshes cast a soft shadow on the backdrop and their edges are smoothed without
// multisampling.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "engine/particles/particle_system.h"
#include "engine/render/environment.h"
#include "engine/render/mesh.h"
#include "engine/render/renderer.h"
#include "gun/workshop_fixture.h"
#include "render_support.h"
#include "support/test_world.h"

#ifdef KALVEX_HAS_WINDOW
#include "platform/desktop/desktop_app.h"
#include "platform/gl/gl_backend.h"
#endif

namespace {

using kx::Color;
using kx::Vec2;
using kx::Vec3;

float Luma(const Color& c) { return 0.3f * c.r + 0.59f * c.g + 0.11f * c.b; }

void SaveIfAsked(const kx::Image& img, const std::string& name) {
  if (const char* dir = std::getenv("KALVEX_RENDER_OUT")) img.WritePng(std::string(dir) + "/" + name + ".png");
}

TEST(StudioEnvironment, RougherLevelsAreSmootherAndKeepTheLight) {
  auto levels = kx::environment::Prefiltered(16);
  ASSERT_EQ(levels.size(), 5u);
  EXPECT_EQ(levels.back().size, 1);
  // The spread of each level shrinks as it blurs; the mean light stays about the same.
  float lastSpread = 1e9f;
  float firstMean = 0.0f;
  for (std::size_t l = 0; l < levels.size(); ++l) {
    float lo = 1e9f, hi = -1e9f, sum = 0.0f;
    int n = 0;
    for (const auto& face : levels[l].faces)
      for (const Vec3& c : face) {
        float y = (c.r + c.g + c.b) / 3.0f;
        lo = std::min(lo, y);
        hi = std::max(hi, y);
        sum += y;
        ++n;
      }
    float mean = sum / static_cast<float>(n);
    if (l == 0) firstMean = mean;
    EXPECT_LT(hi - lo, lastSpread) << "level " << l;
    EXPECT_NEAR(mean, firstMean, firstMean * 0.5f) << "level " << l;
    lastSpread = hi - lo;
  }
  // Level 0 is the studio itself; light comes from above more than from below.
  EXPECT_EQ(levels[0].faces[2][0], kx::environment::Studio(kx::environment::FaceDirection(2, 0, 0, 16)));
  EXPECT_GT(kx::environment::Studio(Vec3(0, 1, 0)).g, 4.0f * kx::environment::Studio(Vec3(0, -1, 0)).g);
}

#ifdef KALVEX_HAS_WINDOW

kx::gl::GlRenderBackend& Gl(kx::World& world) { return static_cast<kx::gl::GlRenderBackend&>(world.System<kx::Renderer>().Backend()); }

// The pixels of a disc (image coordinates), brightest first.
std::vector<Color> DiscPixels(const kx::Image& img, Vec2 centre, float radius) {
  std::vector<Color> out;
  for (int y = static_cast<int>(centre.y - radius); y <= static_cast<int>(centre.y + radius); ++y)
    for (int x = static_cast<int>(centre.x - radius); x <= static_cast<int>(centre.x + radius); ++x)
      if (glm::length(Vec2(x, y) - centre) <= radius && x >= 0 && y >= 0 && x < img.width && y < img.height) out.push_back(img.Pixel(x, y));
  std::sort(out.begin(), out.end(), [](const Color& a, const Color& b) { return Luma(a) > Luma(b); });
  return out;
}

Color MeanOf(const std::vector<Color>& px, std::size_t from, std::size_t to) {
  Color sum(0.0f);
  to = std::min(to, px.size());
  for (std::size_t i = from; i < to; ++i) sum += px[i];
  return to > from ? sum / static_cast<float>(to - from) : sum;
}

float Saturation(const Color& c) {
  float hi = std::max({c.r, c.g, c.b}), lo = std::min({c.r, c.g, c.b});
  return hi > 1e-4f ? (hi - lo) / hi : 0.0f;
}

TEST(MaterialLook, MetalsReflectInTheirColourPolymerInWhiteAndGlossOrdersTheHighlights) {
  KX_REQUIRE_DISPLAY();
  kxtest::TestWorld w;
  kxtest::AddCamera(*w, 2.0f);
  kx::SceneObject* sun = w->CreateObject("Sun");
  sun->GetTransform().SetEulerAngles(Vec3(35.0f, 25.0f, 0.0f));
  sun->AddComponent<kx::DirectionalLight>();
  // One sphere per material, all tinted the same warm orange where the material has a tint.
  const Color orange(0.5f, 0.28f, 0.09f, 1.0f);
  kxtest::AddMesh(*w, "Brass", "sphere", Vec3(1.1f), Vec3(-2.4f, 0.0f, 0.0f), Color(1.0f), "brass");
  kxtest::AddMesh(*w, "Steel", "sphere", Vec3(1.1f), Vec3(-0.8f, 0.0f, 0.0f), orange, "gun_steel");
  kxtest::AddMesh(*w, "Polymer", "sphere", Vec3(1.1f), Vec3(0.8f, 0.0f, 0.0f), orange, "polymer");
  kxtest::AddMesh(*w, "Rubber", "sphere", Vec3(1.1f), Vec3(2.4f, 0.0f, 0.0f), orange, "rubber");
  w.Step(1.0f / 45.0f);
  std::string error;
  auto off = kx::platform::OffscreenRenderer::Create(*w, 960, 540, &error, 0);
  ASSERT_TRUE(off) << error;
  kx::Image img;
  ASSERT_TRUE(off->Render(img));
  SaveIfAsked(img, "materials");
  // Orthographic size 2 over 540 px: 135 px per unit.
  auto disc = [&](float x) { return DiscPixels(img, Vec2(480.0f + x * 135.0f, 270.0f), 0.5f * 135.0f * 0.9f); };
  auto brass = disc(-2.4f), steel = disc(-0.8f), polymer = disc(0.8f), rubber = disc(2.4f);
  ASSERT_FALSE(brass.empty());
  // The brightest pixels that are not clipped to white are the highlight; the middle ones
  // the body.
  auto highlight = [](std::vector<Color> px) {
    px.erase(std::remove_if(px.begin(), px.end(), [](const Color& c) { return std::max({c.r, c.g, c.b}) > 0.98f; }), px.end());
    return MeanOf(px, 0, px.size() / 30 + 1);
  };
  auto body = [](const std::vector<Color>& px) { return MeanOf(px, px.size() * 2 / 5, px.size() * 3 / 5); };
  // Metals: the highlight carries the metal's colour. Brass is warm through and through.
  EXPECT_GT(highlight(brass).r - highlight(brass).b, 0.15f);
  EXPECT_GT(body(brass).r - body(brass).b, 0.15f);
  EXPECT_GT(Saturation(highlight(steel)), 0.3f) << "a tinted metal reflects in its tint";
  // Polymer and rubber: a coloured body under a whiter highlight.
  EXPECT_GT(Saturation(body(polymer)), 0.45f);
  // White light adds to every channel alike: the highlight lifts the blue an orange body lacks.
  const float polymerWhite = highlight(polymer).b - body(polymer).b, rubberWhite = highlight(rubber).b - body(rubber).b;
  EXPECT_GT(polymerWhite, 0.08f) << "dielectric highlights are white";
  // Glossy polymer shines more than matte rubber of the same colour.
  EXPECT_GT(polymerWhite, rubberWhite + 0.04f);
}

TEST(MaterialLook, AShotsFlashLightsTheMetalNearItForAMoment) {
  KX_REQUIRE_DISPLAY();
  kxtest::TestWorld w;
  kxtest::AddCamera(*w, 2.0f);
  kxtest::AddMesh(*w, "Barrel", "cylinder", Vec3(3.0f, 0.4f, 0.4f), Vec3(-1.0f, 0.0f, 0.0f), Color(0.3f, 0.3f, 0.32f, 1.0f), "gun_steel")->shape.axis = 0;
  kx::SceneObject* flashObject = w->CreateObject("Flash");
  flashObject->GetTransform().SetPosition(Vec3(0.9f, 0.0f, -0.3f));
  auto* flash = flashObject->AddComponent<kx::ParticleSystem>();
  flash->lightStrength = 3.0f;
  flash->lifetime = 0.2f;
  flash->startColor = Color(0.0f);  // draws nothing itself: only its light shows
  flash->endColor = Color(0.0f);
  w.Step(1.0f / 45.0f);
  std::string error;
  auto off = kx::platform::OffscreenRenderer::Create(*w, 960, 540, &error, 0);
  ASSERT_TRUE(off) << error;
  kx::Image dark, lit, later;
  ASSERT_TRUE(off->Render(dark));
  flash->Play();
  w.Step(1.0f / 45.0f);
  ASSERT_TRUE(off->Render(lit));
  w.Step(1.0f / 45.0f, 12);
  ASSERT_TRUE(off->Render(later));
  SaveIfAsked(lit, "flash_light");
  auto at = [](const kx::Image& img, float x) { return kxtest::MeanColor(img, static_cast<int>(480 + x * 135) - 6, 262, static_cast<int>(480 + x * 135) + 6, 278); };
  // The barrel's end near the flash brightens, warm; its far end barely; and it fades.
  EXPECT_GT(Luma(at(lit, 0.3f)) - Luma(at(dark, 0.3f)), 0.08f);
  EXPECT_GT(at(lit, 0.3f).r - at(dark, 0.3f).r, at(lit, 0.3f).b - at(dark, 0.3f).b);
  EXPECT_LT(Luma(at(lit, -2.3f)) - Luma(at(dark, -2.3f)), 0.5f * (Luma(at(lit, 0.3f)) - Luma(at(dark, 0.3f))));
  EXPECT_NEAR(Luma(at(later, 0.3f)), Luma(at(dark, 0.3f)), 0.01f);
}

TEST(EdgeSmoothing, SlantedEdgesGetInBetweenShadesWithoutMultisampling) {
  KX_REQUIRE_DISPLAY();
  kxtest::TestWorld w;
  kxtest::AddCamera(*w, 3.0f, Color(0.0f, 0.0f, 0.0f, 1.0f));
  auto* box = kxtest::AddMesh(*w, "Plate", "box", Vec3(3.0f, 2.0f, 0.1f), Vec3(0.0f), Color(1.0f), "unlit_missing");
  box->GetTransform().SetEulerAngles(Vec3(0.0f, 0.0f, 17.0f));
  box->SetFloat("_Metallic", 0.0f);
  w.Step(1.0f / 45.0f);
  std::string error;
  auto off = kx::platform::OffscreenRenderer::Create(*w, 640, 360, &error, 0);
  ASSERT_TRUE(off) << error;
  auto inBetween = [](const kx::Image& img) {
    // Pixels on the plate's rim: between the background and the plate's own shade.
    float plate = Luma(img.Pixel(320, 180));
    int n = 0;
    for (int y = 0; y < img.height; ++y)
      for (int x = 0; x < img.width; ++x) {
        float l = Luma(img.Pixel(x, y));
        if (l > plate * 0.15f && l < plate * 0.85f) ++n;
      }
    return n;
  };
  kx::Image smooth, hard;
  ASSERT_TRUE(off->Render(smooth));
  Gl(*w).smoothEdges = false;
  ASSERT_TRUE(off->Render(hard));
  SaveIfAsked(smooth, "edges_smooth");
  // The rim is about 2 * (3 + 2) units * 60 px long: most of it gets a blended pixel.
  EXPECT_GT(inBetween(smooth), 300);
  EXPECT_LT(inBetween(hard), inBetween(smooth) / 4);
}

TEST(ContactShadow, DarkensTheBackdropBelowTheMeshesAndNowhereFar) {
  KX_REQUIRE_DISPLAY();
  kxtest::TestWorld w;
  kxtest::AddCamera(*w, 3.0f);
  w->CreateObject("Backdrop")->AddComponent<kx::Backdrop>();
  kxtest::AddMesh(*w, "Body", "box", Vec3(3.0f, 0.8f, 0.5f), Vec3(0.0f, 0.5f, 0.0f), Color(0.5f));
  w.Step(1.0f / 45.0f);
  std::string error;
  auto off = kx::platform::OffscreenRenderer::Create(*w, 640, 360, &error, 0);
  ASSERT_TRUE(off) << error;
  kx::Image shadowed, plain;
  ASSERT_TRUE(off->Render(shadowed));
  Gl(*w).contactShadow = false;
  ASSERT_TRUE(off->Render(plain));
  SaveIfAsked(shadowed, "contact_shadow");
  // 60 px per unit; the body's bottom edge at y = 0.1 is image row 174.
  auto patch = [](const kx::Image& img, int x, int y) { return Luma(kxtest::MeanColor(img, x - 5, y - 3, x + 5, y + 3)); };
  EXPECT_GT(patch(plain, 320, 180) - patch(shadowed, 320, 180), 0.04f) << "no shadow under the middle";
  EXPECT_GT(patch(plain, 320, 180) - patch(shadowed, 320, 180), patch(plain, 440, 180) - patch(shadowed, 440, 180)) << "darkest in the middle";
  EXPECT_NEAR(patch(shadowed, 20, 340), patch(plain, 20, 340), 0.005f);
  EXPECT_NEAR(patch(shadowed, 320, 20), patch(plain, 320, 20), 0.005f);

  // Spent cases flying off (one mesh repeated, drawn instanced) do not drag the shadow after them.
  for (int i = 0; i < 5; ++i) kxtest::AddMesh(*w, "Case", "cylinder", Vec3(0.1f, 0.3f, 0.1f), Vec3(3.0f + 0.5f * static_cast<float>(i), 2.3f, 0.0f), Color(0.8f, 0.6f, 0.2f, 1.0f));
  w.Step(1.0f / 45.0f);
  Gl(*w).contactShadow = true;
  kx::Image withCases;
  ASSERT_TRUE(off->Render(withCases));
  for (Vec2 p : {Vec2(320, 180), Vec2(440, 180), Vec2(320, 100), Vec2(560, 200)})
    EXPECT_NEAR(patch(withCases, static_cast<int>(p.x), static_cast<int>(p.y)), patch(shadowed, static_cast<int>(p.x), static_cast<int>(p.y)), 0.005f) << p.x << "," << p.y;

  // Nor does a one-off mesh marked as flying on its own.
  kxtest::AddMesh(*w, "Thrown", "sphere", Vec3(0.3f), Vec3(4.5f, 2.6f, 0.0f), Color(0.3f, 0.4f, 0.3f, 1.0f))->castsShadow = false;
  w.Step(1.0f / 45.0f);
  kx::Image withThrown;
  ASSERT_TRUE(off->Render(withThrown));
  for (Vec2 p : {Vec2(320, 180), Vec2(440, 180), Vec2(320, 100)})
    EXPECT_NEAR(patch(withThrown, static_cast<int>(p.x), static_cast<int>(p.y)), patch(shadowed, static_cast<int>(p.x), static_cast<int>(p.y)), 0.005f) << p.x << "," << p.y;

  // The shadow is kept from frame to frame, and follows when the meshes move away.
  w->FindObject("Body")->GetTransform().SetPosition(Vec3(1.5f, 0.5f, 0.0f));
  w.Step(1.0f / 45.0f);
  kx::Image moved, movedPlain;
  ASSERT_TRUE(off->Render(moved));
  Gl(*w).contactShadow = false;
  ASSERT_TRUE(off->Render(movedPlain));
  EXPECT_GT(patch(movedPlain, 440, 180) - patch(moved, 440, 180), 0.01f) << "no shadow under the moved body";
  EXPECT_NEAR(patch(moved, 240, 180), patch(movedPlain, 240, 180), 0.005f) << "the shadow stayed where the body was";
}

// A port cut through a receiver side shows what is behind it, and nothing shows through the
// side around it.
TEST(GunLook, AHoleThroughAnExtrusionShowsWhatIsBehindIt) {
  KX_REQUIRE_DISPLAY();
  kxtest::TestWorld w;
  kxtest::AddCamera(*w, 3.0f);
  auto* side = kxtest::AddMesh(*w, "Side", "extrude", Vec3(1.0f, 1.0f, 0.45f), Vec3(0.0f), Color(0.3f), "gun_metal");
  side->shape.outline = {{-1.6f, 0.05f}, {-1.35f, -0.3f}, {-0.55f, -0.42f}, {1.05f, -0.42f}, {1.3f, -0.12f}, {1.6f, -0.1f}, {1.6f, 0.4f}, {-1.6f, 0.4f}};
  side->shape.hole = {{0.05f, -0.08f}, {0.85f, -0.08f}, {0.85f, 0.18f}, {0.05f, 0.18f}};
  side->shape.radius = 0.06f;
  // A bright bolt inside the side, across the port and beyond it.
  kxtest::AddMesh(*w, "Bolt", "box", Vec3(1.6f, 0.16f, 0.1f), Vec3(0.3f, 0.05f, -0.1f), Color(0.9f, 0.2f, 0.1f, 1.0f), "polymer");
  w.Step(1.0f / 45.0f);
  std::string error;
  auto off = kx::platform::OffscreenRenderer::Create(*w, 640, 360, &error, 0);
  ASSERT_TRUE(off) << error;
  kx::Image img;
  ASSERT_TRUE(off->Render(img));
  SaveIfAsked(img, "extrude_hole");
  // 60 px per unit, the origin at (320, 180).
  auto at = [&](float x, float y) { return kxtest::MeanColor(img, 320 + static_cast<int>(x * 60) - 3, 180 - static_cast<int>(y * 60) - 3, 320 + static_cast<int>(x * 60) + 3, 180 - static_cast<int>(y * 60) + 3); };
  EXPECT_GT(at(0.45f, 0.05f).r - at(0.45f, 0.05f).b, 0.3f) << "the bolt shows through the port";
  EXPECT_LT(std::abs(at(-0.4f, 0.05f).r - at(-0.4f, 0.05f).b), 0.1f) << "the side hides the bolt";
}

// The world box of a renderer's mesh.
void MeshWorldBox(kx::MeshRenderer& r, Vec3& lo, Vec3& hi) {
  const kx::Mesh& m = r.GetMesh();
  kx::Mat4 model = r.GetTransform().LocalToWorld();
  lo = Vec3(1e9f);
  hi = Vec3(-1e9f);
  for (int c = 0; c < 8; ++c) {
    Vec3 local((c & 1) ? m.boundsMax.x : m.boundsMin.x, (c & 2) ? m.boundsMax.y : m.boundsMin.y, (c & 4) ? m.boundsMax.z : m.boundsMin.z);
    Vec3 p(model * kx::Vec4(local, 1.0f));
    lo = glm::min(lo, p);
    hi = glm::max(hi, p);
  }
}

TEST(GunLook, TheChargingHandleStaysJoinedToTheReceiverThroughItsTravel) {
  KX_REQUIRE_DISPLAY();
  constexpr int kW = 1280, kH = 720;
  guntest::Workshop w;
  ASSERT_NE(w.Gun(), nullptr);
  std::string error;
  auto off = kx::platform::OffscreenRenderer::Create(*w.tw, kW, kH, &error, 0);
  ASSERT_TRUE(off) << error;
  Gl(*w.tw).contactShadow = false;
  kx::SceneObject& gun = w.Gun()->Owner();
  kx::SceneObject* handle = w.Bolt()->handle.Get();
  ASSERT_NE(handle, nullptr);
  // The rear end of the upper receiver's rail, where the handle's channel starts.
  kx::MeshRenderer& rail = *gun.Find("Pivot/Recoil/Body/UpperRail")->GetComponent<kx::MeshRenderer>();
  const Vec3 receiverRear = Vec3(rail.GetTransform().LocalToWorld() * kx::Vec4(rail.GetMesh().boundsMin.x + 0.05f, 0.0f, 0.0f, 1.0f));
  auto image = [&](Vec3 world) {
    Vec2 s = w.Screen(world);
    return Vec2(s.x, static_cast<float>(kH) - s.y);
  };
  const float homeX = handle->GetTransform().Position().x;
  // Home, halfway and fully back (held there by the finger).
  for (float pull : {0.0f, 0.5f, 1.2f}) {
    SCOPED_TRACE(pull);
    Vec2 at(0.0f);
    if (pull > 0.0f) at = w.Drag(handle, {-pull, 0.0f}, 4, false);
    kx::Image withGun, background;
    ASSERT_TRUE(off->Render(withGun));
    gun.SetActive(false);
    ASSERT_TRUE(off->Render(background));
    gun.SetActive(true);
    if (pull > 1.0f) SaveIfAsked(withGun, "charging_handle_back");
    const kx::Mat4 toWorld = handle->GetTransform().LocalToWorld();
    if (pull > 0.0f) {
      EXPECT_LT(handle->GetTransform().Position().x, homeX - pull * 0.4f) << "the handle moved back";
    }
    // Every pixel along the line from the handle's middle to the rail's rear, just below
    // the handle, is part of the gun: no daylight between the handle and the receiver.
    const kx::Mesh& handleMesh = handle->GetComponent<kx::MeshRenderer>()->GetMesh();
    const Vec3 rear = Vec3(glm::inverse(toWorld) * kx::Vec4(receiverRear, 1.0f));
    const float below = handleMesh.boundsMin.y - 0.03f;
    int gaps = 0, samples = 0;
    for (float t = 0.0f; t <= 1.0f; t += 1.0f / 64.0f) {
      Vec2 p = image(Vec3(toWorld * kx::Vec4(rear.x * t, below, 0.0f, 1.0f)));
      ++samples;
      if (kxtest::ColorDistance(withGun.Pixel(static_cast<int>(p.x), static_cast<int>(p.y)), background.Pixel(static_cast<int>(p.x), static_cast<int>(p.y))) < 0.04f)
        ++gaps;
    }
    EXPECT_EQ(gaps, 0) << "of " << samples << " points";
    if (pull > 0.0f) w.Release(at);
    w.SettleGun();
  }
}

// The bolt seen through an ejection port is drawn inside the receiver: through its whole
// travel it shows in the port and nowhere else (no part of it slides out over the receiver).
TEST(GunLook, BoltsShowThroughTheirPortsAndNowhereElseThroughTheirTravel) {
  KX_REQUIRE_DISPLAY();
  struct Case {
    const char* gun;
    std::vector<const char*> bolt;  // the parts that show through the port, under the handle
    std::vector<float> pulls;       // world units the handle is held back
    const char* port;               // the dark inside behind the opening
    const char* grab;               // what the finger pulls, when not the handle itself
    bool closed;                    // the bolt shows in the port at rest
  } cases[] = {
      {"AssaultRifle", {"CarrierFlank", "BoltHead", "CamPin"}, {0.0f, 0.5f, 1.2f}, "Pivot/Recoil/Body/EjectionPort", nullptr, true},
      {"PumpShotgun", {"BoltFace", "Extractor", "BoltLug"}, {0.0f, 1.2f}, "Pivot/Recoil/Body/EjectionPort", nullptr, true},
      // Its port cover is shut at first; the carrier runs inside the receiver behind it.
      {"AmericanRifle", {"CarrierBody", "CarrierKey", "CamPin"}, {0.0f, 0.5f, 1.2f}, "Pivot/Recoil/Body/PortFrame", "Pivot/Recoil/Bolt/ChargingHandle", false},
  };
  constexpr int kW = 1280, kH = 720;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.gun);
    guntest::Workshop w(c.gun);
    Gun* gun = w.manager ? w.manager->Gun() : nullptr;
    ASSERT_NE(gun, nullptr);
    std::string error;
    auto off = kx::platform::OffscreenRenderer::Create(*w.tw, kW, kH, &error, 0);
    ASSERT_TRUE(off) << error;
    Gl(*w.tw).contactShadow = false;
    if (w.Gun() && w.Gun()->SafetySwitch()) w.SetSafety(SafetySwitch::SafetyMode::Single);  // on safe the bolt moves only a little
    kx::SceneObject* handle = gun->BoltCarrier()->handle.Get();
    ASSERT_NE(handle, nullptr);
    std::vector<kx::SceneObject*> parts;
    for (const char* name : c.bolt) {
      parts.push_back(handle->Find(name));
      ASSERT_NE(parts.back(), nullptr) << name;
    }
    kx::SceneObject* grab = c.grab ? gun->Owner().Find(c.grab) : handle;
    ASSERT_NE(grab, nullptr);
    Vec3 lo, hi;
    MeshWorldBox(*gun->Owner().Find(c.port)->GetComponent<kx::MeshRenderer>(), lo, hi);
    Vec2 a = w.Screen(lo), b = w.Screen(hi);
    const int px0 = static_cast<int>(a.x) - 2, px1 = static_cast<int>(b.x) + 2, py0 = kH - static_cast<int>(b.y) - 2, py1 = kH - static_cast<int>(a.y) + 2;
    const float homeX = handle->GetTransform().Position().x;
    for (float pull : c.pulls) {
      SCOPED_TRACE(pull);
      Vec2 at(0.0f);
      if (pull > 0.0f) {
        at = w.Drag(grab, {-pull, 0.0f}, 4, false);
        EXPECT_LT(handle->GetTransform().Position().x, homeX - pull * 0.4f) << "the bolt moved back";
      }
      kx::Image shown, hidden;
      ASSERT_TRUE(off->Render(shown));
      for (kx::SceneObject* part : parts) part->SetActive(false);
      ASSERT_TRUE(off->Render(hidden));
      for (kx::SceneObject* part : parts) part->SetActive(true);
      if (pull > 1.0f) SaveIfAsked(shown, std::string("port_") + c.gun);
      int inside = 0, outside = 0;
      Vec2 stray(0.0f);
      for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
          if (kxtest::ColorDistance(shown.Pixel(x, y), hidden.Pixel(x, y)) > 0.03f) {
            if (x >= px0 && x <= px1 && y >= py0 && y <= py1) {
              ++inside;
            } else {
              ++outside;
              stray = Vec2(x, y);
            }
          }
      // Closed, the bolt fills the port; pulled back it may clear it.
      if (pull == 0.0f && c.closed) {
        EXPECT_GT(inside, 100) << "the bolt shows through the port";
      }
      EXPECT_EQ(outside, 0) << "e.g. at " << stray.x << "," << stray.y << "; the port is " << px0 << "-" << px1 << " x " << py0 << "-" << py1;
      if (pull > 0.0f) w.Release(at);
      w.StepUntil([&] { return !gun->IsInTransition(); });
    }
  }
}

TEST(GunLook, TheRiflesBrassIsWarmAndItsMetalAndPolymerAreNeutralAndApart) {
  KX_REQUIRE_DISPLAY();
  constexpr int kW = 1280, kH = 720;
  guntest::Workshop w;
  ASSERT_NE(w.Gun(), nullptr);
  std::string error;
  auto off = kx::platform::OffscreenRenderer::Create(*w.tw, kW, kH, &error, 0);
  ASSERT_TRUE(off) << error;
  kx::Image img;
  ASSERT_TRUE(off->Render(img));
  SaveIfAsked(img, "rifle_materials");
  kx::SceneObject& gun = w.Gun()->Owner();
  // The largest visible part of each material, measured over the middle of its projection.
  auto measure = [&](const std::string& material, float& highlight) {
    kx::MeshRenderer* best = nullptr;
    float bestArea = 0.0f;
    for (kx::MeshRenderer* r : gun.GetComponentsInChildren<kx::MeshRenderer>()) {
      if (r->material != material || !r->Owner().ActiveInHierarchy() || !r->Enabled()) continue;
      Vec3 lo, hi;
      MeshWorldBox(*r, lo, hi);
      float area = (hi.x - lo.x) * (hi.y - lo.y);
      if (area > bestArea) bestArea = area, best = r;
    }
    EXPECT_NE(best, nullptr) << material;
    if (!best) return Color(0.0f);
    Vec3 lo, hi;
    MeshWorldBox(*best, lo, hi);
    Vec2 a = w.Screen(glm::mix(lo, hi, 0.3f)), b = w.Screen(glm::mix(lo, hi, 0.7f));
    int x0 = static_cast<int>(a.x), x1 = static_cast<int>(b.x), y0 = kH - static_cast<int>(b.y), y1 = kH - static_cast<int>(a.y);
    std::vector<float> lumas;
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) lumas.push_back(Luma(img.Pixel(x, y)));
    std::sort(lumas.begin(), lumas.end());
    highlight = lumas.empty() ? 0.0f : lumas[lumas.size() * 98 / 100] - lumas[lumas.size() / 2];
    return kxtest::MeanColor(img, x0, y0, x1 + 1, y1 + 1);
  };
  float metalHighlight = 0.0f, polymerHighlight = 0.0f;
  Color metal = measure("gun_metal", metalHighlight), polymer = measure("polymer", polymerHighlight);
  // The brass that shows: the top round of the magazine, where it peeks above the body.
  kx::MeshRenderer* top = nullptr;
  for (kx::MeshRenderer* r : w.tw->FindObjectsOfType<kx::MeshRenderer>())
    if (r->material == "brass" && r->Owner().ActiveInHierarchy() && (!top || r->GetTransform().Position().y > top->GetTransform().Position().y)) top = r;
  ASSERT_NE(top, nullptr);
  Vec3 lo, hi;
  MeshWorldBox(*top, lo, hi);
  std::vector<Color> brassPixels;
  Vec2 a = w.Screen(lo), b = w.Screen(hi);
  for (int y = kH - static_cast<int>(b.y); y <= kH - static_cast<int>(a.y); ++y)
    for (int x = static_cast<int>(a.x); x <= static_cast<int>(b.x); ++x) brassPixels.push_back(img.Pixel(x, y));
  std::sort(brassPixels.begin(), brassPixels.end(), [](const Color& p, const Color& q) { return p.r - p.b > q.r - q.b; });
  ASSERT_GT(brassPixels.size(), 40u);
  Color brass = MeanOf(brassPixels, 0, 30);
  EXPECT_GT(brass.r - brass.b, 0.25f) << "brass reads as brass";
  EXPECT_LT(std::abs(metal.r - metal.b), 0.06f);
  EXPECT_LT(std::abs(polymer.r - polymer.b), 0.06f);
  EXPECT_GT(kxtest::ColorDistance(metal, polymer), 0.04f) << "metal and polymer look apart";
  // The machined metal's finish catches more light across it than the stippled polymer's.
  EXPECT_GT(metalHighlight, polymerHighlight);
}

#endif

}  // namespace
