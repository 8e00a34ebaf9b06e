/*
 * Serves the game's own advertisements through the ad network interface. Initialize and Load only
 * decide results and start timers; Update counts these down and raises the matching events, so it
 * has to run for anything to finish. Show uses up a loaded ad and hands it to a new
 * HouseAdOverlay, whose callbacks lead back to OverlayEnded, while ShowBanner leaves its ad loaded
 * and keeps one HouseBanner for reuse. An event handler may destroy the network, which is why
 * life_ is checked between events.
 */
#include "ads/house_ad_network.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "ads/deep_link.h"
#include "ads/house_ad_overlay.h"
#include "engine/content/content_store.h"
#include "engine/core/log.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/world.h"

namespace {

constexpr const char* kSettingsFile = "ads/ad_settings.json";
constexpr const char* kCreativesFile = "ads/creatives.json";
constexpr const char* kOverlayTemplate = "ads/house_ad";
constexpr const char* kBannerTemplate = "ads/house_banner";
// The player's last gun in the menu: the local history a personalised request may rank by.
constexpr const char* kHistoryKey = "LastOrCurrentSelectGunId1.0";

// Finds the format whose AdFormatName equals the name; on no match it returns false and leaves out
// untouched.
bool FormatFromName(const std::string& name, kx::ads::AdFormat& out) {
  for (auto f : {kx::ads::AdFormat::Banner, kx::ads::AdFormat::Interstitial, kx::ads::AdFormat::Rewarded, kx::ads::AdFormat::AppOpen})
    if (name == AdFormatName(f)) {
      out = f;
      return true;
    }
  return false;
}

}  // namespace

// Reads the settings leniently: a value of the wrong type throws, is logged and ends the reading,
// but what was read before it stays in force and the rest keeps its defaults.
HouseAdNetwork::HouseAdNetwork(kx::World& world, const nlohmann::json& settings, std::vector<HouseCreative> creatives)
    : world_(world), creatives_(std::move(creatives)) {
  name_ = "house";
  // The world's seed plus the network's own offset: the same world seed repeats the same latencies
  // and fills, and different offsets give two networks different sequences.
  std::uint64_t seed = world.Options().seed;
  try {
    name_ = settings.value("name", name_);
    seed += settings.value("seed", 0ULL);
    if (auto l = settings.find("latency"); l != settings.end() && l->is_array() && l->size() == 2) {
      // Keeps 0 <= min <= max: [-1, 0.5] becomes 0 to 0.5, and [2, 0.5] becomes 2 to 2.
      latencyMin_ = std::max(0.0f, (*l)[0].get<float>());
      latencyMax_ = std::max(latencyMin_, (*l)[1].get<float>());
    }
    if (auto e = settings.find("errorCodes"); e != settings.end() && e->is_array())
      for (const auto& c : *e)
        if (c.is_number_integer() && c.get<int>() >= 3 && c.get<int>() <= 5) errorCodes_.push_back(c.get<int>());
    if (auto u = settings.find("units"); u != settings.end() && u->is_object()) {
      for (const auto& [kind, list] : u->items()) {
        kx::ads::AdFormat format;
        if (!FormatFromName(kind, format) || !list.is_array()) {
          kx::Log::Error("Ads: unknown unit kind '" + kind + "' in " + kSettingsFile);
          continue;
        }
        for (const auto& entry : list) {
          std::string id = entry.value("id", std::string());
          if (id.empty()) continue;
          // An id listed again replaces the earlier rule, since units_ holds one rule per id. A
          // fill of 1.5 is clamped to 1.
          units_[id] = UnitRule{format, entry.value("floor", 0), std::clamp(entry.value("fill", 1.0f), 0.0f, 1.0f)};
        }
      }
    }
  } catch (const nlohmann::json::exception& e) {
    kx::Log::Error(std::string("Ads: damaged network settings: ") + e.what());
  }
  // Load picks an entry from this list for an unfilled request, so it must not be empty.
  if (errorCodes_.empty()) errorCodes_ = {kx::ads::kLoadNoFill};
  random_.Seed(seed);
}

// The token is cleared first, so a callback still held by an overlay or banner does nothing from
// here on. world_ is used here as well and must outlive the network.
HouseAdNetwork::~HouseAdNetwork() {
  life_->alive = false;
  if (HouseAdOverlay* o = overlay_.Get()) {
    o->Abandon();
    world_.Destroy(&o->Owner());
  }
  if (HouseBanner* b = banner_.Get()) world_.Destroy(&b->Owner());
}

