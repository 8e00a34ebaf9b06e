/*
 * Loads the gun catalogue and the default palettes at start-up, then serves them and named
 * materials, textures and sprites through accessors, most of them static, that look up the live
 * instance and return something empty or null without one. OnInit does the loading and sets
 * initialized_ last, which opens GetGunForId. Guns are handed out as decorators that point into
 * the catalogue. The first-launch, tutorial and rating values go straight to PrefManager and need
 * no instance.
 */
#include "storage/resource_manager.h"

#include "core/interfaces.h"
#include "engine/content/component_registry.h"
#include "engine/core/log.h"
#include "engine/content/content_store.h"
#include "engine/render/resources.h"
#include "storage/global_handler.h"
#include "storage/saved_builds/material_save_part.h"
#include "storage/saved_builds/sprite_save_part.h"
#include "storage/storage_context.h"

namespace {
// Gives the accessors that return a const reference something lasting to refer to when there is no
// manager.
const std::string kEmpty;
constexpr const char* kFirstTimeKey = "FirstTimeEnterGame";
constexpr const char* kTutorialKey = "IsBasicTutorialCompleted";
constexpr const char* kRatingLeftKey = "RatingTotalLeftToShow";
constexpr const char* kRatedKey = "Rated";
}  // namespace

// Only a gun authored as preLocked consults the stored flag. An absent flag reads as locked, so
// asking it for the other guns would lock those whose flag was never written.
bool ResourceManager::UpdatedGunDetailsDecorator::Locked() const {
  return _gunDetails->GetLockDetails().preLocked ? PrefManager::IsLocked(Id()) : false;
}

// This order is the one in which SavePartFactories hands the factories out, and so the order in
// which a recorded object's parts are made.
ResourceManager::ResourceManager()
    : _savePartFactories{std::make_shared<Database::SpriteSavePartFactory>(), std::make_shared<Database::CamoSavePartFactory>()} {}

void ResourceManager::VisitFields(kx::FieldVisitor& v) {
  v("_gunsScriptable", _gunsScriptable);
  v("_defaultConfirmPopup", _defaultConfirmPopup);
  v("_noAds", _noAds);
  v("_moreApps", _moreApps);
  v("_defaultPropertyAndTextureGroupScriptable", _defaultPropertyAndTextureGroupScriptable);
  v("_defaultColorPropertyGroup", _defaultColorPropertyGroup);
  v("_colorSwatchGroup", _colorSwatchGroup);
  v("_defaultPartBuildMaterial", _defaultPartBuildMaterial);
  v("_defaultPartBuildButton", _defaultPartBuildButton);
  v("_dailyRewadManager", _dailyRewadManager);
  v("_noSpriteDefault", _noSpriteDefault);
  v("_spriteTypePartBuildSprite", _spriteTypePartBuildSprite);
}

// Only the catalogue path is required here; an unset part button, for one, falls back to a
// template in OnInit.
void ResourceManager::Validate(kx::ValidationReport& report) {
  if (_gunsScriptable.empty()) report.Error("ResourceManager: \"_gunsScriptable\" is not set");
}

ResourceManager* ResourceManager::Ensure(kx::World& world) {
  if (ResourceManager* live = Instance()) return live;
  kx::SceneObject* object = world.CreateObject("ResourceManager");
  object->AddComponent<ResourceManager>();
  return Instance();
}

