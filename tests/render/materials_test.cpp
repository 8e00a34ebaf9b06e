// Materials, named resources and frames built for the null backend (no GPU needed).
#include <gtest/gtest.h>

#include "engine/camera/camera.h"
#include "engine/content/content_names.h"
#include "engine/core/log.h"
#include "engine/particles/particle_system.h"
#include "engine/render/renderer.h"
#include "engine/render/renderers.h"
#include "engine/render/resources.h"
#include "render_support.h"
#include "support/test_world.h"

namespace {

using kx::Color;
using kx::Vec2;
using kx::Vec3;
using kx::Vec4;

// A content folder with two materials and a small PNG texture.
struct Content {
  // Each test declares its Content before the world that reads this path, so the folder object
  // outlives the world.
  kxtest::TempDir dir;
  Content() {
    // The tests below rely on these numbers: metallic 0.9, texture scale (2, 3) and a
    // three-component colour, which they expect to read back with alpha 1.
    dir.Write("materials/steel.json", R"({"shader": "lit", "colors": {"_Color": [0.5, 0.5, 0.6]}, "floats": {"_Metallic": 0.9},
      "textures": {"_MainTex": "dots"}, "textureScales": {"_MainTex": [2, 3]}})");
    // Two wrong entries beside one good float, so a test can tell whether a bad entry spoils only
    // itself or the whole material.
    dir.Write("materials/broken.json", R"({"shader": "glass", "colors": {"_Color": "red"}, "floats": {"_Metallic": 0.4}})");
    dir.Write("materials/damaged.json", "{not json");
    dir.Write("scenes/scene_list.json", R"({"scenes": []})");
    kx::Image img;
    img.width = 2;
    img.height = 1;
    // Two RGBA pixels in one row, red then blue. They differ so that a swapped column or channel
    // shows up when the PNG is read back.
    img.rgba = {255, 0, 0, 255, 0, 0, 255, 255};
    // Nothing above has put a file in textures, so the folder is made here before the PNG is
    // written.
    std::filesystem::create_directories(dir.path + "/textures");
    img.WritePng(dir.File("textures/dots.png"));
  }
};

TEST(Materials, AnEditGivesTheRendererItsOwnCopyAndLeavesTheSharedOneAlone) {
  Content content;
  kxtest::TestWorld w("", content.dir.path);
  auto* a = kxtest::AddMesh(*w, "A", "box", Vec3(1), Vec3(0), Color(1), "steel");
  auto* b = kxtest::AddMesh(*w, "B", "box", Vec3(1), Vec3(0), Color(1), "steel");
  // Kept as a reference, not a copy, so the checks after the edits look at the shared object
  // itself and can also compare its address.
  const kx::Material& shared = a->SharedMaterial();
  EXPECT_EQ(&shared, &b->SharedMaterial());
  EXPECT_EQ(&a->CurrentMaterial(), &shared) << "reading does not make a copy";
  EXPECT_FALSE(a->HasMaterialInstance());
  EXPECT_FLOAT_EQ(a->GetFloat("_Metallic"), 0.9f);

  // The first setter creates the private copy, so the checks for "no instance yet" have to stay
  // above this line. The four calls cover a colour, a float, a texture scale and a vector.
  a->SetColor("_CamoRedTint", Color(1, 0, 0, 1));
  a->SetFloat("_HeatPower", 0.5f);
  a->SetTextureScale("_MainTex", Vec2(4, 4));
  a->SetVector("_PatternTiling", Vec4(2, 2, 0, 0));
  EXPECT_TRUE(a->HasMaterialInstance());
  EXPECT_NE(&a->CurrentMaterial(), &shared);
  EXPECT_EQ(a->GetColor("_CamoRedTint"), Color(1, 0, 0, 1));
  EXPECT_FLOAT_EQ(a->GetFloat("_HeatPower"), 0.5f);
  EXPECT_EQ(a->GetTextureScale("_MainTex"), Vec2(4, 4));
  EXPECT_EQ(a->GetVector("_PatternTiling"), Vec4(2, 2, 0, 0));
  // Nobody sets _Metallic on this renderer, so 0.9 can only have come from steel.json by way of
  // the copy.
  EXPECT_FLOAT_EQ(a->GetFloat("_Metallic"), 0.9f) << "the copy starts from the shared values";
  // The shared material and the other renderer see none of it.
  EXPECT_FALSE(shared.HasProperty("_CamoRedTint"));
  EXPECT_FALSE(b->HasMaterialInstance());
  // (2, 3) is the scale in steel.json; (4, 4) here would mean the edit had reached the shared
  // material. The next check reads a float that steel.json does not set, which gives 0.
  EXPECT_EQ(b->GetTextureScale("_MainTex"), Vec2(2, 3));
  EXPECT_FLOAT_EQ(b->GetFloat("_HeatPower"), 0.0f);
  // Back to the shared material drops the copy.
  a->SetSharedMaterial("steel");
  // The name passed is the one the renderer already had, so the copy is dropped even when the
  // shared material stays the same.
  EXPECT_FALSE(a->HasMaterialInstance());
}