// Missing settings give null, but missing creatives do not: the network is still built, and a load
// that would have been filled ends with the no-fill code.
std::unique_ptr<HouseAdNetwork> HouseAdNetwork::FromContent(kx::World& world, const std::string& which) {
  std::string error;
  auto settings = world.Content().ReadJson(kSettingsFile, &error);
  if (!settings || !settings->is_object() || !settings->contains(which) || !(*settings)[which].is_object()) {
    kx::Log::Error("Ads: no '" + which + "' network in " + kSettingsFile + (error.empty() ? "" : ": " + error));
    return nullptr;
  }
  std::vector<HouseCreative> creatives;
  if (auto c = world.Content().ReadJson(kCreativesFile, &error)) {
    std::vector<std::string> errors;
    creatives = ParseHouseCreatives(*c, &errors);
    for (const auto& e : errors) kx::Log::Error("Ads: " + e);
  } else {
    kx::Log::Error(std::string("Ads: no creatives: ") + error);
  }
  return std::make_unique<HouseAdNetwork>(world, (*settings)[which], std::move(creatives));
}

void HouseAdNetwork::Initialize(std::function<void()> done) {
  initDone_ = std::move(done);
  // The callback comes from a later Update and not from inside this call, even when the network is
  // initialised already and the wait is 0.
  initRemaining_ = initialised_ ? 0.0f : 0.1f;
}

void HouseAdNetwork::SetPersonalisationAllowed(bool allowed) {
  if (personalisationAllowed_ && !allowed) {
    // Ads chosen under the old consent are dropped, loading ones too.
    std::erase_if(loaded_, [this](const auto& l) { return l.second.personalised && l.first != bannerUnit_; });
    std::erase_if(pending_, [](const Pending& p) { return p.ad.personalised; });
    if (!bannerUnit_.empty() && loaded_.count(bannerUnit_) && loaded_[bannerUnit_].personalised) Destroy(bannerUnit_);
  }
  personalisationAllowed_ = allowed;
}

// Settles the result at once, with the consent as it stands now, and leaves only the reporting to
// Update. A new load of a unit replaces its pending one, so a unit has at most one load under way.
void HouseAdNetwork::Load(kx::ads::AdFormat format, const std::string& unit, const kx::ads::AdRequest& request) {
  requests_.push_back({unit, request.NonPersonalised()});
  std::erase_if(pending_, [&](const Pending& p) { return p.unit == unit; });
  if (unit != overlayUnit_) loaded_.erase(unit);
  Pending p;
  p.unit = unit;
  p.remaining = random_.Range(latencyMin_, latencyMax_);
  auto rule = units_.find(unit);
  if (rule == units_.end() || rule->second.format != format) {
    // An unknown unit, or one asked for in the wrong format, also waits out the latency before it
    // fails.
    p.code = kx::ads::kLoadInvalidRequest;
  } else if (random_.Value() < rule->second.fill) {
    p.filled = true;
    bool personalised = personalisationAllowed_ && !request.NonPersonalised();
    p.ad.creative = ChooseCreative(format, personalised);
    // Permission alone does not mark an ad as personalised; the chosen creative has to allow it
    // too. Only marked ads are dropped when consent is withdrawn.
    p.ad.personalised = personalised && p.ad.creative >= 0 && creatives_[p.ad.creative].mayPersonalise;
    if (p.ad.creative < 0) p.filled = false, p.code = kx::ads::kLoadNoFill;
  } else {
    p.code = errorCodes_[static_cast<std::size_t>(random_.Range(0, static_cast<int>(errorCodes_.size())))];
  }
  pending_.push_back(std::move(p));
}

// Returns an index into creatives_, or -1 when none has the format. A personalised request takes
// the first permitted creative for the last used gun, and falls back to the rotation without one.
int HouseAdNetwork::ChooseCreative(kx::ads::AdFormat format, bool personalised) {
  std::vector<int> fit;
  for (int i = 0; i < static_cast<int>(creatives_.size()); ++i)
    if (creatives_[i].format == format) fit.push_back(i);
  if (fit.empty()) return -1;
  if (personalised) {
    std::string last = world_.Prefs().GetString(kHistoryKey, "");
    for (int i : fit)
      if (creatives_[i].mayPersonalise && !last.empty() && creatives_[i].gun == last) return i;
  }
  // The counter is shared by all formats. With fitting creatives 2, 5 and 7 and a counter of 4, 4
  // % 3 = 1 picks creative 5.
  return fit[static_cast<std::size_t>(rotation_++) % fit.size()];
}

bool HouseAdNetwork::LoadedPersonalised(const std::string& unit) const {
  auto it = loaded_.find(unit);
  return it != loaded_.end() && it->second.personalised;
}

