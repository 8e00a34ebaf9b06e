#pragma once
// The game's own ad network behind the SDK interface: units with per-tier fill rules from the
// settings file, loads that finish after a seeded latency with SDK-style codes, and shows drawn
// by the engine above every other screen. Two instances stand for the primary and the backup
// network.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "ads/house_creatives.h"
#include "engine/ads/ad_network.h"
#include "engine/core/object.h"
#include "engine/core/random.h"

namespace kx {
class World;
}
class HouseAdOverlay;
class HouseBanner;

class HouseAdNetwork : public kx::ads::AdNetwork {
 public:
  struct UnitRule {
    kx::ads::AdFormat format = kx::ads::AdFormat::Interstitial;
    int floor = 0;
    float fill = 1.0f;  // chance that a load of the unit is filled
  };
  struct RequestRecord {
    std::string unit;
    bool npa = false;
  };

  // `settings` is one network's object of content/ads/ad_settings.json.
  HouseAdNetwork(kx::World& world, const nlohmann::json& settings, std::vector<HouseCreative> creatives);
  ~HouseAdNetwork() override;
  // The named network ("primary" or "backup") from the settings file; null when it is missing.
  static std::unique_ptr<HouseAdNetwork> FromContent(kx::World& world, const std::string& which);

  const char* Name() const override { return name_.c_str(); }
  void Initialize(std::function<void()> done) override;
  void SetPersonalisationAllowed(bool allowed) override;
  bool PersonalisationAllowed() const override { return personalisationAllowed_; }
  void Load(kx::ads::AdFormat format, const std::string& unit, const kx::ads::AdRequest& request) override;
  bool IsLoaded(const std::string& unit) const override { return loaded_.count(unit) != 0; }
  bool LoadedPersonalised(const std::string& unit) const override;
  void Show(const std::string& unit) override;
  void ShowBanner(const std::string& unit) override;
  void HideBanner(const std::string& unit) override;
  void Destroy(const std::string& unit) override;
  void DestroyAll() override;
  bool IsShowing() const override;
  float BannerHeightFraction() const override;
  void Update(float unscaledDelta) override;

  // Test seams: a unit's fill chance, and every request made so far.
  void SetFill(const std::string& unit, float fill);
  void SetFillForAll(float fill);
  const std::vector<RequestRecord>& Requests() const { return requests_; }
  const std::map<std::string, UnitRule>& Units() const { return units_; }
  bool BannerVisible() const;
  // The creative on screen (full screen or banner), or null.
  const HouseCreative* ShowingCreative() const;
  void DumpState(nlohmann::json& out) const;

  static constexpr float kBannerHeight = 0.08f;

 private:
  struct LoadedAd {
    int creative = -1;
    bool personalised = false;
  };
  struct Pending {
    std::string unit;
    float remaining = 0.0f;
    bool filled = false;
    int code = 0;
    LoadedAd ad;
  };
  int ChooseCreative(kx::ads::AdFormat format, bool personalised);
  void OverlayEnded(const std::string& unit, kx::ads::Completion completion, bool clicked);
  void BannerTapped(const std::string& unit);

  kx::World& world_;
  std::string name_;
  std::vector<HouseCreative> creatives_;
  std::map<std::string, UnitRule> units_;
  std::map<std::string, LoadedAd> loaded_;
  std::vector<Pending> pending_;
  std::vector<RequestRecord> requests_;
  std::vector<int> errorCodes_;
  float latencyMin_ = 0.3f;
  float latencyMax_ = 1.5f;
  kx::Random random_;
  int rotation_ = 0;
  bool personalisationAllowed_ = false;
  bool initialised_ = false;
  float initRemaining_ = -1.0f;
  std::function<void()> initDone_;
  kx::Ref<HouseAdOverlay> overlay_;
  std::string overlayUnit_;
  int overlayCreative_ = -1;
  kx::Ref<HouseBanner> banner_;
  std::string bannerUnit_;
  int bannerCreative_ = -1;
  // Read by the overlays' callbacks: the network may be replaced while one is on screen.
  std::shared_ptr<kx::LifeToken> life_ = std::make_shared<kx::LifeToken>();
};