TEST(Materials, BaseColourIsTheRendererTintTimesTheMaterialColour) {
  Content content;
  kxtest::TestWorld w("", content.dir.path);
  auto* r = kxtest::AddMesh(*w, "A", "box", Vec3(1), Vec3(0), Color(0.5f, 1.0f, 1.0f, 1.0f), "steel");
  // Component by component: 0.5 * 0.5 = 0.25, 1 * 0.5 = 0.5, 1 * 0.6 = 0.6, and alpha 1 * 1 = 1.
  EXPECT_EQ(r->GetColor("_Color"), Color(0.25f, 0.5f, 0.6f, 1.0f));
  r->SetColor("_Color", Color(0.2f, 0.4f, 0.6f, 1.0f));
  // If the old tint still applied, red would come back as 0.5 * 0.2 = 0.1. Setting the colour
  // therefore also turns the tint white, as the next check shows, and the product is the value
  // that was set.
  EXPECT_EQ(r->GetColor("_Color"), Color(0.2f, 0.4f, 0.6f, 1.0f)) << "what is set is what is drawn";
  EXPECT_EQ(r->color, Color(1.0f));
  EXPECT_EQ(r->SharedMaterial().GetColor("_Color"), Color(0.5f, 0.5f, 0.6f, 1.0f));
}

TEST(Materials, SameNameGivesTheSameObjectAndBadEntriesAreReportedOnce) {
  Content content;
  kxtest::TestWorld w("", content.dir.path);
  // Capturing starts before the first lookup, because the counts at the end need every message
  // those lookups produce.
  kx::LogCapture log;
  kx::Resources& res = w->System<kx::Resources>();
  auto steel = res.GetMaterial("steel");
  EXPECT_EQ(steel, res.GetMaterial("steel"));
  // The material returns a raw pointer and the resources a smart one, hence get(). Equal addresses
  // mean both lookups ended at one texture object.
  EXPECT_EQ(steel->GetTexture("_MainTex"), res.GetTexture("dots").get()) << "textures named inside materials are shared";
  EXPECT_EQ(res.GetTexture("dots")->Width(), 2);
  // Column 1 holds the second pixel written by Content, bytes 0, 0, 255, 255, which is opaque
  // blue.
  EXPECT_EQ(res.GetTexture("dots")->Pixels().Pixel(1, 0), Color(0, 0, 1, 1));
  EXPECT_EQ(res.GetTexture("camo/woodland"), res.GetTexture("camo/woodland"));
  // Content has no camo files, so this also rules out that both names end at one common default
  // texture.
  EXPECT_NE(res.GetTexture("camo/woodland"), res.GetTexture("camo/desert"));

  // A damaged or partly wrong material keeps its defaults where it is wrong.
  auto broken = res.GetMaterial("broken");
  // "glass" is not a known shader and "red" is not a list of numbers, so both keep their defaults,
  // Lit and white. The valid _Metallic beside them is still read.
  EXPECT_EQ(broken->shader, kx::ShaderKind::Lit);
  EXPECT_EQ(broken->GetColor("_Color"), Color(1.0f));
  EXPECT_FLOAT_EQ(broken->GetFloat("_Metallic"), 0.4f);
  EXPECT_TRUE(log.Contains("unknown shader"));
  EXPECT_TRUE(log.Contains("colour _Color"));
  auto damaged = res.GetMaterial("damaged");
  EXPECT_EQ(damaged->GetColor("_Color"), Color(1.0f));
  EXPECT_TRUE(log.Contains("Material \"damaged\" cannot be read"));

  // Missing names and names that try to leave the content folder: one message, a default.
  for (const char* name : {"nowhere", "../materials/steel", "/etc/passwd", "a//b"}) {
    auto m = res.GetMaterial(name);
    // The default is remembered under the bad name, so a second lookup returns the same object
    // instead of building another one.
    EXPECT_EQ(m, res.GetMaterial(name));
    EXPECT_EQ(m->GetColor("_Color"), Color(1.0f)) << name;
    auto t = res.GetTexture(name);
    EXPECT_EQ(t->Pixels().Pixel(0, 0), Color(1.0f)) << name;
  }
  // The loop asks for this material twice, yet the message appears once because the second lookup
  // finds the remembered default.
  EXPECT_EQ(log.Count("Material \"nowhere\" not found"), 1u);
  EXPECT_EQ(log.Count("\"../materials/steel\" is not allowed"), 2u);  // material and texture
  EXPECT_FALSE(kx::IsSafeContentName(".."));
  EXPECT_TRUE(kx::IsSafeContentName("camo/woodland"));
}

