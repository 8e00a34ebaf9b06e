// Loading content, instantiating templates, dumping state and the command-line tools.
#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/animation/animation_clip.h"
#include "engine/audio/audio.h"
#include "engine/content/component_registry.h"
#include "engine/content/content_store.h"
#include "engine/core/files.h"
#include "support/test_world.h"

using kxtest::TempDir;
using kxtest::TestWorld;

namespace {

enum class LinkMode { Off = 0, Soft = 1, Hard = 2 };
// The range is what lets the loader refuse numbers outside the enumeration, here below 0 or above
// 2. An enumerator added after Hard has to be entered here as well.
KX_ENUM_RANGE(LinkMode, Off, Hard);

// Has one field of each kind the tests need: a number, an enumeration, a vector, a list of
// integers, references to an object and to a component, a list of references and a list of nested
// structures.
class Linked : public kx::Component {
  KX_COMPONENT(Linked)
 public:
  float speed = 1.0f;
  LinkMode mode = LinkMode::Off;
  kx::Vec3 offset{0.0f};
  std::vector<int> counts;
  kx::Ref<kx::SceneObject> target;
  kx::Ref<Linked> partner;
  std::vector<kx::Ref<kx::Component>> list;
  struct Point {
    float x = 0;
    std::string label;
    // The names given here become part of the path in messages: an unknown key y in the first
    // point is reported as points[0].y.
    void VisitFields(kx::FieldVisitor& v) {
      v("x", x);
      v("label", label);
    }
  };
  std::vector<Point> points;
  // This is the one place that ties JSON keys to members. A key that is not visited here is
  // reported as an unknown field, and the dump writes the fields under the same names, so renaming
  // one breaks existing content.
  void VisitFields(kx::FieldVisitor& v) override {
    v("speed", speed);
    v("mode", mode);
    v("offset", offset);
    v("counts", counts);
    v("target", target);
    v("partner", partner);
    v("list", list);
    v("points", points);
  }
};
KX_REGISTER_COMPONENT(Linked);

// Object paths in a template start below its root, so Arm/Hand is the hand inside Rig, and a
// single dot is the root itself. The partner given by a dot names no component; the type of the
// field is enough to find the Linked on Rig.
const char* kTemplate = R"({
  "name": "Rig",
  "components": [{"type": "Linked", "speed": 2.5, "offset": [1, 2, 3], "counts": [4, 5],
                  "target": {"object": "Arm/Hand"}, "partner": {"object": "Arm", "component": "Linked"},
                  "points": [{"x": 1.5, "label": "a"}]}],
  "children": [
    {"name": "Arm", "position": [0, 1, 0], "components": [{"type": "Linked", "partner": {"object": "."}}],
     "children": [{"name": "Hand", "active": false}]}
  ]
})";

