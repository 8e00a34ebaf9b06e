/*
 * Lets the player preview, confirm and undo colours and a pattern on one material slot. The builds
 * are made once, from the palettes and the gun in Extra, and take their first choices from the
 * look material. From then on each build keeps a selected and a confirmed index: selecting paints
 * the renderer at once, Save copies selected to confirmed, and Revert selects the confirmed one
 * again. The painted renderer is looked up afresh for each write, so a slot that wears another
 * item's material keeps its choices in memory without painting them.
 */
#include "materials/material_builder.h"

#include <nlohmann/json.hpp>
#include <set>

#include "builder/part_builder_kinds.h"
#include "engine/content/component_registry.h"
#include "engine/core/log.h"
#include "engine/render/material.h"
#include "engine/render/renderers.h"
#include "engine/render/resources.h"
#include "engine/render/texture.h"
#include "engine/scene/scene_object.h"
#include "gun/gun.h"
#include "storage/resource_manager.h"

KX_REGISTER_COMPONENT(MaterialBuilder);

namespace {

std::string TextureName(const kx::Texture* texture) { return texture ? texture->Name() : std::string(); }

// The pointers go into the caller's vector, so it must not grow or be destroyed while they are in
// use.
template <class Item>
std::vector<IItem*> Items(std::vector<Item>& items) {
  std::vector<IItem*> out;
  for (auto& i : items) out.push_back(&i);
  return out;
}

}  // namespace

MaterialBuilder::MaterialBuilder() = default;
MaterialBuilder::~MaterialBuilder() = default;

void MaterialBuilder::SetSlot(kx::MeshRenderer* renderer, const std::string& sampleMaterial) {
  meshRenderer_.Reset(renderer);
  sampleMaterial_ = sampleMaterial;
  // The cached material belongs to the former name, so it is dropped and loaded again on demand.
  sampleCache_.reset();
}

kx::MeshRenderer* MaterialBuilder::PaintedRenderer() const {
  kx::MeshRenderer* renderer = meshRenderer_.Get();
  if (!renderer) return nullptr;
  // An empty sample name accepts whatever material the renderer wears.
  if (!sampleMaterial_.empty() && !builder::SameName(renderer->CurrentMaterial().Name(), sampleMaterial_)) return nullptr;
  return renderer;
}

const kx::Material* MaterialBuilder::LookMaterial() const {
  if (kx::MeshRenderer* renderer = PaintedRenderer()) return &renderer->CurrentMaterial();
  if (sampleMaterial_.empty()) return nullptr;
  // Loaded on the first need and kept until SetSlot changes the name. A material that does not
  // exist is not remembered, so the next call looks again.
  if (!sampleCache_) {
    auto& resources = GetWorld().System<kx::Resources>();
    if (!resources.MaterialExists(sampleMaterial_)) return nullptr;
    const_cast<MaterialBuilder*>(this)->sampleCache_ = resources.GetMaterial(sampleMaterial_);
  }
  return sampleCache_.get();
}

// Extra must hold the gun before this runs: the builder counts as initialized afterwards even when
// no build was made, and the getters then stop trying to make them.
void MaterialBuilder::Init() {
  if (initialized_) return;
  CreateBuilds();
  initialized_ = true;
}

std::vector<IColorBuild*> MaterialBuilder::ColorBuilds() {
  // Before Init, each call may try again, because CreateBuilds does nothing once it has succeeded.
  if (!initialized_) CreateBuilds();
  std::vector<IColorBuild*> out;
  for (auto& b : colorBuilds_) out.push_back(b.get());
  return out;
}

ITextureBuild* MaterialBuilder::textureBuild() {
  if (!initialized_) CreateBuilds();
  return textureBuild_.get();
}

std::vector<PropertyAndColorGroup> MaterialBuilder::ColourGroups() {
  if (!colorPropertyGroup.empty()) {
    std::vector<PropertyAndColorGroup> groups = ColorPropertyGroup::Load(GetWorld(), colorPropertyGroup).Groups();
    // A group asset without entries falls through to the default palettes, just like an unset
    // path.
    if (!groups.empty()) return groups;
  }
  return ResourceManager::DefaultColorPropertyGroup();
}

PropertyAndTextureGroup MaterialBuilder::PatternGroup() {
  if (!propertyAndTextureGroupScriptable.empty())
    return PropertyAndTextureGroupScriptable::Load(GetWorld(), propertyAndTextureGroupScriptable)._propertyAndTextureGroup;
  return ResourceManager::DefaultPropertyAndTextureGroupScriptable();
}

