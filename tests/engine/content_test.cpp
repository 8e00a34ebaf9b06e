// Loading content, instantiating templates, dumping state and the command-line tools.
#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/content/component_registry.h"
#include "engine/content/content_store.h"
#include "engine/core/files.h"
#include "support/test_world.h"

using kxtest::TempDir;
using kxtest::TestWorld;

namespace {

class Linked : public kx::Component {
  KX_COMPONENT(Linked)
 public:
  float speed = 1.0f;
  kx::Vec3 offset{0.0f};
  std::vector<int> counts;
  kx::Ref<kx::SceneObject> target;
  kx::Ref<Linked> partner;
  std::vector<kx::Ref<kx::Component>> list;
  struct Point {
    float x = 0;
    std::string label;
    void VisitFields(kx::FieldVisitor& v) {
      v("x", x);
      v("label", label);
    }
  };
  std::vector<Point> points;
  void VisitFields(kx::FieldVisitor& v) override {
    v("speed", speed);
    v("offset", offset);
    v("counts", counts);
    v("target", target);
    v("partner", partner);
    v("list", list);
    v("points", points);
  }
};
KX_REGISTER_COMPONENT(Linked);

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
  root->list = {kx::Ref<kx::Component>(root), kx::Ref<kx::Component>(outside->AddComponent<Linked>())};

  kx::SceneObject* copy = world->Instantiate(*rig, kx::Vec3(5, 0, 0), kx::maths::Identity());
  ASSERT_NE(copy, nullptr);
  auto* copied = copy->GetComponent<Linked>();
  EXPECT_EQ(copy->Name(), "Rig");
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
  };
  for (const Case& c : cases) {
    TempDir dir;
    dir.Write("templates/bad.json", c.text);
    kx::LogCapture log;
    TestWorld world("", dir.path);
    world->Content().Template("bad");
    std::string all;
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
  EXPECT_EQ(root["components"][0]["target"]["object"], "Rig/Arm/Hand");
  EXPECT_EQ(root["children"][0]["children"][0]["active"], false);
}

int RunQuietly(const std::string& command) { return std::system((command + " > /dev/null 2>&1").c_str()); }

TEST(ToolsTest, HeadlessRunnerRunsTheSandboxSceneAndDumpsIt) {
  TempDir dir;
  dir.Write("input.json", R"([{"frame": 3, "type": "down", "x": 100, "y": 200}, {"frame": 5, "type": "up", "x": 120, "y": 200},
                               {"frame": 4, "type": "key_down", "key": "escape"}])");
  std::string cmd = std::string(KALVEX_BINARY) + " --headless --scene Sandbox --frames 100 --input " + dir.File("input.json") +
                    " --dump " + dir.File("state.json") + " --data-dir " + dir.File("data");
  ASSERT_EQ(RunQuietly(cmd), 0);
  auto text = kx::files::ReadText(dir.File("state.json"));
  ASSERT_TRUE(text);
  kx::Json state = kx::Json::parse(*text);
  EXPECT_EQ(state["frames"], 100);
  EXPECT_EQ(state["scene"], "Sandbox");
  std::vector<std::string> names;
  for (const auto& o : state["objects"]) names.push_back(o["name"]);
  EXPECT_EQ(names, (std::vector<std::string>{"Keeper", "Floor", "Crates"})) << "the persistent root first";
  EXPECT_EQ(state["objects"][2]["children"][1]["name"], "CrateB");

  EXPECT_NE(RunQuietly(std::string(KALVEX_BINARY) + " --headless --scene Nowhere --frames 1 --data-dir " + dir.File("data")), 0);
  dir.Write("broken.json", "[{\"frame\": 0}]");
  EXPECT_NE(RunQuietly(std::string(KALVEX_BINARY) + " --headless --scene Sandbox --frames 1 --input " + dir.File("broken.json") +
                " --data-dir " + dir.File("data")),
            0);
}

TEST(ToolsTest, ValidatorPassesTheShippedContentAndReportsEveryError) {
  EXPECT_EQ(RunQuietly(KALVEX_VALIDATOR), 0) << "the shipped content validates";
  TempDir dir;
  dir.Write("templates/a.json", R"({"name": "A", "components": [{"type": "MeshRenderer", "sortingOrder": 1.5}]})");
  dir.Write("scenes/S.json", R"({"objects": [{"name": "X", "components": [{"type": "Ghost"}]}]})");
  dir.Write("scenes/scene_list.json", R"({"scenes": ["S"]})");
  std::string out = dir.File("report.txt");
  EXPECT_EQ(std::system((std::string(KALVEX_VALIDATOR) + " --content-dir " + dir.path + " > " + out + " 2>&1").c_str()) != 0, true);
  auto report = kx::files::ReadText(out);
  ASSERT_TRUE(report);
  EXPECT_NE(report->find("field 'sortingOrder': expected a whole number"), std::string::npos) << *report;
  EXPECT_NE(report->find("unknown component type 'Ghost'"), std::string::npos) << *report;
  EXPECT_NE(report->find("2 errors"), std::string::npos) << *report;
}

}  // namespace