TEST(ContentTest, TemplateLoadsWithFieldsAndReferencesAndInstancesAreRemapped) {
  TempDir dir;
  dir.Write("templates/rig.json", kTemplate);
  TestWorld world("", dir.path);
  kx::SceneObject* rig = world->Content().Template("rig");
  ASSERT_NE(rig, nullptr);
  EXPECT_EQ(world->Content().Template("rig"), rig) << "loaded once";
  auto* root = rig->GetComponent<Linked>();
  EXPECT_EQ(root->speed, 2.5f);
  EXPECT_EQ(root->offset, kx::Vec3(1, 2, 3));
  EXPECT_EQ(root->counts, (std::vector<int>{4, 5}));
  ASSERT_EQ(root->points.size(), 1u);
  EXPECT_EQ(root->points[0].label, "a");
  EXPECT_EQ(root->target.Get(), rig->Find("Arm/Hand"));

  kx::SceneObject* outside = world->CreateObject("Outside");
  // The list is filled on the loaded template itself, with one reference into its tree and one to
  // an object outside it. Copying must treat the two differently, and the checks on list below
  // rely on this order.
  root->list = {kx::Ref<kx::Component>(root), kx::Ref<kx::Component>(outside->AddComponent<Linked>())};

  kx::SceneObject* copy = world->Instantiate(*rig, kx::Vec3(5, 0, 0), kx::maths::Identity());
  ASSERT_NE(copy, nullptr);
  auto* copied = copy->GetComponent<Linked>();
  EXPECT_EQ(copy->Name(), "Rig");
  // The copy's root is placed at (5, 0, 0) and Arm keeps its local offset of (0, 1, 0), which
  // together give (5, 1, 0).
  EXPECT_EQ(copy->Find("Arm")->GetTransform().Position(), kx::Vec3(5, 1, 0));
  EXPECT_EQ(copied->target.Get(), copy->Find("Arm/Hand")) << "inside references point into the copy";
  EXPECT_EQ(copied->partner.Get(), copy->Find("Arm")->GetComponent<Linked>());
  EXPECT_EQ(copy->Find("Arm")->GetComponent<Linked>()->partner.Get(), copied);
  EXPECT_EQ(copied->list[0].Get(), copied);
  EXPECT_EQ(copied->list[1].Get(), root->list[1].Get()) << "outside references stay";
  EXPECT_FALSE(copy->Find("Arm/Hand")->ActiveSelf());
  EXPECT_TRUE(rig->IsTemplate());
  EXPECT_FALSE(copy->IsTemplate());
}

TEST(ContentTest, DamagedContentNamesTheFileObjectAndField) {
  struct Case {
    const char* text;
    const char* expected;
  };
  // Each entry pairs a faulty template with a part of the message it must cause. 1e39 is valid
  // JSON but exceeds the largest float of about 3.4e38, and 5000000000 exceeds the 2147483647 of a
  // 32-bit int, so both must be refused rather than converted.
  const Case cases[] = {
      {R"({"name": "R", "components": [{"type": "Linked", "sped": 2}]})", "component 'Linked', unknown field 'sped'"},
      {R"({"name": "R", "components": [{"type": "Linked", "speed": "fast"}]})", "field 'speed': expected a number"},
      {R"({"name": "R", "components": [{"type": "Nope"}]})", "unknown component type 'Nope'"},
      {R"({"name": "R", "components": [{"type": "Linked", "target": {"object": "Missing"}}]})",
       "field 'target': unresolved reference to 'Missing'"},
      {R"({"name": "R", "components": [{"type": "Linked", "points": [{"x": 1, "y": 2}]}]})", "unknown field 'points[0].y'"},
      {R"({"name": "R", "children": [{"name": "C", "components": [{"type": "Linked", "partner": {"object": ".", "component": "Missing"}}]}]})",
       "object 'R/C': component 'Linked', field 'partner'"},
      {R"({"name": "R", )", "not valid JSON"},
      {R"({"name": 5, "children": [{"name": "C"}]})", "'name' must be a string"},
      {R"({"name": "R", "components": [{"type": 5}]})", "object 'R': a component needs a 'type' name"},
      {R"({"name": "R", "components": [{"type": "Linked", "enabled": "yes"}]})", "component 'Linked', 'enabled' must be true or false"},
      {R"({"name": "R", "components": [{"type": "Linked", "speed": 1e39}]})", "field 'speed': number out of float range"},
      {R"({"name": "R", "components": [{"type": "Linked", "offset": [0, -1e39, 0]}]})", "field 'offset': number out of float range"},
      {R"({"name": "R", "position": [0, 1e39, 0]})", "object 'R': 'position' must be three numbers"},
      {R"({"name": "R", "components": [{"type": "Linked", "counts": [5000000000]}]})", "field 'counts[0]': 5000000000 is out of range"},
      {R"({"name": "R", "components": [{"type": "Linked", "mode": 99}]})", "field 'mode': 99 is out of range (0 to 2)"},
      {R"({"name": "R", "components": [{"type": "Linked", "mode": -1}]})", "field 'mode': -1 is out of range (0 to 2)"},
      {R"({"name": "R", "children": [{"template": "../outside"}]})", "template '../outside' could not be loaded"},
      {R"({"name": "R", "children": [{"template": 7}]})", "object 'R/': 'template' must be a template name"},
  };
  for (const Case& c : cases) {
    // Every case gets its own folder and world. Templates are loaded once per world, so a shared
    // one would return the first result for the name bad again.
    TempDir dir;
    dir.Write("templates/bad.json", c.text);
    // This is the file that ../outside would lead to from the templates folder. Because it exists,
    // the failure of that case cannot be put down to a missing file.
    dir.Write("outside.json", R"({"name": "Outside"})");
    kx::LogCapture log;
    TestWorld world("", dir.path);
    world->Content().Template("bad");
    std::string all;
    // All messages are joined before searching, so the file name and the expected text are looked
    // up without regard to which entry holds them or in what order.
    for (const auto& e : log.Entries()) all += e.message + "\n";
    EXPECT_NE(all.find(dir.File("templates/bad.json")), std::string::npos) << all;
    EXPECT_NE(all.find(c.expected), std::string::npos) << "expected '" << c.expected << "' in:\n" << all;
  }
}