void ResourceManager::OnInit() {
  Singleton<ResourceManager>::OnInit();
  StorageContext& storage = StorageContext::Of(GetWorld());
  // The earliest time stands for an absent or damaged entry, so the stamp is written on the first
  // start and kept by later ones. It is flushed here and does not wait for a later save.
  if (FirstTimeEnterGame().IsMinValue()) {
    SetFirstTimeEnterGame(PrefManager::Now());
    storage.FlushPrefs();
  }
  catalogue_ = GunsScriptable::Load(GetWorld(), _gunsScriptable);
  catalogue_.Init();
  // Each decorator holds a raw pointer to an entry of catalogue_.gunDetailsList. They are
  // therefore built after Load and Init, and must be rebuilt if that list is ever replaced or
  // resized.
  guns_.clear();
  for (const GunDetails& gun : catalogue_.gunDetailsList) guns_.emplace_back(&gun);
  colorPropertyGroup_ = ColorPropertyGroup::Load(GetWorld(), _defaultColorPropertyGroup);
  patternGroup_ = PropertyAndTextureGroupScriptable::Load(GetWorld(), _defaultPropertyAndTextureGroupScriptable);
  swatches_ = ColorSwatchGroup::Load(GetWorld(), _colorSwatchGroup);
  // An authored button wins over the template. If the template fails to load too, start-up goes on
  // and DefaultPartBuildButton returns null.
  if (!_defaultPartBuildButton) {
    _defaultPartBuildButton.Reset(GetWorld().Content().Template(kDefaultPartBuildButton));
    if (!_defaultPartBuildButton) kx::Log::Error(std::string("ResourceManager: the part button template \"") + kDefaultPartBuildButton + "\" cannot be loaded");
  }
  // The cast gives null both for an unset reference and for a component that is not initialisable,
  // so either is passed over.
  if (auto* rewards = dynamic_cast<IInitializable*>(_dailyRewadManager.Get())) rewards->Init();
  // Cleared first so that a repeated start does not have its own factories refused as duplicates.
  _typeVsSavePartFactory.clear();
  for (const auto& factory : _savePartFactories) RegisterSavePartFactory(factory);
  initialized_ = true;
}

bool ResourceManager::Initialized() {
  ResourceManager* live = Instance();
  return live && live->initialized_;
}

// The pointers lead into guns_, so they hold only until OnInit fills that vector again.
std::vector<IGunDetails*> ResourceManager::Guns() {
  std::vector<IGunDetails*> out;
  if (ResourceManager* live = Instance())
    for (auto& gun : live->guns_) out.push_back(&gun);
  return out;
}

IGunDetails* ResourceManager::GetGunForId(const std::string& id) {
  if (!initialized_) throw std::logic_error(kNotInitialized);
  for (auto& gun : guns_)
    if (gun.Id() == id) return &gun;
  return nullptr;
}

bool ResourceManager::RegisterSavePartFactory(std::shared_ptr<Database::SavePartFactory> factory) {
  if (!factory) return false;
  // emplace leaves an existing entry alone, so the first factory of a type stays in use.
  auto [it, added] = _typeVsSavePartFactory.emplace(factory->SaveType(), factory);
  if (!added) kx::Log::Error("ResourceManager: a save-part factory for \"" + factory->SaveType() + "\" is already registered");
  return added;
}

Database::SavePartFactory* ResourceManager::GetFactory(const std::string& type) const {
  auto it = _typeVsSavePartFactory.find(type);
  return it == _typeVsSavePartFactory.end() ? nullptr : it->second.get();
}

// Reads the ordered list and not the map, whose order is that of the type names.
std::vector<Database::SavePartFactory*> ResourceManager::SavePartFactories() {
  std::vector<Database::SavePartFactory*> out;
  if (ResourceManager* live = Instance())
    for (const auto& factory : live->_savePartFactories)
      if (factory) out.push_back(factory.get());
  return out;
}

// insert reports true only for a text not seen before. The text names the kind as well, so a
// material and a texture of the same name each get their own line.
void ResourceManager::LogMissingOnce(const std::string& what) {
  if (missingLogged_.insert(what).second) kx::Log::Warning("ResourceManager: " + what + " not found; the current look is kept");
}

std::shared_ptr<kx::Material> ResourceManager::GetMaterial(const std::string& materialName) {
  ResourceManager* live = Instance();
  if (!live) return nullptr;
  auto& resources = live->GetWorld().System<kx::Resources>();
  if (!resources.MaterialExists(materialName)) {
    live->LogMissingOnce("material \"" + materialName + "\"");
    return nullptr;
  }
  return resources.GetMaterial(materialName);
}

std::shared_ptr<kx::Texture> ResourceManager::GetTexture(const std::string& textureName) {
  ResourceManager* live = Instance();
  if (!live) return nullptr;
  auto& resources = live->GetWorld().System<kx::Resources>();
  if (!resources.TextureExists(textureName)) {
    live->LogMissingOnce("texture \"" + textureName + "\"");
    return nullptr;
  }
  return resources.GetTexture(textureName);
}