TEST(Materials, JsonRoundTripKeepsEveryProperty) {
  kxtest::TestWorld w;
  kx::Resources& res = w->System<kx::Resources>();
  kx::Material m("paint");
  m.blend = kx::BlendMode::Additive;
  m.SetColor("_Color", Color(0.1f, 0.2f, 0.3f, 0.4f));
  m.SetFloat("_Glossiness", 0.7f);
  m.SetVector("_PatternTiling", Vec4(3, 3, 0.5f, 0));
  m.SetTexture("_CamoPatternMap", res.GetTexture("camo/tiger"));
  m.SetTextureOffset("_MainTex", Vec2(0.25f, 0));
  kx::Material back("copy");
  std::vector<std::string> errors;
  // Textures need the resources to be found again, so the same Resources object is passed in. With
  // another one the pointer comparison on _CamoPatternMap below could not hold.
  back.ReadJson(m.ToJson(), &res, errors);
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(back.blend, kx::BlendMode::Additive);
  EXPECT_EQ(back.GetColor("_Color"), m.GetColor("_Color"));
  EXPECT_FLOAT_EQ(back.GetFloat("_Glossiness"), 0.7f);
  EXPECT_EQ(back.GetVector("_PatternTiling"), Vec4(3, 3, 0.5f, 0));
  EXPECT_EQ(back.GetTexture("_CamoPatternMap"), m.GetTexture("_CamoPatternMap"));
  EXPECT_EQ(back.GetTextureOffset("_MainTex"), Vec2(0.25f, 0));
  // Only the offset was set on _MainTex, so the scale has to survive the round trip as its default
  // (1, 1).
  EXPECT_EQ(back.GetTextureScale("_MainTex"), Vec2(1, 1));
}

TEST(Textures, CamouflageMasksTileAndUseTheirRegions) {
  // Walks the enum by number, which relies on the styles running from 0 to kCamoStyleCount - 1
  // without gaps.
  for (int s = 0; s < kx::textures::kCamoStyleCount; ++s) {
    auto style = static_cast<kx::textures::CamoStyle>(s);
    kx::Image img = kx::textures::Camo(style, 64, 3);
    int counts[4] = {0, 0, 0, 0};
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x) {
        Color c = img.Pixel(x, y);
        // Red, green and blue mark regions 1 to 3 and a pixel with no strong channel is region 0.
        // For example (0, 1, 0) gives 2. A pixel in two regions, such as (1, 1, 0), would sum to 2
        // and fail the check below.
        int cls = c.r > 0.5f ? 1 : c.g > 0.5f ? 2 : c.b > 0.5f ? 3 : 0;
        ++counts[cls];
        EXPECT_LE(c.r + c.g + c.b, 1.0f) << "one region per pixel";
      }
    int used = 0;
    for (int n : counts) used += n > 0;
    EXPECT_GE(used, 3) << kx::textures::CamoStyleName(style);
    // Seamless: opposite edges agree more than random pixels would.
    int edgeSame = 0;
    // Columns 0 and 63 become neighbours when the image repeats. Each row where they match adds
    // one, and more than half of the 64 rows must do so.
    for (int y = 0; y < 64; ++y) edgeSame += img.Pixel(0, y) == img.Pixel(63, y);
    EXPECT_GT(edgeSame, 32) << kx::textures::CamoStyleName(style);
    EXPECT_EQ(kx::textures::Camo(style, 64, 3).rgba, img.rgba) << "generation is repeatable";
    kx::textures::CamoStyle parsed;
    // An ASSERT, because parsed has no value of its own until the call succeeds.
    ASSERT_TRUE(kx::textures::ParseCamoStyle(kx::textures::CamoStyleName(style), parsed));
    EXPECT_EQ(parsed, style);
  }
}

