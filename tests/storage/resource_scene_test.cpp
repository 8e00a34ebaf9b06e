// The resource holder authored in a scene, and gun templates learning their catalogue record.
#include <gtest/gtest.h>

#include "engine/content/component_registry.h"
#include "storage/resource_manager.h"
#include "support/test_world.h"

using kxtest::TempDir;
using kxtest::TestWorld;

namespace {

// Loads a ResourceManager from scene JSON in a temporary content folder and follows its gun
// catalogue from file to template. DetailsProbe sits on the gun template and counts how often a
// record is handed to it, keeping the last id. The test reads that probe after the first scene,
// then loads a second scene with the same manager authored in it and expects the first manager,
// and the count of one, to remain.
class DetailsProbe : public kx::Component, public IGunDetailsReceiver {
  KX_COMPONENT(DetailsProbe)
 public:
  std::string receivedId;
  int received = 0;
  void ReceiveGunDetails(const GunDetails& details) override {
    receivedId = details.Id();
    ++received;
  }
};
// The template JSON below names the component by this type, so it has to be registered before the
// content is loaded.
KX_REGISTER_COMPONENT(DetailsProbe);

TEST(ResourceScene, AnAuthoredManagerStartsWithItsCatalogueAndCopiesLeave) {
  TempDir content;
  content.Write("templates/guns/probe.json", R"({"name": "Probe", "components": [{"type": "DetailsProbe"}]})");
  content.Write("catalogue/range_guns.json",
                R"({"gunDetailsList": [{"_name": "P", "_id": "P7", "GunTemplate": "guns/probe"}]})");
  const std::string manager =
      R"({"name": "ResourceManager", "components": [{"type": "ResourceManager", "_gunsScriptable": "catalogue/range_guns.json",
          "_noSpriteDefault": "ui/no_sprite", "_defaultPartBuildMaterial": "materials/default_part"}]})";
  content.Write("scenes/Splash.json", "{\"objects\": [" + manager + "]}");
  // Both scenes author the same manager, so the second load brings a duplicate that has to give
  // way to the first.
  content.Write("scenes/MainMenu.json", "{\"objects\": [" + manager + "]}");
  content.Write("scenes/scene_list.json", R"({"scenes": ["Splash", "MainMenu"]})");
  TestWorld w("", content.path);
  w->LoadScene("Splash");
  w.Step();
  ResourceManager* rm = ResourceManager::Instance();
  ASSERT_NE(rm, nullptr);
  ASSERT_TRUE(ResourceManager::Initialized());
  EXPECT_EQ(ResourceManager::DefaultNoSprite(), "ui/no_sprite");
  EXPECT_EQ(ResourceManager::DefaultPartBuildMaterial(), "materials/default_part");
  IGunDetails* gun = rm->GetGunForId("P7");
  ASSERT_NE(gun, nullptr);
  ASSERT_NE(gun->GunTemplate(), nullptr);
  // This is the component on the template itself, not on an instance, which is why it can be read
  // again after the scene changes.
  auto* probe = gun->GunTemplate()->GetComponent<DetailsProbe>();
  ASSERT_NE(probe, nullptr);
  EXPECT_EQ(probe->receivedId, "P7") << "the template learnt its record before any instance";
  EXPECT_EQ(probe->received, 1);
  kx::SceneObject* instance = w->Instantiate(*gun->GunTemplate());
  EXPECT_NE(instance->GetComponent<DetailsProbe>(), nullptr);

  w->LoadScene("MainMenu");
  w.Step(0.1f, 2);
  EXPECT_EQ(ResourceManager::Instance(), rm) << "the first manager stays";
  EXPECT_EQ(w->FindObjectsOfType<ResourceManager>().size(), 1u);
  EXPECT_EQ(probe->received, 1) << "the catalogue initialises once";
}

}  // namespace
