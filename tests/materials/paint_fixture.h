/*
 * Wires up in one constructor the smallest object tree on which a MaterialBuilder can run, so that
 * a test declares a Paint and works through its members. Edits go in through Colour and Pattern,
 * which ask the builder, while TextureOf reads back what the renderer really carries.
 */
#pragma once
// A gun with one painted part: a renderer wearing the camouflage material and a material
// builder on it, in a world with a data folder.
#include <gtest/gtest.h>

#include <string>

#include "engine/render/material.h"
#include "engine/render/renderers.h"
#include "engine/render/texture.h"
#include "engine/scene/scene_object.h"
#include "gun/gun.h"
#include "materials/material_builder.h"
#include "storage/resource_manager.h"
#include "storage/storage_context.h"
#include "support/test_world.h"

namespace painttest {

class PaintGun : public Gun {
  KX_COMPONENT(PaintGun)
 public:
  GunShootType GetGunShootType() const override { return GunShootType::Single; }
  ::SafetySwitch* SafetySwitch() const override { return nullptr; }
};

inline std::string TextureOf(kx::MeshRenderer* r, const std::string& property = "_CamoPatternMap") {
  kx::Texture* t = r->GetTexture(property);
  return t ? t->Name() : "";
}

struct Paint {
  // Must stand before tw: members are built in this order and tw takes dir.path, and on
  // destruction the world goes before its folder.
  kxtest::TempDir dir;
  kxtest::TestWorld tw{dir.path};
  kx::SceneObject* root = nullptr;
  PaintGun* gun = nullptr;
  kx::MeshRenderer* renderer = nullptr;
  MaterialBuilder* builder = nullptr;

  explicit Paint(const std::string& gunId = "ar1", bool init = true) {
    StorageContext::Of(*tw);
    ResourceManager::Ensure(*tw);
    root = tw->CreateObject("Gun_" + gunId);
    gun = root->AddComponent<PaintGun>();
    GunDetails details;
    details._id = gunId;
    gun->ReceiveGunDetails(details);
    kx::SceneObject* part = tw->CreateObject("Stock", root);
    renderer = part->AddComponent<kx::MeshRenderer>();
    renderer->SetSharedMaterial("camo_polymer");
    renderer->EditMaterial();
    builder = part->AddComponent<MaterialBuilder>();
    builder->SetSlot(renderer, "camo_polymer");
    builder->SetExtra(gun);
    // With init false the builder is wired but not started, so a test can change things before it
    // calls Init itself.
    if (init) builder->Init();
  }
  IColorBuild* Colour(int i) { return builder->ColorBuilds().at(i); }
  ITextureBuild* Pattern() { return builder->textureBuild(); }
};

}  // namespace painttest