TEST(ContentTest, DumpWritesDeclaredFieldsOfTheTree) {
  TempDir dir;
  dir.Write("templates/rig.json", kTemplate);
  TestWorld world("", dir.path);
  kx::SceneObject* copy = world->Instantiate(*world->Content().Template("rig"));
  kx::Json dump = kx::DumpTree({copy});
  const kx::Json& root = dump["objects"][0];
  EXPECT_EQ(root["name"], "Rig");
  EXPECT_EQ(root["components"][0]["type"], "Linked");
  EXPECT_EQ(root["components"][0]["speed"], 2.5);
  // The dump writes references as full paths that begin with the root's name, unlike the template,
  // where the same hand is Arm/Hand.
  EXPECT_EQ(root["components"][0]["target"]["object"], "Rig/Arm/Hand");
  EXPECT_EQ(root["children"][0]["children"][0]["active"], false);
}

// {"name": "N", "children": [{"name": "N", "children": [...]}]}, `levels` deep.
std::string NestedObjects(int levels) {
  std::string text;
  // All openings are written first and then all closings, which leaves the innermost object with
  // an empty list of children. Two levels give an N that holds one childless N. Building in a loop
  // keeps 10000 levels off the call stack.
  for (int i = 0; i < levels; ++i) text += R"({"name": "N", "children": [)";
  for (int i = 0; i < levels; ++i) text += "]}";
  return text;
}

int Depth(const kx::SceneObject& root) {
  int depth = 1;
  // Follows the first child alone, which is enough for the unbranched chains built above. The root
  // counts as one, so the result compares directly with the depth limit.
  for (const kx::SceneObject* o = &root; o->ChildCount() > 0; o = o->Child(0)) ++depth;
  return depth;
}

TEST(ContentTest, DeepNestingStopsAtTheDepthLimitWithAnErrorAndTheDeepestTreeDumps) {
  TempDir dir;
  // One template goes far beyond the limit and the other sits exactly on it, so both sides of the
  // boundary are covered.
  dir.Write("templates/deep.json", NestedObjects(10000));
  dir.Write("templates/limit.json", NestedObjects(kx::ContentStore::kMaxDepth));
  TestWorld world("", dir.path);
  kx::LogCapture log;
  kx::SceneObject* deep = world->Content().Template("deep");
  ASSERT_NE(deep, nullptr) << "the levels within the limit load";
  EXPECT_EQ(Depth(*deep), kx::ContentStore::kMaxDepth);
  // Nesting is cut off where the limit is passed, so the thousands of deeper levels give one error
  // and not one each.
  ASSERT_EQ(world->Content().TemplateErrors("deep").size(), 1u);
  const std::string& error = world->Content().TemplateErrors("deep")[0];
  // Searching backwards from position 0 can match only at the start, so this checks that the
  // message begins with the file's path.
  EXPECT_EQ(error.rfind(dir.File("templates/deep.json"), 0), 0u) << error;
  EXPECT_NE(error.find("nested deeper than 256 levels"), std::string::npos) << error;

  kx::SceneObject* limit = world->Content().Template("limit");
  ASSERT_NE(limit, nullptr);
  EXPECT_TRUE(world->Content().TemplateErrors("limit").empty()) << world->Content().TemplateErrors("limit")[0];
  kx::SceneObject* copy = world->Instantiate(*limit);
  kx::Json dump = kx::DumpObject(*copy);
  int levels = 0;
  // Steps down one object per pass and counts it, ending at the one without children. The count
  // must equal the limit, which shows that the dump cuts nothing off the deepest tree that can be
  // loaded.
  for (const kx::Json* o = &dump; o; ++levels) o = (*o)["children"].empty() ? nullptr : &(*o)["children"][0];
  EXPECT_EQ(levels, kx::ContentStore::kMaxDepth);
}