void HouseAdNetwork::Update(float dt) {
  // A negative value means that no initialisation is waiting; the -1 set below keeps the callback
  // from firing again.
  if (initRemaining_ >= 0.0f) {
    initRemaining_ -= dt;
    if (initRemaining_ <= 0.0f) {
      initRemaining_ = -1.0f;
      initialised_ = true;
      if (auto done = std::move(initDone_)) done();
    }
  }
  // Finished loads are moved out before any event is raised, because a handler may call Load or
  // Destroy, which change pending_ and would break the iteration.
  std::vector<Pending> finished;
  for (auto it = pending_.begin(); it != pending_.end();) {
    it->remaining -= dt;
    if (it->remaining <= 0.0f) {
      finished.push_back(std::move(*it));
      it = pending_.erase(it);
    } else {
      ++it;
    }
  }
  // This copy keeps the token readable after a handler has destroyed the network; the loop then
  // returns before it touches a member.
  auto life = life_;
  for (Pending& p : finished) {
    if (!life->alive) return;
    if (p.filled) {
      loaded_[p.unit] = p.ad;
      Loaded.Raise(p.unit);
    } else {
      static const char* const kMessages[] = {"internal error", "invalid request", "network error", "no fill", "timeout", "unknown"};
      FailedToLoad.Raise(p.unit, p.code, kMessages[std::clamp(p.code, 0, 5)]);
    }
  }
}

// Each refusal is raised as FailedToShow with its own code and leaves the loaded ad in place,
// except for a personalised ad without consent, which is dropped.
void HouseAdNetwork::Show(const std::string& unit) {
  using namespace kx::ads;
  auto it = loaded_.find(unit);
  if (!initialised_) return FailedToShow.Raise(unit, kShowNotInitialised, "not initialised");
  if (IsShowing()) return FailedToShow.Raise(unit, kShowAlreadyShowing, "already showing");
  if (it == loaded_.end()) return FailedToShow.Raise(unit, kShowNotLoaded, "not loaded");
  if (it->second.personalised && !personalisationAllowed_) {
    loaded_.erase(it);
    return FailedToShow.Raise(unit, kShowConsentChanged, "chosen as personalised without consent");
  }
  kx::SceneObject* tmpl = world_.Content().Template(kOverlayTemplate);
  kx::SceneObject* made = tmpl ? world_.Instantiate(*tmpl) : nullptr;
  HouseAdOverlay* overlay = made ? made->GetComponent<HouseAdOverlay>() : nullptr;
  if (!overlay) {
    if (made) world_.Destroy(made);
    return FailedToShow.Raise(unit, kShowNotLoaded, "no overlay template");
  }
  made->MarkPersistent();
  // The index is saved before the entry is erased. One load pays for one show, so the unit must be
  // loaded again afterwards.
  int creative = it->second.creative;
  loaded_.erase(it);
  overlay_.Reset(overlay);
  overlayUnit_ = unit;
  overlayCreative_ = creative;
  // The callbacks hold the token weakly and the unit by value, so they can run after the network
  // is gone and then do nothing.
  std::weak_ptr<kx::LifeToken> life = life_;
  HouseAdOverlay::Callbacks cb;
  cb.earned = [this, life, unit] {
    if (auto l = life.lock(); l && l->alive) Earned.Raise(unit);
  };
  cb.ended = [this, life, unit](Completion c, bool clicked) {
    if (auto l = life.lock(); l && l->alive) OverlayEnded(unit, c, clicked);
  };
  overlay->Present(creatives_[creative], std::move(cb));
  Opened.Raise(unit);
}

// Copies the link and clears the overlay state before raising events, so that a handler of Closed
// can already show the next ad. The link is followed last, and only if the network survived both
// events.
void HouseAdNetwork::OverlayEnded(const std::string& unit, kx::ads::Completion completion, bool clicked) {
  std::string link = overlayCreative_ >= 0 ? creatives_[overlayCreative_].link : "";
  if (HouseAdOverlay* o = overlay_.Get()) world_.Destroy(&o->Owner());
  overlay_.Reset(nullptr);
  overlayUnit_.clear();
  overlayCreative_ = -1;
  auto life = life_;
  if (clicked) Clicked.Raise(unit);
  if (!life->alive) return;
  Closed.Raise(unit, completion);
  if (clicked && life->alive) FollowDeepLink(link);
}

