#pragma once
// The resource holder: the gun catalogue, authored defaults, save-part factories and the
// rating-prompt counters. A persistent singleton; GetGunForId works once it has started.
#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <set>

#include "core/singleton.h"
#include "storage/guns_scriptable.h"
#include "storage/items.h"
#include "storage/material_groups.h"
#include "storage/pref_manager.h"
#include "storage/saved_builds/save_part.h"

namespace kx {
class Material;
class Texture;
}  // namespace kx

class ResourceManager : public Singleton<ResourceManager> {
  KX_COMPONENT(ResourceManager)
 public:
  static constexpr int MIN_GAME_COUNT_AT_START = 8;
  static constexpr int MIN_GAME_COUNT_AFTER_LATER = 16;
  static constexpr const char* kNotInitialized =
      "Resource Manager Didn't initialize yet.Called Init to initialize the Resource Manager";

  // A catalogue gun whose Locked reads the persistent unlock state.
  class UpdatedGunDetailsDecorator : public IGunDetails {
   public:
    explicit UpdatedGunDetailsDecorator(const GunDetails* details) : _gunDetails(details) {}
    std::string Id() const override { return _gunDetails->Id(); }
    bool Locked() const override;
    void SetLocked(bool locked) override { PrefManager::SetLocked(Id(), locked); }
    std::string Name() const override { return _gunDetails->Name(); }
    LockDetails GetLockDetails() const override { return _gunDetails->GetLockDetails(); }
    std::string Icon() const override { return _gunDetails->Icon(); }
    kx::SceneObject* GunTemplate() const override { return _gunDetails->GunTemplate(); }
    float SelectionScale() const override { return _gunDetails->SelectionScale(); }
    kx::SceneObject* SelectionTemplate() const override { return _gunDetails->SelectionTemplate(); }
    std::vector<CatalogueStat> BaseStats() const override { return _gunDetails->BaseStats(); }
    const GunDetails& Details() const { return *_gunDetails; }

   private:
    const GunDetails* _gunDetails;
  };

  // Authored fields.
  std::string _gunsScriptable = GunsScriptable::kDefaultPath;  // catalogue content file
  std::string _defaultConfirmPopup, _noAds, _moreApps;         // pop-up text assets
  // The default pattern group, colour property group and swatch group (content files).
  std::string _defaultPropertyAndTextureGroupScriptable = "palettes/default_patterns.json";
  std::string _defaultColorPropertyGroup = "palettes/default_colors.json";
  std::string _colorSwatchGroup = "palettes/swatches.json";
  std::string _defaultPartBuildMaterial;
  // The build panel's part button; the template kDefaultPartBuildButton when not set.
  kx::Ref<kx::SceneObject> _defaultPartBuildButton;
  static constexpr const char* kDefaultPartBuildButton = "ui/build_part_button";
  kx::Ref<kx::Component> _dailyRewadManager;  // initialised at start-up when it is initialisable
  std::string _noSpriteDefault;
  std::string _spriteTypePartBuildSprite;

  ResourceManager();

  void VisitFields(kx::FieldVisitor& v) override;
  void Validate(kx::ValidationReport& report) override;

  // Makes the "ResourceManager" object when the world has none; returns the instance.
  static ResourceManager* Ensure(kx::World& world);

  // Started: the catalogue is loaded and GetGunForId may be called.
  static bool Initialized();
  bool Started() const { return initialized_; }

  // Every catalogue gun in catalogue order; empty before start-up.
  static std::vector<IGunDetails*> Guns();
  // The first gun whose id equals id, or null; throws std::logic_error before start-up.
  IGunDetails* GetGunForId(const std::string& id);
  const GunsScriptable& Catalogue() const { return catalogue_; }

  // Save-part factories by type; a second factory of one type is refused (logged, false).
  bool RegisterSavePartFactory(std::shared_ptr<Database::SavePartFactory> factory);
  Database::SavePartFactory* GetFactory(const std::string& type) const;
  // Built in: the sprite factory, then the camouflage (material) factory.
  std::vector<std::shared_ptr<Database::SavePartFactory>> _savePartFactories;
  // The factories in use, in order; empty without a manager.
  static std::vector<Database::SavePartFactory*> SavePartFactories();

  // Named resources that exist, or null (empty for sprites) with one log line per name: the
  // engine's own lookups never fail and substitute a default under the asked name.
  static std::shared_ptr<kx::Material> GetMaterial(const std::string& materialName);
  static std::shared_ptr<kx::Texture> GetTexture(const std::string& textureName);
  // A sprite is a whole texture: with an atlas, the atlas's one sprite when its name matches.
  static std::string GetSprite(const std::string& spriteName, const std::string& atlasName = "");

  // The authored defaults, read at start-up; empty without a manager.
  static std::vector<PropertyAndColorGroup> DefaultColorPropertyGroup();
  static const PropertyAndTextureGroup& DefaultPropertyAndTextureGroupScriptable();
  static std::vector<IColorItem*> DefaultColorSwatches();
  static kx::SceneObject* DefaultPartBuildButton();

  static const std::string& DefaultNoSprite();
  static const std::string& SpriteTypePartBuildSprite();
  static const std::string& DefaultPartBuildMaterial();

  // "FirstTimeEnterGame": absent (or damaged, which is logged) reads as the earliest time.
  static DateTime FirstTimeEnterGame();
  static void SetFirstTimeEnterGame(DateTime time);
  static bool IsBasicTutorialCompleted();
  static void SetIsBasicTutorialCompleted(bool value);
  static int RatingTotalLeftToShow();
  static void SetRatingTotalLeftToShow(int value);
  static bool Rated();
  static void SetRated(bool value);
  static bool RatingAvailable();
  static void PassRate();
  // A new countdown, uniform in [8, 16).
  static void OnClickLater();

 protected:
  void OnInit() override;

 private:
  GunsScriptable catalogue_;
  std::vector<UpdatedGunDetailsDecorator> guns_;
  std::map<std::string, std::shared_ptr<Database::SavePartFactory>> _typeVsSavePartFactory;
  ColorPropertyGroup colorPropertyGroup_;
  PropertyAndTextureGroupScriptable patternGroup_;
  ColorSwatchGroup swatches_;
  std::set<std::string> missingLogged_;
  void LogMissingOnce(const std::string& what);
  bool initialized_ = false;
};