TEST(ContentTest, MessagesShortenLongObjectPaths) {
  // 100 levels of 1000-character names over 1000 faulty siblings: a 100 kB path per message
  // unless it is shortened.
  const std::string name(1000, 'x');
  std::string text;
  for (int i = 0; i < 100; ++i) text += R"({"name": ")" + name + R"(", "children": [)";
  // A comma goes before every sibling but the first, so the list remains valid JSON. Each sibling
  // has one unknown key and therefore causes one error, 1000 in all.
  for (int i = 0; i < 1000; ++i) text += std::string(i ? "," : "") + R"({"name": "c", "bad": 1})";
  for (int i = 0; i < 100; ++i) text += "]}";
  TestWorld world("", "");
  kx::BuildResult built = world->Content().BuildObjects(kx::Json::array({kx::Json::parse(text)}), "long", true);
  ASSERT_EQ(built.errors.size(), 1000u);
  for (const auto& e : built.errors) ASSERT_LT(e.size(), 400u) << e.substr(0, 400);
  // The shortened path has its middle replaced by dots and keeps its end, so the faulty object is
  // still named. At full length the 1000 messages would take about 100 MB.
  EXPECT_NE(built.errors[0].find("/.../" + name.substr(0, 100)), std::string::npos);
  EXPECT_NE(built.errors[0].find("/c': unknown key 'bad'"), std::string::npos);
}

TEST(ContentTest, SceneReferencesFindTheFirstRootOfThatNameHoldingThePath) {
  TempDir dir;
  TestWorld world("", dir.path);
  kx::Json objects = kx::Json::parse(R"([
    {"name": "A"},
    {"name": "A", "children": [{"name": "Hand"}]},
    {"name": "B", "components": [{"type": "Linked", "target": {"object": "A/Hand"}, "partner": {"object": "B"}}]},
    {"name": "A", "components": [{"type": "Linked"}]}
  ])");
  kx::BuildResult built = world->Content().BuildObjects(objects, "scene", true);
  EXPECT_TRUE(built.errors.empty()) << built.errors[0];
  ASSERT_EQ(built.roots.size(), 4u);
  auto* linked = built.roots[2]->GetComponent<Linked>();
  // The first root named A has no Hand and is passed over, so the search must go on to the second
  // one instead of failing at the first matching name.
  EXPECT_EQ(linked->target.Get(), built.roots[1]->Child(0));
  EXPECT_EQ(linked->partner.Get(), linked);
}

