// Saved builds: the stored text, what a snapshot records and restores, and damaged or foreign
// entries met by the real workshop.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "app/game_manager.h"
#include "engine/camera/camera.h"
#include "core/build_level_manager.h"
#include "core/init_behaviour.h"
#include "core/state_save.h"
#include "engine/content/component_registry.h"
#include "engine/content/content_store.h"
#include "engine/core/log.h"
#include "engine/render/renderers.h"
#include "engine/render/resources.h"
#include "engine/render/texture.h"
#include "engine/scene/scene_object.h"
#include "gun/gun.h"
#include "storage/build_object_source.h"
#include "storage/pref_manager.h"
#include "storage/resource_manager.h"
#include "storage/saved_builds/material_save_part.h"
#include "storage/saved_builds/save_and_restore.h"
#include "storage/saved_builds/save_node_json.h"
#include "storage/saved_builds/sprite_build_marker.h"
#include "storage/saved_builds/sprite_save_part.h"
#include "support/test_world.h"

using Database::SaveAndRestore;
using Database::SaveNode;
using kxtest::TempDir;
using kxtest::TestWorld;

namespace {

// Names the objects whose active flags a restore may change (the gun builder's role).
class BuildObjectsProbe : public kx::Component, public Database::IBuildObjectSource, public IInitializable {
  KX_COMPONENT(BuildObjectsProbe)
 public:
  // Starts false, and a test calls Init on the probe to stand for a builder that has already run
  // before the restore.
  bool initialized = false;
  bool Initialized() const override { return initialized; }
  void Init() override { initialized = true; }
  std::vector<kx::Ref<kx::SceneObject>> objects;
  std::vector<kx::SceneObject*> BuildItemObjects() const override {
    std::vector<kx::SceneObject*> out;
    for (const auto& o : objects) out.push_back(o.Get());
    return out;
  }
};

// A gun's ordered initialisation.
class ProbeGun : public InitBehaviour {
  // Its laterInitializables list, filled from the template JSON, gives the order that
  // SavedBuildOrder checks.
  KX_COMPONENT(ProbeGun)
};

// Marks a sprite slot (the sprite-type part builder's role).
class SpriteSlotProbe : public kx::Component, public Database::ISpriteBuildMarker {
  KX_COMPONENT(SpriteSlotProbe)
};

// The closing members of a node without parts. Expected texts are compared byte for byte, so this
// order must match the writer's.
const std::string kNoParts = R"("spriteSaveParts":[],"materialSaveParts":[])";

// Gives a childless node in the writer's member order. The materials argument is a whole array,
// brackets included, and names go in unescaped, so they must not contain quotes or backslashes.
std::string Leaf(const std::string& name, bool enabled, const std::string& materials = "[]") {
  return R"({"name":")" + name + R"(","isEnabled":)" + (enabled ? "true" : "false") +
         R"(,"childs":[],"spriteSaveParts":[],"materialSaveParts":)" + materials + "}";
}
// Unlike the materials argument of Leaf, childs comes without brackets: nodes joined by commas, or
// an empty string for none. The root is written as enabled.
std::string Tree(const std::string& root, const std::string& childs) {
  return R"({"name":")" + root + R"(","isEnabled":true,"childs":[)" + childs + "]," + kNoParts + "}";
}
// Gives a one-element array ready for Leaf. The textures argument needs its own brackets too.
std::string MaterialPart(const std::string& material, const std::string& textures = "[]") {
  return R"([{"materialName":")" + material + R"(","propertyAndColors":[],"propertyAndTextures":)" + textures + "}]";
}

// A gun-like tree in a plain world: the root carries SaveAndRestore.
struct Rig {
  // The root's name is also the end of the preference key, so the default rig stores under
  // "save_objectGun_T".
  explicit Rig(const std::string& rootName = "Gun_T") {
    ResourceManager::Ensure(*w);
    root = w->CreateObject(rootName);
    saver = root->AddComponent<SaveAndRestore>();
  }
  kx::SceneObject* Add(const std::string& name, kx::SceneObject* parent = nullptr) {
    return w->CreateObject(name, parent ? parent : root);
  }
  // Assigns the material by name and leaves it shared; a later SetColor is what turns it into an
  // instance.
  kx::MeshRenderer* Mesh(kx::SceneObject* o, const std::string& material) {
    auto* r = o->AddComponent<kx::MeshRenderer>();
    r->material = material;
    return r;
  }
  // The fallback text tells a key that was never written from one that holds an empty string.
  std::string Stored() { return PrefManager::GetString("save_object" + root->Name(), "<absent>"); }
  // Must come before Init for the text to be met by the first restore.
  void Plant(const std::string& text) { PrefManager::SetString("save_object" + root->Name(), text); }
  // Gives the root a build object source. Without this call the root has none, and a restore
  // leaves the children's active flags as they are.
  BuildObjectsProbe* Switchable(std::vector<kx::SceneObject*> objects) {
    auto* probe = root->AddComponent<BuildObjectsProbe>();
    for (auto* o : objects) probe->objects.emplace_back(o);
    return probe;
  }