void MaterialBuilder::CreateBuilds() {
  if (built_) return;
  kx::Object* extra = Extra();
  if (!extra) return;
  auto* gun = dynamic_cast<Gun*>(extra);
  if (!gun) {
    kx::Log::Error(Owner().Path() + ": the builder's Extra is not a gun; it stays empty");
    return;
  }
  // Set only once a gun is found, so an earlier call with an empty Extra can be repeated later.
  built_ = true;
  // The builds receive a raw pointer to this object. It is declared before them in the class, so
  // it is destroyed after them.
  gun_ = std::make_unique<GunDetails>(gun->GunDetails());
  const kx::Material* look = LookMaterial();
  for (PropertyAndColorGroup& group : ColourGroups()) {
    if (group.__colors.empty()) {
      kx::Log::Error(Owner().Path() + ": the palette of " + group._propertyName + " is empty; the property is skipped");
      continue;
    }
    // A property is checked only when there is a look to check against; without one, each property
    // with a palette gets its build.
    if (look && !look->HasColor(group._propertyName)) {
      kx::Log::Warning(Owner().Path() + ": the material has no colour " + group._propertyName + "; the property is skipped");
      continue;
    }
    colorBuilds_.push_back(std::make_unique<ColorBuild>(*this, group._propertyName, std::move(group.__colors), gun_.get()));
  }
  PropertyAndTextureGroup patterns = PatternGroup();
  if (patterns.__textures.empty()) kx::Log::Error(Owner().Path() + ": the pattern list is empty");
  textureBuild_ = std::make_unique<MyTextureBuild>(*this, patterns._propertyName, std::move(patterns.__textures), gun_.get());
}

bool MaterialBuilder::Dirty() const {
  for (const auto& b : colorBuilds_)
    if (b->Dirty()) return true;
  return textureBuild_ && textureBuild_->Dirty();
}

void MaterialBuilder::Save() {
  // Clean builds are skipped, so OnSaved is raised only for colours that really changed.
  for (auto& b : colorBuilds_)
    if (b->Dirty()) b->Save();
  if (textureBuild_ && textureBuild_->Dirty()) textureBuild_->Save();
}

void MaterialBuilder::Revert() {
  for (auto& b : colorBuilds_)
    if (b->Dirty()) b->Revert();
  if (textureBuild_ && textureBuild_->Dirty()) textureBuild_->Revert();
}

// Only the current choices move; the confirmed ones stay, so a material changed from outside can
// make the builder dirty.
void MaterialBuilder::Refresh() {
  for (auto& b : colorBuilds_) b->RefreshSelection();
  if (textureBuild_) textureBuild_->RefreshSelection();
}

void MaterialBuilder::ApplySelection() {
  // Selecting the index already selected repaints the material but raises no event, since the
  // index does not change.
  for (auto& b : colorBuilds_) b->SetSelected(b->selected());
  if (textureBuild_) {
    textureBuild_->SetSelected(textureBuild_->Selected());
    textureBuild_->SetTexScale(textureBuild_->TexScale());
  }
}

// Selected and confirmed are set together, so the builder is clean afterwards.
void MaterialBuilder::RestoreFromMaterial() {
  for (auto& b : colorBuilds_) b->Restore();
  if (textureBuild_) textureBuild_->Restore();
}

void MaterialBuilder::VisitFields(kx::FieldVisitor& v) {
  PartBuild::VisitFields(v);
  v("colorPropertyGroup", colorPropertyGroup);
  v("propertyAndTextureGroupScriptable", propertyAndTextureGroupScriptable);
}

void MaterialBuilder::Validate(kx::ValidationReport& report) {
  if (!colorPropertyGroup.empty()) {
    for (const auto& g : ColorPropertyGroup::Load(GetWorld(), colorPropertyGroup).Groups()) {
      if (g.__colors.empty()) report.Error("the palette of " + g._propertyName + " is empty");
      // The set is new for each property: two palettes may share an id, but one palette may not
      // repeat it.
      std::set<std::string> ids;
      for (const ColorItem& c : g.__colors) {
        if (c._id.empty()) report.Error("a colour of " + g._propertyName + " has no _id (" + c.Id() + ")");
        else if (!ids.insert(c._id).second) report.Error("the palette of " + g._propertyName + " repeats the id " + c._id);
      }
    }
  }
  if (!propertyAndTextureGroupScriptable.empty()) {
    auto patterns = PropertyAndTextureGroupScriptable::Load(GetWorld(), propertyAndTextureGroupScriptable)._propertyAndTextureGroup;
    if (patterns.__textures.empty()) report.Error("the pattern list is empty");
    std::set<std::string> ids;
    for (const TextureItem& t : patterns.__textures)
      if (!ids.insert(t.Id()).second) report.Error("the pattern list repeats the id " + t.Id());
  }
}