// Names that would reach outside the content folder are refused by every loader by name.
TEST(ContentTest, NamesThatLeaveTheContentFolderAreRefusedEverywhere) {
  TempDir dir;
  // The content folder is a subfolder of the temporary one, so the first three files written below
  // lie outside it and the last two inside.
  const std::string content = dir.File("content");
  dir.Write("templates/outside.json", R"({"name": "Outside"})");
  dir.Write("clips/outside.json", R"({"length": 1})");
  dir.Write("scenes/Outside.json", R"({"objects": [{"name": "Outside"}]})");
  dir.Write("content/templates/inside.json", R"({"name": "Inside"})");
  dir.Write("content/scenes/scene_list.json", R"({"scenes": ["../scenes/Outside", "Fine", 3]})");
  kx::LogCapture log;
  TestWorld world("", content);
  // Covers parent steps at the front and in the middle, an absolute path, backslashes, an empty
  // part and an empty name. The name templates/../inside would not even leave the folder; it is
  // refused for its form.
  for (const char* name : {"../templates/outside", "/etc/passwd", "..\\templates\\outside", "templates/../inside", "a//b", ""})
    EXPECT_EQ(world->Content().Template(name), nullptr) << name;
  // An ordinary name still loads, so the refusals above are not the result of a content folder
  // that cannot be read.
  EXPECT_NE(world->Content().Template("inside"), nullptr);
  EXPECT_TRUE(log.Contains("template name '../templates/outside' is not allowed"));
  EXPECT_EQ(world->System<kx::Animation>().Clip("../clips/outside"), nullptr);
  EXPECT_TRUE(log.Contains("Animation clip name '../clips/outside' is not allowed"));
  EXPECT_EQ(world->System<kx::Audio>().Clip("../sounds/shot"), nullptr);
  EXPECT_EQ(world->System<kx::Audio>().Clip("/tmp/shot"), nullptr);
  EXPECT_TRUE(log.Contains("Sound clip name '../sounds/shot' is not allowed"));

  std::vector<std::string> errors;
  // Refused entries are left out and the rest keep their order. Fine is accepted although no scene
  // file of that name was written, so this step checks names and not files. The errors count
  // positions in the list as written, which is why the number 3 appears as scenes[2].
  EXPECT_EQ(world->Content().SceneBuildOrder(&errors), (std::vector<std::string>{"Fine"}));
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_NE(errors[0].find("scene_list.json: field 'scenes[0]': scene name '../scenes/Outside' is not allowed"), std::string::npos) << errors[0];
  EXPECT_NE(errors[1].find("field 'scenes[2]'"), std::string::npos) << errors[1];
  EXPECT_EQ(world->SceneIndex("../scenes/Outside"), -1);
  std::string error;
  EXPECT_FALSE(world->Content().ReadJson("scenes/../scenes/Outside.json", &error));
  EXPECT_EQ(error, "content file name 'scenes/../scenes/Outside.json' is not allowed");
}

TEST(ContentTest, ContentFilesOverTheSizeLimitAreRefusedUnread) {
  TempDir dir;
  // Filler objects are added until the text is just over the limit.
  std::string big = R"({"name": "Big", "children": [)";
  while (big.size() <= kx::ContentStore::kMaxFileBytes) big += R"({"name": "Filler"},)";
  // The last object has no trailing comma, so the text is valid JSON and its size is the only
  // reason to refuse it.
  big += R"({"name": "Last"}]})";
  dir.Write("templates/big.json", big);
  kx::LogCapture log;
  TestWorld world("", dir.path);
  EXPECT_EQ(world->Content().Template("big"), nullptr);
  ASSERT_EQ(world->Content().TemplateErrors("big").size(), 1u);
  // The message gives the file's real size beside the limit of 8388608 bytes, which is 8 times
  // 1024 times 1024. Changing kMaxFileBytes means changing this text too.
  EXPECT_NE(world->Content().TemplateErrors("big")[0].find(dir.File("templates/big.json") + ": " + std::to_string(big.size()) +
                                                            " bytes is over the content file limit of 8388608 bytes"),
            std::string::npos)
      << world->Content().TemplateErrors("big")[0];
}

// Returns the status from std::system, where 0 means the program ran and succeeded. Both output
// streams are discarded, so a test that needs the text has to run its command differently.
int RunQuietly(const std::string& command) { return std::system((command + " > /dev/null 2>&1").c_str()); }