  // Declared first so that the world exists before the constructor body uses it. The two pointers
  // below refer to objects the world holds; the rig does not delete them.
  TestWorld w;
  kx::SceneObject* root = nullptr;
  SaveAndRestore* saver = nullptr;
};

// Writes a node holding just this part and cuts the part out of the text. It relies on
// materialSaveParts being the last member: the final two characters dropped are the array's "]"
// and the node's "}".
std::string WrittenPart(const Database::MaterialSavePart& part) {
  Database::SaveNodeJson node;
  node.materialSaveParts.push_back(part);
  std::string all = Database::savejson::Write(node);
  std::string head = R"("materialSaveParts":[)";
  auto at = all.find(head) + head.size();
  return all.substr(at, all.size() - at - 2);
}

TEST(SavedBuildFormat, TheSnapshotIsStoredByteForByte) {
  Rig rig;
  rig.Add("A");
  // An inactive child is still recorded, with isEnabled false, rather than left out.
  rig.Add("B")->SetActive(false);
  rig.saver->Init();
  EXPECT_EQ(rig.Stored(), "<absent>") << "nothing is written at start-up";
  rig.saver->Save();
  EXPECT_EQ(rig.Stored(),
            R"({"name":"Gun_T","isEnabled":true,"childs":[{"name":"A","isEnabled":true,"childs":[],"spriteSaveParts":[],"materialSaveParts":[]},{"name":"B","isEnabled":false,"childs":[],"spriteSaveParts":[],"materialSaveParts":[]}],"spriteSaveParts":[],"materialSaveParts":[]})");
}

TEST(SavedBuildFormat, MaterialPartsListTintsThenPatternThenTiling) {
  Rig rig;
  auto* steel = rig.Mesh(rig.Add("Steel"), "gun_steel");
  auto* camo = rig.Mesh(rig.Add("Camo"), "camo_polymer");
  auto steelPart = Database::MaterialSavePart::Create(steel->Owner());
  ASSERT_NE(steelPart, nullptr);
  EXPECT_EQ(WrittenPart(*steelPart), R"({"materialName":"gun_steel","propertyAndColors":[],"propertyAndTextures":[]})");

  // Red is NaN and green infinite, so both should be stored as 0, while the finite blue 0.5 must
  // survive.
  camo->SetColor("_CamoBlueTint", kx::Color(NAN, INFINITY, 0.5f, 1.0f));  // an instance: "camo_polymer (Instance)"
  auto camoPart = Database::MaterialSavePart::Create(camo->Owner());
  ASSERT_NE(camoPart, nullptr);
  // The stored name has no " (Instance)" suffix, so it can be looked up again as a shared
  // material. Both kinds of texture entry share one shape: the pattern fills textureName and
  // leaves texScale 0, and the tiling does the reverse.
  EXPECT_EQ(WrittenPart(*camoPart),
            R"({"materialName":"camo_polymer","propertyAndColors":[)"
            R"({"name":"_CamoBlackTint","color":{"r":0.09,"g":0.08,"b":0.07,"a":1}},)"
            R"({"name":"_CamoRedTint","color":{"r":0.33,"g":0.24,"b":0.14,"a":1}},)"
            R"({"name":"_CamoGreenTint","color":{"r":0.25,"g":0.33,"b":0.17,"a":1}},)"
            R"({"name":"_CamoBlueTint","color":{"r":0,"g":0,"b":0.5,"a":1}}],)"
            R"("propertyAndTextures":[{"name":"_CamoPatternMap","textureName":"camo/woodland","texScale":0},)"
            R"({"name":"_PatternTiling","textureName":"","texScale":0.5}]})")
      << "non-finite numbers are written as 0, so the entry still loads";
  EXPECT_EQ(Database::MaterialSavePart::Create(*rig.Add("Bare")), nullptr) << "no renderer, no part";
}

TEST(SavedBuildFormat, ReadingBackPutsSpritePartsBeforeMaterialParts) {
  SaveNode node;
  node.name = "N";
  // The material part goes in first on purpose. The JSON form keeps two separate arrays, so the
  // mixed order of saveParts is lost and reading back lists the sprites ahead of the materials.
  node.saveParts.push_back(std::make_shared<Database::MaterialSavePart>());
  node.saveParts.push_back(std::make_shared<Database::SpriteSavePart>());
  auto read = Database::savejson::Read(Database::savejson::Write(node.ToJson()));
  ASSERT_TRUE(read.tree) << read.error;
  auto back = SaveNode::FromJson(*read.tree);
  ASSERT_EQ(back->saveParts.size(), 2u);
  EXPECT_EQ(back->saveParts[0]->PartType(), "SpriteSavePart");
  EXPECT_EQ(back->saveParts[1]->PartType(), "MaterialSavePart");
}

TEST(SavedBuildFormat, TextsOfTheWrongShapeAreRefusedWhole) {
  std::string deepNodes = "{\"name\":\"R\"}";
  for (int i = 0; i < 64; ++i) deepNodes = "{\"name\":\"R\",\"childs\":[" + deepNodes + "]}";  // 65 levels
  // These brackets are also unclosed, yet the expected reason is the depth, so the limit has to be
  // reported before the broken JSON is.
  std::string nested(100000, '[');
  struct Case {
    std::string text, reason;
  } cases[] = {
      {"", "empty"},
      {" \n", "empty"},
      {"{", "not JSON"},
      {"garbage", "not JSON"},
      {"[]", "the entry is not an object"},
      {"7", "the entry is not an object"},
      {R"({"name":7})", "name is not a string"},
      {R"({"name":"R","isEnabled":"yes"})", "isEnabled is not true or false"},
      {R"({"name":"R","childs":{}})", "childs is not an array"},
      {R"({"name":"R","childs":[1]})", "childs[0] is not an object"},
      {R"({"name":"R","materialSaveParts":[{"propertyAndColors":[{"name":"c","color":{"r":null}}]}]})",
       "materialSaveParts[0].propertyAndColors[0].color.r is not a number"},
      {R"({"name":"R","materialSaveParts":[{"propertyAndTextures":[{"texScale":1e300}]}]})", "texScale is not a number"},
      {nested, "nested deeper than 64 levels"},
      {deepNodes, "nested deeper than 64 levels"},
      {"{\"name\":\"" + std::string(Database::savejson::kMaxBytes, 'x') + "\"}", "larger than 1 MiB"},
  };
  // The reason is matched as a substring, so the reader may put a member path in front of it. The
  // 1e300 case is valid JSON but beyond what a float can hold, and is refused like a non-number.
  for (const Case& c : cases) {
    auto read = Database::savejson::Read(c.text);
    EXPECT_FALSE(read.tree) << c.text.substr(0, 60);
    EXPECT_NE(read.error.find(c.reason), std::string::npos) << c.text.substr(0, 60) << " -> " << read.error;
  }
  auto ok = Database::savejson::Read(R"({"name":"R"})");
  ASSERT_TRUE(ok.tree) << "absent members read as empty";
  // A missing isEnabled reads as true, so a sparse entry does not switch its object off.
  EXPECT_TRUE(ok.tree->isEnabled);
}

TEST(SavedBuildRestore, OnlyBuildObjectsTakeTheirStoredFlagAndNeverTheRoot) {
  // Runs once with a source naming the barrel and once with no source at all; in the second run
  // the barrel must stay on too.
  for (bool withSource : {true, false}) {
    Rig rig;
    kx::SceneObject* barrel = rig.Add("Barrel");
    kx::SceneObject* round = rig.Add("TopRound");
    if (withSource) rig.Switchable({barrel});
    // Every stored flag is false while the objects start active, so a flag applied where it should
    // not be shows up as a change.
    rig.Plant(R"({"name":"Gun_T","isEnabled":false,"childs":[)" + Leaf("Barrel", false) + "," + Leaf("TopRound", false) +
              "]," + kNoParts + "}");
    rig.saver->Init();
    EXPECT_TRUE(rig.root->ActiveSelf()) << "the root's flag is never applied";
    EXPECT_EQ(barrel->ActiveSelf(), !withSource) << "a build item object follows the snapshot";
    EXPECT_TRUE(round->ActiveSelf()) << "a simulation object keeps its state";
  }
}

TEST(SavedBuildRestore, TheKthNamesakeRestoresOntoTheKthChildOfThatName) {
  Rig rig;
  auto* first = rig.Mesh(rig.Add("Rail"), "default");
  // Sits between the two rails and is absent from the stored tree. The second Rail is child 2 of
  // the gun but node 1 of the snapshot, so matching by plain index would miss it; counting among
  // equal names finds it.
  rig.Add("Other");
  auto* second = rig.Mesh(rig.Add("Rail"), "default");
  rig.Plant(Tree("Gun_T", Leaf("Rail", true, MaterialPart("gun_steel")) + "," + Leaf("Rail", true, MaterialPart("brass"))));
  rig.saver->Init();
  EXPECT_EQ(first->material, "gun_steel");
  EXPECT_EQ(second->material, "brass");

  // A partial update of the second one changes the second node only.
  second->SetSharedMaterial("rubber");
  std::vector<kx::SceneObject*> changed{&second->Owner()};
  StateSaveManager::NotifyStateChanged(&changed, {});
  // The expected text still has no node for Other: a partial update rewrites the named object's
  // node and does not take a fresh snapshot of its siblings.
  EXPECT_EQ(rig.Stored(), Tree("Gun_T", Leaf("Rail", true, MaterialPart("gun_steel")) + "," +
                                            Leaf("Rail", true, MaterialPart("rubber"))));
}

TEST(SavedBuildRestore, IgnoredNamesAreNeitherRecordedNorRestoredWhateverTheirCase) {
  Rig rig;
  // Set ahead of Init, because the restore there already has to skip these names; the child below
  // differs from the entry in case alone.
  rig.saver->ignoreNames = {"MuzzleFlash"};
  auto* flash = rig.Mesh(rig.Add("muzzleFLASH"), "default");
  rig.Add("Kept");
  rig.Plant(Tree("Gun_T", Leaf("muzzleFLASH", true, MaterialPart("gun_steel"))));
  rig.saver->Init();
  EXPECT_EQ(flash->material, "default") << "a stored node of an ignored name is not applied";
  rig.saver->Save();
  EXPECT_EQ(rig.Stored(), Tree("Gun_T", Leaf("Kept", true)));
}

TEST(SavedBuildRestore, MissingResourcesKeepTheCurrentLookAndLogOnce) {
  Rig rig;
  auto* camo = rig.Mesh(rig.Add("Stock"), "camo_polymer");
  auto* body = rig.Mesh(rig.Add("Body"), "gun_steel");
  auto* decal = rig.Add("Decal")->AddComponent<kx::SpriteRenderer>();
  decal->sprite = "fx/spark";
  // Marks the decal as a sprite slot; without a marker SpriteSavePart::Create gives no part for an
  // object.
  decal->Owner().AddComponent<SpriteSlotProbe>();
  // The engine's own lookup substitutes white under the asked name; it still counts as missing.
  rig.w->System<kx::Resources>().GetTexture("camo/nonexistent");
  const std::string sprite = R"([{"spriteName":"no_such_sprite","isPacked":false,"texAtlasName":""}])";
  std::string stock = Leaf("Stock", true, MaterialPart("camo_polymer", R"([{"name":"_CamoPatternMap","textureName":"camo/nonexistent","texScale":0}])"));
  std::string decalNode = R"({"name":"Decal","isEnabled":true,"childs":[],"spriteSaveParts":)" + sprite + R"(,"materialSaveParts":[]})";
  rig.Plant(Tree("Gun_T", stock + "," + Leaf("Body", true, MaterialPart("no_such_material")) + "," + decalNode));
  kx::LogCapture log;
  rig.saver->Init();
  // A second restore meets the same three missing names again, so the counts of one below show
  // that a repeat is not logged.
  rig.saver->Refresh();
  kx::Texture* pattern = camo->GetTexture("_CamoPatternMap");
  ASSERT_NE(pattern, nullptr);
  EXPECT_EQ(pattern->Name(), "camo/woodland") << "the pattern stays, not white";
  EXPECT_EQ(body->material, "gun_steel");
  EXPECT_EQ(decal->sprite, "fx/spark");
  EXPECT_EQ(log.Count("texture \"camo/nonexistent\" not found"), 1u);
  EXPECT_EQ(log.Count("material \"no_such_material\" not found"), 1u);
  EXPECT_EQ(log.Count("sprite \"no_such_sprite\" not found"), 1u);
}

TEST(SavedBuildRestore, ALookRoundTripsThroughTheStoreAndTilingKeepsItsOffset) {
  Rig rig;
  auto probe = std::make_shared<kx::Material>("tiling_probe");
  // The offset in z and w is not zero, so a restore that overwrote it would be noticed.
  probe->SetVector("_PatternTiling", kx::Vec4(1, 3, 0.25f, 0.75f));
  probe->SetTexture("_CamoPatternMap", rig.w->System<kx::Resources>().GetTexture("camo/woodland"));
  probe->SetColor("_CamoRedTint", kx::Color(0, 0, 0, 1));
  rig.w->System<kx::Resources>().AddMaterial(probe);
  auto* stock = rig.Mesh(rig.Add("Stock"), "tiling_probe");
  auto* decal = rig.Add("Decal")->AddComponent<kx::SpriteRenderer>();
  decal->sprite = "fx/spark";
  auto* unmarked = rig.Add("Plain")->AddComponent<kx::SpriteRenderer>();
  unmarked->sprite = "fx/spark";
  decal->Owner().AddComponent<SpriteSlotProbe>();
  rig.saver->Init();

  // Changes the instance and leaves the shared tiling_probe as it was, so its offset of 0.25 and
  // 0.75 is still there to return to.
  stock->SetVector("_PatternTiling", kx::Vec4(2, 2, 0, 0));
  stock->SetColor("_CamoRedTint", kx::Color(1, 0, 0, 1));
  stock->SetTexture("_CamoPatternMap", "camo/desert");
  decal->sprite = "fx/smoke";
  // A null list asks for a whole new snapshot, where a list of objects updates just their nodes.
  StateSaveManager::NotifyStateChanged(nullptr, {});  // the builder's Finish
  EXPECT_NE(rig.Stored().find(R"("spriteSaveParts":[{"spriteName":"fx/smoke","isPacked":false,"texAtlasName":""}])"), std::string::npos);
  EXPECT_EQ(Database::SpriteSavePart::Create(unmarked->Owner()), nullptr) << "only sprite slots are recorded";

  // Drops the painted instance and puts the old sprite back, so the look checked after Refresh can
  // have come from the snapshot alone.
  stock->SetSharedMaterial("tiling_probe");
  decal->sprite = "fx/spark";
  rig.saver->Refresh();
  // The tiling is stored as one number, texScale 2, which fills both x and y. The offset comes
  // from the reset material, not from the 0, 0 in place when the build was saved.
  EXPECT_EQ(stock->GetVector("_PatternTiling"), kx::Vec4(2, 2, 0.25f, 0.75f)) << "x and y from the snapshot, z and w kept";
  EXPECT_EQ(stock->GetColor("_CamoRedTint"), kx::Color(1, 0, 0, 1));
  EXPECT_EQ(stock->GetTexture("_CamoPatternMap")->Name(), "camo/desert");
  EXPECT_EQ(decal->sprite, "fx/smoke");
}

TEST(SavedBuildNotices, ADisabledComponentWritesNothingAndPartialPathsStartAtTheGun) {
  Rig rig;
  kx::SceneObject* tile = rig.w->CreateObject("Tile");
  rig.root->SetParent(tile);  // a menu preview: the gun is not a scene root
  kx::SceneObject* body = rig.Add("Body");
  auto* barrel = rig.Mesh(rig.Add("Barrel", body), "gun_steel");
  rig.saver->Init();
  // A disabled saver must ignore the notice, so the key stays absent even though a full snapshot
  // was asked for.
  rig.saver->SetEnabled(false);
  StateSaveManager::NotifyStateChanged(nullptr, {});
  EXPECT_EQ(rig.Stored(), "<absent>");
  rig.saver->SetEnabled(true);
  barrel->SetSharedMaterial("brass");
  // The tile is the gun's parent and lies outside the saved tree, so naming it must neither add a
  // node nor disturb the barrel's update.
  std::vector<kx::SceneObject*> changed{&barrel->Owner(), tile};
  StateSaveManager::NotifyStateChanged(&changed, {});
  // Nothing was stored before this notice, yet the whole tree is written: the partial update
  // changes the snapshot held since Init and stores all of it. The path runs Gun_T, Body, Barrel,
  // with no Tile above.
  EXPECT_EQ(rig.Stored(), Tree("Gun_T", R"({"name":"Body","isEnabled":true,"childs":[)" + Leaf("Barrel", true, MaterialPart("brass")) +
                                            "]," + kNoParts + "}"));
}

TEST(SavedBuildNotices, ABuildThatCouldNotBeReadBackIsNeverWrittenOverTheStoredOne) {
  Rig rig;
  kx::SceneObject* at = rig.Add("Deep");
  // Makes a chain of 71 objects below the root, 72 levels in all, past the 64 the reader accepts.
  for (int i = 0; i < 70; ++i) at = rig.Add("Deep", at);
  kx::LogCapture log;
  rig.saver->Init();
  rig.saver->Save();
  EXPECT_TRUE(log.Contains("levels and is not recorded"));
  std::string stored = rig.Stored();
  EXPECT_TRUE(Database::savejson::Read(stored).tree) << "a deep tree is stored cut at the depth the reader accepts";

  // The name alone is as long as the limit, so the quotes and members around it push the text
  // over.
  rig.Add(std::string(Database::savejson::kMaxBytes, 'n'));
  rig.saver->Save();
  EXPECT_TRUE(log.Contains("not written: it is larger than 1 MiB"));
  EXPECT_EQ(rig.Stored(), stored) << "the last good build stays";
}

TEST(SavedBuildOrder, TheBuilderMustInitialiseAfterTheRestore) {
  TempDir content;
  // Builds a template whose components stay in the same order; the two arguments change just the
  // laterInitializables list, so that list decides whether an error is reported.
  auto gun = [](const std::string& first, const std::string& second) {
    return R"({"name": "Gun_P", "components": [{"type": "ProbeGun", "laterInitializables": [{"object": "", "component": ")" + first +
           R"("}, {"object": "", "component": ")" + second + R"("}]}, {"type": "BuildObjectsProbe"}, {"type": "SaveAndRestore"}]})";
  };
  content.Write("templates/builder_first.json", gun("BuildObjectsProbe", "SaveAndRestore"));
  content.Write("templates/restore_first.json", gun("SaveAndRestore", "BuildObjectsProbe"));
  TestWorld w("", content.path);
  const std::string message = "SaveAndRestore must come ahead of the gun builder";
  auto reported = [&](const std::string& name) {
    // The template is requested first so that it has been loaded by the time its errors are read.
    w->Content().Template(name);
    for (const auto& e : w->Content().TemplateErrors(name))
      if (e.find(message) != std::string::npos) return true;
    return false;
  };
  EXPECT_TRUE(reported("builder_first"));
  EXPECT_FALSE(reported("restore_first"));

  Rig rig;
  // The same mistake at run time: the builder is initialised before the saver restores a stored
  // build, which must be logged even without a template check.
  rig.Switchable({})->Init();
  rig.Plant(Tree("Gun_T", ""));
  kx::LogCapture log;
  rig.saver->Init();
  EXPECT_TRUE(log.Contains("is restored after its builder initialised"));
}