// Reads the builds as they stand and makes none, so a dump taken before first use has an empty
// colour list and no pattern entry.
void MaterialBuilder::DumpState(nlohmann::json& state) const {
  nlohmann::json colours = nlohmann::json::array();
  for (const auto& b : colorBuilds_) {
    const int i = b->selected();
    colours.push_back({{"property", b->propertyName()},
                       {"selected", i},
                       {"confirmed", b->confirmed()},
                       {"id", i >= 0 && i < static_cast<int>(b->colors().size()) ? b->colors()[i]->Id() : ""}});
  }
  state["colors"] = colours;
  // Index -1 stands for the material's own texture, which has no entry, so its id is written as an
  // empty string.
  if (textureBuild_) {
    const int i = textureBuild_->Selected();
    const auto& list = textureBuild_->Textures();
    state["pattern"] = {{"selected", i},
                        {"confirmed", textureBuild_->Confirmed()},
                        {"id", i >= 0 && i < static_cast<int>(list.size()) ? list[i]->Id() : ""},
                        {"locked", textureBuild_->SelectedLocked()}};
    state["tiling"] = textureBuild_->TexScale();
    state["confirmedTiling"] = textureBuild_->ConfirmedTexScale();
  }
  state["dirty"] = Dirty();
  state["initialized"] = initialized_;
}

// Colour builds.

MaterialBuilder::ColorBuild::ColorBuild(MaterialBuilder& owner, std::string property, std::vector<ColorItem> items, IItem* gun)
    : owner_(owner), property_(std::move(property)), items_(std::move(items)) {
  // A chain of pointers is built here: the wrappers point into items_, and colors_ points into
  // wrapped_. Each vector must have its final size before addresses into it are taken.
  wrapped_ = GetColorItemWithProgressForGun(Items(items_), gun);
  for (auto& w : wrapped_) colors_.push_back(&w);
  // Starting from the look with both indices equal means a new build is not dirty.
  confirmed_ = selected_ = NearestToLook();
}

// Compares squared distances in red, green and blue and ignores alpha. For a look of (1, 0, 0), a
// palette of (0.5, 0, 0) and (0.9, 0, 0) gives 0.25 and 0.01, so index 1 wins. On a tie the
// earlier entry stays, and an empty palette or a missing look gives 0.
int MaterialBuilder::ColorBuild::NearestToLook() const {
  if (colors_.empty()) return 0;
  const kx::Material* look = owner_.LookMaterial();
  if (!look) return 0;
  const kx::Color value = look->GetColor(property_);
  int best = 0;
  float bestDistance = 1000.0f;
  for (std::size_t i = 0; i < colors_.size(); ++i) {
    const kx::Color c = colors_[i]->color();
    const float dr = c.r - value.r, dg = c.g - value.g, db = c.b - value.b;
    const float d = dr * dr + dg * dg + db * db;
    if (d < bestDistance) {
      bestDistance = d;
      best = static_cast<int>(i);
    }
  }
  return best;
}

void MaterialBuilder::ColorBuild::SetSelected(int index) {
  if (index < 0 || index >= static_cast<int>(colors_.size())) {
    kx::Log::Error("colour " + std::to_string(index) + " is not in the palette of " + property_);
    return;
  }
  const int old = selected_;
  selected_ = index;
  if (kx::MeshRenderer* renderer = owner_.PaintedRenderer()) renderer->SetColor(property_, colors_[index]->color());
  // Raised after the colour is written, so a listener that reads the material finds the new value.
  if (old != index) selectionChanged_.Raise(index);
}

void MaterialBuilder::ColorBuild::RefreshSelection() { selected_ = NearestToLook(); }

void MaterialBuilder::ColorBuild::Save() {
  // Confirmed before the event, so listeners already see the build as clean.
  confirmed_ = selected_;
  OnSaved.Raise(*this);
}

// Going through SetSelected also repaints the material and tells the listeners.
void MaterialBuilder::ColorBuild::Revert() { SetSelected(confirmed_); }