TEST(NullRenderer, FrameHoldsWhatIsActiveSortedForDrawing) {
  kxtest::TestWorld w;
  kxtest::AddCamera(*w, 5.0f);
  auto* near = kxtest::AddMesh(*w, "Near", "box", Vec3(1), Vec3(0, 0, -1));
  auto* far = kxtest::AddMesh(*w, "Far", "box", Vec3(1), Vec3(0, 0, 3));
  auto* hidden = kxtest::AddMesh(*w, "Hidden", "box", Vec3(1), Vec3(0));
  // Two separate ways to leave the frame: here the whole object is inactive, while "Off" below
  // keeps its object active and disables just the renderer.
  hidden->Owner().SetActive(false);
  auto* off = kxtest::AddMesh(*w, "Off", "box", Vec3(1), Vec3(0));
  off->SetEnabled(false);
  auto* glass = kxtest::AddMesh(*w, "Glass", "sphere", Vec3(1), Vec3(0), Color(1), "sprite");
  kx::SceneObject* s1 = w->CreateObject("Back sprite");
  s1->GetTransform().SetPosition(Vec3(0, 0, 2));
  s1->AddComponent<kx::SpriteRenderer>();
  kx::SceneObject* s2 = w->CreateObject("Front sprite");
  s2->GetTransform().SetPosition(Vec3(0, 0, -2));
  s2->AddComponent<kx::SpriteRenderer>()->additive = true;
  kx::SceneObject* s3 = w->CreateObject("Top sprite");
  s3->GetTransform().SetPosition(Vec3(0, 0, 5));
  // At z = 5 this is the farthest sprite, so depth alone would draw it first. The sorting order
  // has to override that and put it last.
  s3->AddComponent<kx::SpriteRenderer>()->sortingOrder = 3;
  auto* ps = w->CreateObject("Sparks")->AddComponent<kx::ParticleSystem>();
  ps->burstCount = 5;
  ps->Play();
  w.Step(0.02f);

  kx::Renderer& renderer = w->System<kx::Renderer>();
  kx::RenderFrame frame = renderer.BuildFrame(800, 600);
  ASSERT_EQ(frame.passes.size(), 1u);
  const kx::CameraPass& pass = frame.passes[0];
  EXPECT_EQ(pass.viewport, Vec4(0, 0, 800, 600));
  ASSERT_EQ(pass.opaque.size(), 2u);
  EXPECT_EQ(pass.opaque[0].mesh, &near->GetMesh());
  EXPECT_LT(pass.opaque[0].viewDepth, pass.opaque[1].viewDepth) << "opaque front to back";
  (void)far;
  ASSERT_EQ(pass.transparentMeshes.size(), 1u);
  EXPECT_EQ(pass.transparentMeshes[0].material, &glass->CurrentMaterial());
  // Transparent items: same sorting order back to front, higher orders last.
  ASSERT_EQ(pass.transparentOrder.size(), 5u);
  std::vector<float> depths;
  for (std::size_t i = 0; i + 1 < pass.transparentOrder.size(); ++i) {
    const auto& t = pass.transparentOrder[i];
    // The index points into one of two lists, and isMesh says which. The loop stops before the
    // last item, whose higher sorting order exempts it from the depth order.
    depths.push_back(t.isMesh ? pass.transparentMeshes[t.index].viewDepth : pass.quads[t.index].viewDepth);
  }
  // Ascending when read backwards means descending depth: the sprite at z = 2, then the items at z
  // = 0, then the sprite at z = -2.
  EXPECT_TRUE(std::is_sorted(depths.rbegin(), depths.rend()));
  const auto& last = pass.transparentOrder.back();
  ASSERT_FALSE(last.isMesh);
  EXPECT_EQ(pass.quads[last.index].sortingOrder, 3);
  std::size_t particleQuads = 0;
  // Each quad has four vertices, so the particle batch with 20 vertices counts as 5 and a sprite
  // as 1.
  for (const auto& q : pass.quads) particleQuads += q.vertices.size() / 4;
  EXPECT_EQ(particleQuads, 3u + 5u);

  renderer.DrawFrame(800, 600);
  auto& null = static_cast<kx::NullRenderBackend&>(renderer.Backend());
  // Still 1 although BuildFrame ran earlier, as building a frame does not reach the backend. The
  // totals that follow are 2 opaque + 1 glass meshes and 3 sprites + 5 particles.
  EXPECT_EQ(null.frames, 1);
  EXPECT_EQ(null.lastMeshes, 3u);
  EXPECT_EQ(null.lastQuads, 8u);
  EXPECT_STREQ(renderer.Backend().Name(), "null");
}

}  // namespace