TEST(ToolsTest, HeadlessRunnerRunsTheSandboxSceneAndDumpsIt) {
  TempDir dir;
  // The events are listed for frames 3, 5 and 4, out of order on purpose of the check: the run
  // must accept such a file and still reach its 100 frames.
  dir.Write("input.json", R"([{"frame": 3, "type": "down", "x": 100, "y": 200}, {"frame": 5, "type": "up", "x": 120, "y": 200},
                               {"frame": 4, "type": "key_down", "key": "escape"}])");
  std::string cmd = std::string(KALVEX_BINARY) + " --headless --scene Sandbox --frames 100 --input " + dir.File("input.json") +
                    " --dump " + dir.File("state.json") + " --data-dir " + dir.File("data");
  // Everything below reads the dump this run writes, so a failed run ends the test here.
  ASSERT_EQ(RunQuietly(cmd), 0);
  auto text = kx::files::ReadText(dir.File("state.json"));
  ASSERT_TRUE(text);
  kx::Json state = kx::Json::parse(*text);
  EXPECT_EQ(state["frames"], 100);
  EXPECT_EQ(state["scene"], "Sandbox");
  std::vector<std::string> names;
  for (const auto& o : state["objects"]) names.push_back(o["name"]);
  EXPECT_EQ(names, (std::vector<std::string>{"Keeper", "Floor", "Crates", "MainCamera", "Light"})) << "the persistent root first";
  // The indexes here and below rely on the order of the roots checked just above; another root in
  // the scene shifts them.
  EXPECT_EQ(state["objects"][2]["children"][1]["name"], "CrateB");
  // Something to see: an enabled camera and a light.
  EXPECT_EQ(state["objects"][3]["components"][0]["type"], "Camera");
  EXPECT_EQ(state["objects"][3]["components"][0]["enabled"], true);
  EXPECT_EQ(state["objects"][4]["components"][0]["type"], "DirectionalLight");

  // An unknown scene must make the process fail, so that a script calling it notices.
  EXPECT_NE(RunQuietly(std::string(KALVEX_BINARY) + " --headless --scene Nowhere --frames 1 --data-dir " + dir.File("data")), 0);
  // The event has a frame but no type. Bad input has to end the run with an error status instead
  // of being skipped.
  dir.Write("broken.json", "[{\"frame\": 0}]");
  EXPECT_NE(RunQuietly(std::string(KALVEX_BINARY) + " --headless --scene Sandbox --frames 1 --input " + dir.File("broken.json") +
                " --data-dir " + dir.File("data")),
            0);
}

TEST(ToolsTest, ValidatorPassesTheShippedContentAndReportsEveryError) {
  EXPECT_EQ(RunQuietly(KALVEX_VALIDATOR), 0) << "the shipped content validates";
  TempDir dir;
  // One fault sits in a template and one in a scene. Both must be reported in the same run, so the
  // validator may not stop at the first, and the total of 2 errors spans both folders.
  dir.Write("templates/a.json", R"({"name": "A", "components": [{"type": "MeshRenderer", "sortingOrder": 1.5}]})");
  dir.Write("scenes/S.json", R"({"objects": [{"name": "X", "components": [{"type": "Ghost"}]}]})");
  dir.Write("scenes/scene_list.json", R"({"scenes": ["S"]})");
  std::string out = dir.File("report.txt");
  // The output goes to a file this time because its text is checked. Error output is sent there
  // too, so it does not matter which stream a message uses.
  EXPECT_EQ(std::system((std::string(KALVEX_VALIDATOR) + " --content-dir " + dir.path + " > " + out + " 2>&1").c_str()) != 0, true);
  auto report = kx::files::ReadText(out);
  ASSERT_TRUE(report);
  EXPECT_NE(report->find("field 'sortingOrder': expected a whole number"), std::string::npos) << *report;
  EXPECT_NE(report->find("unknown component type 'Ghost'"), std::string::npos) << *report;
  EXPECT_NE(report->find("2 errors"), std::string::npos) << *report;
}

}  // namespace
