#pragma once
// An advertising network as a mobile ad SDK presents it: units loaded with a request, shown
// full screen or as a banner, and events that report each unit's outcome on the main thread.
// The world's AdNetworkService holds the primary and the backup network.
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "engine/core/event.h"
#include "engine/scene/world_system.h"

namespace kx::ads {

enum class AdFormat { Banner = 0, Interstitial = 1, Rewarded = 2, AppOpen = 3 };

// Load error codes.
enum LoadError : int { kLoadInternal = 0, kLoadInvalidRequest = 1, kLoadNetwork = 2, kLoadNoFill = 3, kLoadTimeout = 4, kLoadUnknown = 5 };
// Show error codes.
enum ShowError : int {
  kShowNotInitialised = 0,
  kShowNotLoaded = 1,
  kShowExpired = 2,
  kShowConsentChanged = 3,
  kShowNoConnection = 4,
  kShowAlreadyShowing = 5,
};
// How a full-screen show ended.
enum class Completion { Skipped = 0, Completed = 1, Unknown = 2 };

struct AdRequest {
  std::map<std::string, std::string> extras;
  bool NonPersonalised() const {
    auto it = extras.find("npa");
    return it != extras.end() && it->second == "1";
  }
};

class AdNetwork {
 public:
  virtual ~AdNetwork() = default;
  virtual const char* Name() const = 0;

  // Completes on a later frame.
  virtual void Initialize(std::function<void()> done) = 0;
  // Whether personalised ads may be chosen and shown. Turning it off drops every ad loaded
  // under it; one chosen as personalised is refused at show time.
  virtual void SetPersonalisationAllowed(bool allowed) = 0;
  virtual bool PersonalisationAllowed() const = 0;

  // Starts loading the unit; Loaded or FailedToLoad follows on a later frame. A new load of a
  // unit replaces its previous ad.
  virtual void Load(AdFormat format, const std::string& unit, const AdRequest& request) = 0;
  virtual bool IsLoaded(const std::string& unit) const = 0;
  // Whether the ad now loaded for the unit was chosen as personalised.
  virtual bool LoadedPersonalised(const std::string& unit) const = 0;
  // A full-screen show: Opened, then (rewarded) Earned, then Closed; or FailedToShow.
  virtual void Show(const std::string& unit) = 0;
  virtual void ShowBanner(const std::string& unit) = 0;
  virtual void HideBanner(const std::string& unit) = 0;
  // Drops the unit's ad (closing it silently if it is on screen) and any pending load.
  virtual void Destroy(const std::string& unit) = 0;
  virtual void DestroyAll() = 0;
  virtual bool IsShowing() const = 0;
  // Height of a shown banner as a fraction of the screen height (0 when none shows).
  virtual float BannerHeightFraction() const = 0;
  // Moves loads and shows on, in unscaled seconds; zero while the application is paused.
  virtual void Update(float unscaledDelta) = 0;

  Event<const std::string&> Loaded;
  Event<const std::string&, int, const std::string&> FailedToLoad;
  Event<const std::string&> Opened;
  Event<const std::string&> Clicked;
  Event<const std::string&> Earned;
  Event<const std::string&, Completion> Closed;
  Event<const std::string&, int, const std::string&> FailedToShow;
};

// The world's two networks and whether they can be reached.
class AdNetworkService : public WorldSystem {
 public:
  explicit AdNetworkService(World&) {}
  AdNetwork* Primary() const { return primary_.get(); }
  AdNetwork* Backup() const { return backup_.get(); }
  void SetPrimary(std::unique_ptr<AdNetwork> n) { primary_ = std::move(n); }
  void SetBackup(std::unique_ptr<AdNetwork> n) { backup_ = std::move(n); }

  // The networks' reachability (a test seam switches it off).
  bool Reachable() const { return reachable_; }
  void SetReachable(bool reachable) { reachable_ = reachable; }
  // The application is in the background: loads and shows stand still.
  void SetPaused(bool paused) { paused_ = paused; }
  bool Paused() const { return paused_; }

  void Animate(float, float unscaledDelta) override {
    float dt = paused_ ? 0.0f : unscaledDelta;
    if (primary_) primary_->Update(dt);
    if (backup_) backup_->Update(dt);
  }

 private:
  std::unique_ptr<AdNetwork> primary_;
  std::unique_ptr<AdNetwork> backup_;
  bool reachable_ = true;
  bool paused_ = false;
};

}  // namespace kx::ads