std::string ResourceManager::GetSprite(const std::string& spriteName, const std::string& atlasName) {
  ResourceManager* live = Instance();
  if (!live) return "";
  // Sprite "dots" in atlas "dots" passes on to the texture check, while "dots" in atlas "sheet" is
  // logged and gives an empty string. Without an atlas the name goes straight to that check.
  if (!atlasName.empty() && atlasName != spriteName) {
    live->LogMissingOnce("sprite \"" + spriteName + "\" in atlas \"" + atlasName + "\"");
    return "";
  }
  if (spriteName.empty() || !live->GetWorld().System<kx::Resources>().TextureExists(spriteName)) {
    live->LogMissingOnce("sprite \"" + spriteName + "\"");
    return "";
  }
  return spriteName;
}

std::vector<PropertyAndColorGroup> ResourceManager::DefaultColorPropertyGroup() {
  ResourceManager* live = Instance();
  return live ? live->colorPropertyGroup_.Groups() : std::vector<PropertyAndColorGroup>{};
}

const PropertyAndTextureGroup& ResourceManager::DefaultPropertyAndTextureGroupScriptable() {
  // The result is a reference, so the empty group has to outlive the call.
  static const PropertyAndTextureGroup kNone;
  ResourceManager* live = Instance();
  return live ? live->patternGroup_._propertyAndTextureGroup : kNone;
}

std::vector<IColorItem*> ResourceManager::DefaultColorSwatches() {
  ResourceManager* live = Instance();
  return live ? live->swatches_.Colors() : std::vector<IColorItem*>{};
}

kx::SceneObject* ResourceManager::DefaultPartBuildButton() {
  ResourceManager* live = Instance();
  return live ? live->_defaultPartBuildButton.Get() : nullptr;
}

const std::string& ResourceManager::DefaultNoSprite() { return Instance() ? Instance()->_noSpriteDefault : kEmpty; }
const std::string& ResourceManager::SpriteTypePartBuildSprite() {
  return Instance() ? Instance()->_spriteTypePartBuildSprite : kEmpty;
}
const std::string& ResourceManager::DefaultPartBuildMaterial() {
  return Instance() ? Instance()->_defaultPartBuildMaterial : kEmpty;
}

DateTime ResourceManager::FirstTimeEnterGame() {
  try {
    // The explicit DateTime{} matters: with no default given, GetTime answers with the current
    // time for an absent entry, and OnInit could not tell a first start.
    return PrefManager::GetTime(kFirstTimeKey, DateTime{});
  } catch (const FormatError& e) {
    kx::Log::Warning(std::string("ResourceManager: ") + e.what() + "; treated as absent");
    return DateTime{};
  }
}

void ResourceManager::SetFirstTimeEnterGame(DateTime time) { PrefManager::SetTime(kFirstTimeKey, time); }
bool ResourceManager::IsBasicTutorialCompleted() { return PrefManager::GetBool(kTutorialKey, false); }
void ResourceManager::SetIsBasicTutorialCompleted(bool value) { PrefManager::SetBool(kTutorialKey, value); }
// With nothing stored the countdown starts at 8, so the first PassRate stores 7 and the eighth
// stores 0.
int ResourceManager::RatingTotalLeftToShow() { return PrefManager::GetInt(kRatingLeftKey, MIN_GAME_COUNT_AT_START); }
void ResourceManager::SetRatingTotalLeftToShow(int value) { PrefManager::SetInt(kRatingLeftKey, value); }
bool ResourceManager::Rated() { return PrefManager::GetBool(kRatedKey, false); }
void ResourceManager::SetRated(bool value) { PrefManager::SetBool(kRatedKey, value); }
// PassRate goes on subtracting below zero, hence the test for zero or less: the prompt stays
// available until the count is raised again or Rated is set.
bool ResourceManager::RatingAvailable() { return !Rated() && RatingTotalLeftToShow() <= 0; }
void ResourceManager::PassRate() { SetRatingTotalLeftToShow(RatingTotalLeftToShow() - 1); }

void ResourceManager::OnClickLater() {
  StorageContext* context = StorageContext::Current();
  // The upper bound is exclusive, so the new count is 8 to 15. Without a current context there is
  // no random source and the count is 8.
  int value = context ? context->GetWorld().GetRandom().Range(MIN_GAME_COUNT_AT_START, MIN_GAME_COUNT_AFTER_LATER)
                      : MIN_GAME_COUNT_AT_START;
  SetRatingTotalLeftToShow(value);
}

KX_REGISTER_COMPONENT(ResourceManager);
