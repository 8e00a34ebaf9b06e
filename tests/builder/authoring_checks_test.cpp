// Authoring checks on a gun's build set-up, as the content loader and validator report them.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/init_behaviour.h"
#include "engine/content/component_registry.h"
#include "engine/content/content_store.h"
#include "support/test_world.h"

namespace {

// Builds a small gun template as JSON, breaks it in one place per case and reads back the errors
// the content store reports. Ref, Item and Slot make the pieces, Gun joins them and applies the
// edit, and ErrorsOf writes the result to a temporary content folder and loads it in a fresh
// world. The edits reach their target by index, so the order of components and children in Gun
// must not change without changing the cases. The probe components are registered so that the JSON
// can name them as types.
class ProbeGun : public InitBehaviour {
  KX_COMPONENT(ProbeGun)
};
KX_REGISTER_COMPONENT(ProbeGun);

// Stands in for the saved-build component in the order check.
class SaveAndRestoreProbe : public kx::Component, public IInitializable {
  // The templates use this registered name, not the C++ class name, which has no Database
  // namespace around it.
  KX_COMPONENT_NAMED(SaveAndRestoreProbe, "Database::SaveAndRestoreProbe")
 public:
  // Ready from the start with nothing to do in Init, so only its place in the initialisation lists
  // matters to the checks.
  bool Initialized() const override { return true; }
  void Init() override {}
};
KX_REGISTER_COMPONENT(SaveAndRestoreProbe);

using nlohmann::json;

// Object paths start below the gun, as in "A/A1". The component key is left out when no component
// is given.
json Ref(const std::string& object, const std::string& component = "") {
  json r = {{"object", object}};
  if (!component.empty()) r["component"] = component;
  return r;
}

// The extras are references to the slots that this item brings with it; the cycle case links two
// slots through them.
json Item(const std::string& name, bool active = true, json extras = json::array()) {
  return {{"name", name}, {"active", active}, {"components", json::array({{{"type", "BuildItemGoType"}, {"_extras", extras}}})}};
}

// The name serves as both object name and build name. The item references are passed apart from
// the children, so a case can make the list disagree with the tree.
json Slot(const std::string& name, const std::vector<std::string>& itemRefs, json children) {
  json items = json::array();
  for (const auto& i : itemRefs) items.push_back(Ref(i, "BuildItemGoType"));
  return {{"name", name},
          {"components", json::array({{{"type", "GoTypePartBuilder"}, {"buildName", name}, {"_buildItemGoTypes", items}}})},
          {"children", children}};
}

// A gun with slots A (items A1, A2) and B (item B1), both listed; `edit` breaks it.
json Gun(const std::function<void(json&)>& edit) {
  // Component 0 is the gun with its initialisation list and component 1 the builder with its slot
  // list; child 0 is slot A and child 1 slot B. The cases rely on these positions.
  json gun = {{"name", "Gun_Probe"},
              {"components", json::array({{{"type", "ProbeGun"}, {"laterInitializables", json::array({Ref("", "GunBuilder")})}},
                                          {{"type", "GunBuilder"},
                                           {"allPartBuilds", json::array({Ref("A", "GoTypePartBuilder"), Ref("B", "GoTypePartBuilder")})}}})},
              {"children", json::array({Slot("A", {"A/A1", "A/A2"}, json::array({Item("A1"), Item("A2", false)})),
                                        Slot("B", {"B/B1"}, json::array({Item("B1")}))})}};
  // The edit runs last and so sees the complete gun.
  edit(gun);
  return gun;
}

std::vector<std::string> ErrorsOf(const json& gun) {
  // Declared before the world so that it is destroyed after it, and the folder exists as long as
  // the world does.
  kxtest::TempDir content;
  content.Write("templates/guns/probe.json", gun.dump());
  kxtest::TestWorld tw("", content.path);
  kx::LogCapture quiet;
  // Called for its effect only: loading the template is what gathers the errors returned on the
  // next line.
  tw->Content().Template("guns/probe");
  return tw->Content().TemplateErrors("guns/probe");
}

// Looks for a fragment in any of the messages, so a case still passes when its fault causes
// further errors as well.
bool Mentions(const std::vector<std::string>& errors, const std::string& fragment) {
  for (const auto& e : errors)
    if (e.find(fragment) != std::string::npos) return true;
  return false;
}

}  // namespace