// ---- The workshop meeting a damaged or foreign entry ----

constexpr const char* kRifleKey = "save_objectGun_MagazineRifle";

// Holds plain text and flags copied out of the world, so two runs can be compared after their
// worlds are gone.
struct WorkshopRun {
  bool initialised = false;
  bool refusedLogged = false;
  std::string tree;   // the snapshot the workshop holds after start-up
  std::string looks;  // every object's active flag and material
};

// Walks the tree depth first into one string. An active Body with no renderer and no children
// gives "Body+()", and an inactive one "Body-()". Any difference in name, order, flag or material
// makes two strings unequal.
void Describe(kx::SceneObject& o, std::string& out) {
  out += o.Name() + (o.ActiveSelf() ? "+" : "-");
  if (auto* r = o.GetComponent<kx::MeshRenderer>()) out += ":" + r->CurrentMaterial().Name();
  out += "(";
  for (auto* child : o.Children()) Describe(*child, out);
  out += ")";
}

WorkshopRun RunWorkshop(const std::string& dataDir) {
  WorkshopRun run;
  kx::LogCapture log;
  {
    // Set before the Build scene loads, since this static is how the workshop is told which gun to
    // open.
    GameManager::BuildLoadGunDetails.gunId = "MagazineRifle";
    TestWorld w(dataDir);
    w->LoadScene("Build");
    Build::LevelManager* manager = Build::LevelManager::Instance();
    // Allows up to 40 steps of 1/32 second, 1.25 seconds of world time, and stops as soon as the
    // manager is ready. A null manager ends the loop at once.
    for (int i = 0; i < 40 && manager && !manager->Initialized(); ++i) w.Step(1.0f / 32.0f);
    Gun* gun = manager ? manager->Gun() : nullptr;
    run.initialised = manager && manager->Initialized() && gun && gun->Initialized();
    // Both the gun and its saver may be missing after a failed start; tree then stays empty
    // instead of a null pointer being followed.
    if (auto* saver = gun ? gun->Owner().GetComponent<SaveAndRestore>() : nullptr; saver && saver->CurrentTree())
      run.tree = Database::savejson::Write(saver->CurrentTree()->ToJson());
    if (gun) Describe(gun->Owner(), run.looks);
  }
  // Read after the inner block has destroyed the world, so messages from its shutdown are captured
  // as well.
  run.refusedLogged = log.Contains(std::string("Saved build \"") + kRifleKey + "\" ignored");
  return run;
}