void MaterialBuilder::ColorBuild::Restore() { confirmed_ = selected_ = NearestToLook(); }

// The texture build.

MaterialBuilder::MyTextureBuild::MyTextureBuild(MaterialBuilder& owner, std::string property, std::vector<TextureItem> items,
                                                IItem* gun)
    : owner_(owner), property_(std::move(property)), items_(std::move(items)) {
  wrapped_ = GetTextureItemWithProgressForGun(Items(items_), gun);
  for (auto& w : wrapped_) textures_.push_back(&w);
  Restore();
}

// Matches by texture name. No look, no texture or a name outside the list all give -1.
int MaterialBuilder::MyTextureBuild::IndexOfLook() const {
  const kx::Material* look = owner_.LookMaterial();
  const std::string current = look ? TextureName(look->GetTexture(property_)) : std::string();
  if (current.empty()) return -1;
  for (std::size_t i = 0; i < textures_.size(); ++i)
    if (textures_[i]->Texture() == current) return static_cast<int>(i);
  return -1;
}

void MaterialBuilder::MyTextureBuild::Restore() {
  const kx::Material* look = owner_.LookMaterial();
  // Held as a shared pointer so the texture stays alive while a pattern replaces it on the
  // material, and Write can put it back for index -1.
  original_ = look ? look->GetTextureShared(property_) : nullptr;
  // One number serves both axes: x is read here and WriteTiling writes it to x and y. A material
  // without the property leaves the scale as it was.
  if (look && look->HasVector(TILING_PROPERTY)) texScale_ = look->GetVector(TILING_PROPERTY).x;
  confirmedTexScale_ = texScale_;
  confirmed_ = selected_ = IndexOfLook();
}

void MaterialBuilder::MyTextureBuild::Write(int index) const {
  kx::MeshRenderer* renderer = owner_.PaintedRenderer();
  if (!renderer) return;
  if (index < 0) {
    renderer->SetTexture(property_, original_);
    return;
  }
  // Relies on SetSelected having checked the upper bound.
  const std::string name = textures_[index]->Texture();
  auto& resources = renderer->GetWorld().System<kx::Resources>();
  if (resources.TextureExists(name)) renderer->SetTexture(property_, resources.GetTexture(name));
  else kx::Log::Warning("pattern texture \"" + name + "\" not found; the pattern is kept");
}

void MaterialBuilder::MyTextureBuild::SetSelected(int index) {
  // With three patterns, -1 to 2 are accepted, where -1 brings back the material's own texture.
  if (index < -1 || index >= static_cast<int>(textures_.size())) {
    kx::Log::Error("pattern " + std::to_string(index) + " is not in the pattern list");
    return;
  }
  const int old = selected_;
  selected_ = index;
  Write(index);
  if (old != index) selectionChanged_.Raise(index);
}

void MaterialBuilder::MyTextureBuild::WriteTiling() const {
  if (kx::MeshRenderer* renderer = owner_.PaintedRenderer()) renderer->SetVector(TILING_PROPERTY, kx::Vec4(texScale_, texScale_, 0.0f, 0.0f));
}

void MaterialBuilder::MyTextureBuild::SetTexScale(float scale) {
  // Stored even when nothing can be painted, so ApplySelection can write it once the slot wears
  // this item again.
  texScale_ = scale;
  WriteTiling();
}

void MaterialBuilder::MyTextureBuild::RefreshSelection() {
  selected_ = IndexOfLook();
  const kx::Material* look = owner_.LookMaterial();
  // The original is replaced only when the look wears no listed pattern; otherwise a previewed
  // pattern would take its place and index -1 could not bring the old texture back.
  if (selected_ < 0 && look) original_ = look->GetTextureShared(property_);
  if (look && look->HasVector(TILING_PROPERTY)) texScale_ = look->GetVector(TILING_PROPERTY).x;
}

void MaterialBuilder::MyTextureBuild::Save() {
  confirmed_ = selected_;
  confirmedTexScale_ = texScale_;
}

void MaterialBuilder::MyTextureBuild::Revert() {
  // Pattern and tiling are confirmed as a pair, so both go back together.
  SetSelected(confirmed_);
  SetTexScale(confirmedTexScale_);
}

bool MaterialBuilder::MyTextureBuild::SelectedLocked() const {
  // The material's own texture, index -1, never counts as locked.
  return selected_ >= 0 && selected_ < static_cast<int>(textures_.size()) && textures_[selected_]->Locked();
}