TEST(BuildAuthoring, ACleanGunHasNoErrors) {
  auto errors = ErrorsOf(Gun([](json&) {}));
  EXPECT_TRUE(errors.empty()) << (errors.empty() ? "" : errors[0]);
}

TEST(BuildAuthoring, EachFaultIsReported) {
  struct Case {
    const char* name;
    std::function<void(json&)> edit;
    const char* expected;
  };
  const Case cases[] = {
      {"duplicate ids", [](json& g) { g["children"][0]["components"][0]["_buildItemGoTypes"][1] = Ref("A/A1", "BuildItemGoType"); },
       "share the id"},
      {"empty slot", [](json& g) { g["children"][1]["components"][0]["_buildItemGoTypes"] = json::array(); }, "has no items"},
      {"cycle",
       [](json& g) {
         // Item A1 now brings slot B and item B1 brings slot A, so following the extras from A
         // leads back to A.
         g["children"][0]["children"][0]["components"][0]["_extras"] = json::array({Ref("B", "GoTypePartBuilder")});
         g["children"][1]["children"][0]["components"][0]["_extras"] = json::array({Ref("A", "GoTypePartBuilder")});
       },
       "form a cycle"},
      {"restore after the builder",
       [](json& g) {
         // The probe has to be on the gun as well as in the list. Appended, it stands after
         // GunBuilder, which is the wrong order.
         g["components"].push_back({{"type", "Database::SaveAndRestoreProbe"}});
         g["components"][0]["laterInitializables"].push_back(Ref("", "Database::SaveAndRestoreProbe"));
       },
       "SaveAndRestore must come before GunBuilder"},
      {"restore not listed", [](json& g) { g["components"].push_back({{"type", "Database::SaveAndRestoreProbe"}}); },
       "SaveAndRestore must come before GunBuilder"},
      {"space in a name",
       [](json& g) {
         // The reference is renamed together with the object; otherwise it would point at nothing
         // and the case would test a broken reference instead.
         g["children"][1]["children"][0]["name"] = "B 1";
         g["children"][1]["components"][0]["_buildItemGoTypes"][0] = Ref("B/B 1", "BuildItemGoType");
       },
       "contains a space"},
      {"slot not listed", [](json& g) { g["components"][1]["allPartBuilds"].erase(1); }, "not in all partbuilds"},
      {"initialisation entry under an item",
       [](json& g) {
         // The probe sits on item A1 itself and is listed for early initialisation from there.
         g["children"][0]["children"][0]["components"].push_back({{"type", "Database::SaveAndRestoreProbe"}});
         g["components"][0]["earlierInitializables"] = json::array({Ref("A/A1", "Database::SaveAndRestoreProbe")});
       },
       "sits under the build item"},
      {"unknown statistic",
       [](json& g) { g["children"][0]["children"][1]["components"][0]["_stats"] = json::array({{{"type", 9}, {"value", 1}}}); },
       "'_stats[0].type': 9 is out of range (0 to 5)"},
      {"slot without a name", [](json& g) { g["children"][1]["components"][0]["buildName"] = ""; }, "dosn't have name"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto errors = ErrorsOf(Gun(c.edit));
    EXPECT_TRUE(Mentions(errors, c.expected)) << (errors.empty() ? "no errors" : errors[0]);
  }
}

TEST(BuildAuthoring, RestoreAheadOfTheBuilderPasses) {
  // Replaces the whole list instead of appending to it, so the probe stands ahead of GunBuilder.
  auto errors = ErrorsOf(Gun([](json& g) {
    g["components"].push_back({{"type", "Database::SaveAndRestoreProbe"}});
    g["components"][0]["laterInitializables"] = json::array({Ref("", "Database::SaveAndRestoreProbe"), Ref("", "GunBuilder")});
  }));
  // Only messages about the restore order count here.
  EXPECT_FALSE(Mentions(errors, "SaveAndRestore")) << (errors.empty() ? "" : errors[0]);
}