TEST(SavedBuildWorkshop, DamagedOrForeignEntriesKeepTheTemplateBuildAndStayAsTheyAre) {
  TempDir clean;
  // A run on an empty folder gives the template build that every damaged entry below must fall
  // back to.
  WorkshopRun baseline = RunWorkshop(clean.path);
  ASSERT_TRUE(baseline.initialised);
  ASSERT_FALSE(baseline.tree.empty());
  EXPECT_FALSE(baseline.refusedLogged);
  EXPECT_FALSE(kx::PreferenceStore(clean.File("prefs.json")).HasKey(kRifleKey)) << "nothing is written at start-up";

  // Balanced braces make this well-formed JSON, so its depth is the one thing wrong with it.
  std::string nestedObjects;
  for (int i = 0; i < 100000; ++i) nestedObjects += "{\"a\":";
  nestedObjects += "1" + std::string(100000, '}');
  std::string deepTree = Leaf("Pivot", true);
  // A leaf wrapped 64 times gives 65 levels, one too many. The outermost wrap, at i == 63, takes
  // the rifle's name, so the refusal cannot be put down to a foreign root.
  for (int i = 0; i < 64; ++i) deepTree = Tree(i == 63 ? "Gun_MagazineRifle" : "Pivot", deepTree);
  // Well formed and shallow, but its root names another gun. It turns Pivot off and repaints
  // Receiver, so applying any of it would alter the looks.
  std::string foreign = Tree("Gun_Other", R"({"name":"Pivot","isEnabled":false,"childs":[{"name":"Recoil","isEnabled":true,"childs":[{"name":"Body","isEnabled":true,"childs":[)" +
                                              Leaf("Receiver", true, MaterialPart("camo_polymer")) + "]," + kNoParts + "}]," + kNoParts + "}]," + kNoParts + "}");
  // 1,100,000 characters is above 1 MiB, which is 1,048,576 bytes.
  std::string huge = Tree("Gun_MagazineRifle", Leaf(std::string(1100000, 'x'), true));
  const std::string entries[] = {"", "{", "garbage", "[]", foreign, nestedObjects, deepTree, huge};
  for (const std::string& entry : entries) {
    SCOPED_TRACE(entry.substr(0, 40));
    TempDir data;
    {
      // Opened in its own block so that this store is closed before the workshop opens the same
      // file.
      kx::PreferenceStore prefs(data.File("prefs.json"));
      prefs.SetString(kRifleKey, entry);
      ASSERT_TRUE(prefs.Save());
    }
    WorkshopRun run = RunWorkshop(data.path);
    EXPECT_TRUE(run.initialised) << "the workshop opens";
    EXPECT_TRUE(run.refusedLogged);
    EXPECT_EQ(run.looks, baseline.looks) << "the template build shows";
    EXPECT_EQ(run.tree, baseline.tree) << "the template build is the current snapshot";
    kx::PreferenceStore after(data.File("prefs.json"));
    // Compared as a plain condition, because EXPECT_EQ would print both texts on failure and some
    // entries exceed a megabyte.
    EXPECT_TRUE(after.GetString(kRifleKey, "<absent>") == entry) << "the entry is left byte-identical";
  }
}