void HouseAdNetwork::ShowBanner(const std::string& unit) {
  auto it = loaded_.find(unit);
  if (it == loaded_.end()) return;
  if (it->second.personalised && !personalisationAllowed_) {
    Destroy(unit);
    return;
  }
  // A hidden banner with the same unit and creative is just switched on again; any difference, or
  // a banner object that is gone, builds a new one.
  if (bannerUnit_ != unit || bannerCreative_ != it->second.creative || !banner_.Get()) {
    if (HouseBanner* b = banner_.Get()) world_.Destroy(&b->Owner());
    banner_.Reset(nullptr);
    kx::SceneObject* tmpl = world_.Content().Template(kBannerTemplate);
    kx::SceneObject* made = tmpl ? world_.Instantiate(*tmpl) : nullptr;
    HouseBanner* banner = made ? made->GetComponent<HouseBanner>() : nullptr;
    if (!banner) {
      if (made) world_.Destroy(made);
      kx::Log::Error("Ads: no banner template");
      return;
    }
    made->MarkPersistent();
    banner_.Reset(banner);
    bannerUnit_ = unit;
    bannerCreative_ = it->second.creative;
    std::weak_ptr<kx::LifeToken> life = life_;
    banner->Present(creatives_[bannerCreative_], [this, life, unit] {
      if (auto l = life.lock(); l && l->alive) BannerTapped(unit);
    });
  }
  banner_->Owner().SetActive(true);
}

void HouseAdNetwork::BannerTapped(const std::string& unit) {
  // Copied first, because a handler of the events below may destroy the banner or the network.
  std::string link = bannerCreative_ >= 0 ? creatives_[bannerCreative_].link : "";
  auto life = life_;
  Opened.Raise(unit);
  if (!life->alive) return;
  Clicked.Raise(unit);
  if (!life->alive) return;
  // The destination is inside the game: the player is back at once.
  Closed.Raise(unit, kx::ads::Completion::Unknown);
  if (life->alive) FollowDeepLink(link);
}

void HouseAdNetwork::HideBanner(const std::string& unit) {
  if (unit == bannerUnit_)
    if (HouseBanner* b = banner_.Get()) b->Owner().SetActive(false);
}

// Unlike OverlayEnded this raises no events. It is harmless for a unit that has nothing loaded,
// loading or shown.
void HouseAdNetwork::Destroy(const std::string& unit) {
  loaded_.erase(unit);
  std::erase_if(pending_, [&](const Pending& p) { return p.unit == unit; });
  if (unit == overlayUnit_) {
    // Closed silently: no callback reaches a destroyed ad object.
    if (HouseAdOverlay* o = overlay_.Get()) {
      o->Abandon();
      world_.Destroy(&o->Owner());
    }
    overlay_.Reset(nullptr);
    overlayUnit_.clear();
  }
  if (unit == bannerUnit_) {
    if (HouseBanner* b = banner_.Get()) world_.Destroy(&b->Owner());
    banner_.Reset(nullptr);
    // SetPersonalisationAllowed passes bannerUnit_ itself as unit, so unit must not be read after
    // this clear.
    bannerUnit_.clear();
  }
}

void HouseAdNetwork::DestroyAll() {
  // Names are collected first because Destroy erases from the containers walked here. A name may
  // appear twice; the second Destroy finds nothing left.
  std::vector<std::string> units;
  for (const auto& [u, l] : loaded_) units.push_back(u);
  for (const auto& p : pending_) units.push_back(p.unit);
  units.push_back(overlayUnit_);
  units.push_back(bannerUnit_);
  for (const auto& u : units)
    if (!u.empty()) Destroy(u);
}

bool HouseAdNetwork::IsShowing() const { return overlay_.Get() != nullptr; }

bool HouseAdNetwork::BannerVisible() const {
  HouseBanner* b = banner_.Get();
  return b && b->Owner().ActiveSelf();
}

float HouseAdNetwork::BannerHeightFraction() const { return BannerVisible() ? kBannerHeight : 0.0f; }

// A full-screen ad takes precedence over a banner beneath it. The pointer leads into creatives_
// and is valid only as long as the network lives.
const HouseCreative* HouseAdNetwork::ShowingCreative() const {
  if (overlay_.Get() && overlayCreative_ >= 0) return &creatives_[overlayCreative_];
  if (BannerVisible() && bannerCreative_ >= 0) return &creatives_[bannerCreative_];
  return nullptr;
}

// Applies to later loads only, since Load has already drawn the result of a pending one.
void HouseAdNetwork::SetFill(const std::string& unit, float fill) {
  if (auto it = units_.find(unit); it != units_.end()) it->second.fill = std::clamp(fill, 0.0f, 1.0f);
}

void HouseAdNetwork::SetFillForAll(float fill) {
  for (auto& [u, rule] : units_) rule.fill = std::clamp(fill, 0.0f, 1.0f);
}

void HouseAdNetwork::DumpState(nlohmann::json& out) const {
  out["name"] = name_;
  out["loaded"] = nlohmann::json::array();
  for (const auto& [u, l] : loaded_) out["loaded"].push_back(u);
  out["loading"] = pending_.size();
  out["showing"] = overlayUnit_;
  out["bannerVisible"] = BannerVisible();
  out["personalisationAllowed"] = personalisationAllowed_;
}