TEST(SavedBuildWorkshop, AStoredBuildOfTheRifleIsRestoredOnTheNextVisit) {
  TempDir data;
  WorkshopRun first = RunWorkshop(data.path);
  ASSERT_TRUE(first.initialised);
  // The rifle's receiver repainted and saved, as a Finish would.
  std::string saved = first.tree;
  // Ends with the quote that opens the material name, so the position just past it is the name's
  // first character. The match depends on the writer's member order and on the receiver having no
  // children or sprites.
  const std::string receiver = R"("name":"Receiver","isEnabled":true,"childs":[],"spriteSaveParts":[],"materialSaveParts":[{"materialName":")";
  auto at = saved.find(receiver);
  ASSERT_NE(at, std::string::npos);
  at += receiver.size();
  // Replaces everything up to the closing quote, whatever the length of the old name, and leaves
  // the rest of the snapshot untouched.
  saved.replace(at, saved.find('"', at) - at, "brass");
  {
    kx::PreferenceStore prefs(data.File("prefs.json"));
    prefs.SetString(kRifleKey, saved);
    ASSERT_TRUE(prefs.Save());
  }
  WorkshopRun second = RunWorkshop(data.path);
  ASSERT_TRUE(second.initialised);
  EXPECT_FALSE(second.refusedLogged);
  // The opening bracket comes from Describe and marks the end of the material name, so a longer
  // name that merely starts the same would not match.
  EXPECT_NE(second.looks.find("Receiver+:brass (Instance)("), std::string::npos) << second.looks.substr(0, 300);
}

}  // namespace

// The templates in SavedBuildOrder create BuildObjectsProbe and ProbeGun by name, which needs
// these registrations. They can stand outside the unnamed namespace because its names remain
// visible to the rest of the file.
KX_REGISTER_COMPONENT(BuildObjectsProbe);
KX_REGISTER_COMPONENT(SpriteSlotProbe);
KX_REGISTER_COMPONENT(ProbeGun);
