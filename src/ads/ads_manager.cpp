/*
 * Loads and shows banner, interstitial, rewarded and app-open advertisements from a primary
 * network, with a backup network for interstitial and rewarded ones. Init installs the networks
 * and subscribes to their events; the primary's completion callback then starts the first loads.
 * Each format walks a list of units, and the load callbacks move its position when a unit fails. A
 * full-screen show raises showingAds_, which blocks further requests until a close or failure
 * callback lowers it, starts the next load and answers the waiting caller. Counters and times kept
 * in PrefManager limit how often advertisements appear.
 */
#include "ads/ads_manager.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "ads/consent.h"
#include "ads/house_ad_network.h"
#include "app/loading_panel.h"
#include "app/shared_ui_manager.h"
#include "engine/content/component_registry.h"
#include "engine/content/content_store.h"
#include "engine/core/log.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/world.h"
#include "engine/ui/canvas.h"

KX_REGISTER_COMPONENT(AdsManager);

namespace {

using kx::ads::AdFormat;
constexpr std::int64_t kTicks = kx::kTicksPerSecond;

// The result is negative when the stored time lies in the future, for instance after the clock was
// set back, so the minimum waits built on it then count as not yet over.
double SecondsSince(DateTime then) {
  return static_cast<double>(PrefManager::UtcNow().Ticks - then.Ticks) / static_cast<double>(kTicks);
}

bool Contains(const std::vector<AdIDWithFloor>& list, const std::string& unit, int* index = nullptr) {
  for (int i = 0; i < static_cast<int>(list.size()); ++i)
    if (list[i].AdUnitID == unit) {
      if (index) *index = i;
      return true;
    }
  return false;
}

// Gives -1 for an empty list, which is no valid index; LoadBackupAds therefore returns on an empty
// list before it clamps to this.
int Last(const std::vector<AdIDWithFloor>& list) { return static_cast<int>(list.size()) - 1; }

// A waterfall from the settings file, in its tier order; four entries named after the network
// and tier when the file lacks them.
std::vector<AdIDWithFloor> ListFrom(const nlohmann::json* settings, const char* network, const char* kind,
                                    std::initializer_list<int> floors) {
  std::vector<AdIDWithFloor> out;
  try {
    if (settings) {
      // at() throws when a level is missing, which leads to the same fallback as a missing file.
      const auto& list = settings->at(network).at("units").at(kind);
      for (const auto& e : list) out.emplace_back(e.value("floor", 0), e.value("id", std::string()));
    }
  } catch (const nlohmann::json::exception&) {
    // One malformed entry discards those read before it, so a list never holds just the part in
    // front of the error.
    out.clear();
  }
  std::erase_if(out, [](const AdIDWithFloor& a) { return a.AdUnitID.empty(); });
  if (out.empty()) {
    kx::Log::Error(std::string("Ads: no ") + network + " " + kind + " units in the settings");
    // The placeholder names keep the list from being empty, which matters because the show methods
    // index the backup lists without a check. For the primary banner at floor 100 the name is
    // missing/primary/banner/100.
    for (int f : floors) out.emplace_back(f, std::string("missing/") + network + "/" + kind + "/" + std::to_string(f));
  }
  return out;
}

}  // namespace

void AdsManager::VisitFields(kx::FieldVisitor& v) {
  v("_showingAdsPanel", _showingAdsPanel);
  v("_showingAdsCanvasGroup", _showingAdsCanvasGroup);
}

void AdsManager::OnCreate() {
  Singleton<AdsManager>::OnCreate();
  // Only the instance that the singleton accepted reads the settings.
  if (Instance() != this) return;
  auto settings = GetWorld().Content().ReadJson("ads/ad_settings.json");
  // Points into the local settings object, so it must not be kept beyond this method. When it is
  // null, each list falls back to its placeholders.
  const nlohmann::json* s = settings && settings->is_object() ? &*settings : nullptr;
  _interstitialAdListID = ListFrom(s, "primary", "interstitial", {100, 50, 40, 2});
  BannerPrimaryListID_ = ListFrom(s, "primary", "banner", {100, 50, 40, 2});
  AppOpenListID_ = ListFrom(s, "primary", "appOpen", {100, 50, 30, 2});
  RewarededAdListID_ = ListFrom(s, "primary", "rewarded", {100, 50, 30, 2});
  RewarededAdListID_BACKUP_ = ListFrom(s, "backup", "rewarded", {100, 50, 30, 2});
  InterstitialAdListID_BACKUP_ = ListFrom(s, "backup", "interstitial", {100, 50, 30, 2});
  if (s) {
    if (auto t = s->find("testDeviceIds"); t != s->end() && t->is_array())
      for (const auto& id : *t)
        if (id.is_string()) testIds_.push_back(id.get<std::string>());
    if (auto g = s->find("backupGameId"); g != s->end() && g->is_string()) gameIdBackupAds_ = g->get<std::string>();
  }
}

void AdsManager::OnDestroy() {
  // The listeners capture this, so they have to be removed before the object goes away.
  Unsubscribe();
  Singleton<AdsManager>::OnDestroy();
}

kx::ads::AdNetworkService* AdsManager::Service() const { return &GetWorld().System<kx::ads::AdNetworkService>(); }
kx::ads::AdNetwork* AdsManager::Primary() const { return Service()->Primary(); }
kx::ads::AdNetwork* AdsManager::Backup() const { return Service()->Backup(); }

void AdsManager::EnsureNetworks() {
  kx::ads::AdNetworkService* svc = Service();
  // Fills empty slots only, so a network installed before Init is kept.
  if (!svc->Primary()) svc->SetPrimary(HouseAdNetwork::FromContent(GetWorld(), "primary"));
  if (!svc->Backup()) svc->SetBackup(HouseAdNetwork::FromContent(GetWorld(), "backup"));
}

void AdsManager::Subscribe() {
  if (subscribed_) return;
  // The flag goes up even when a network is absent, and a later call would not add its listeners.
  // Init therefore calls EnsureNetworks first.
  subscribed_ = true;
  if (kx::ads::AdNetwork* p = Primary()) {
    subscribedPrimary_ = p;
    p->Loaded.Add(this, [this](const std::string& u) { OnPrimaryLoaded(u); });
    p->FailedToLoad.Add(this, [this](const std::string& u, int c, const std::string& m) { OnPrimaryFailedToLoad(u, c, m); });
    p->Opened.Add(this, [this](const std::string& u) { OnPrimaryOpened(u); });
    p->Earned.Add(this, [this](const std::string& u) { OnPrimaryEarned(u); });
    p->Closed.Add(this, [this](const std::string& u, kx::ads::Completion c) { OnPrimaryClosed(u, c); });
    p->FailedToShow.Add(this, [this](const std::string& u, int c, const std::string& m) { OnPrimaryFailedToShow(u, c, m); });
  }
  if (kx::ads::AdNetwork* b = Backup()) {
    subscribedBackup_ = b;
    b->Loaded.Add(this, [this](const std::string& u) { OnBackupAdsAdLoaded(u); });
    b->FailedToLoad.Add(this, [this](const std::string& u, int c, const std::string& m) { OnBackupAdsFailedToLoad(u, c, m); });
    b->Opened.Add(this, [this](const std::string& u) { OnBackupAdsShowStart(u); });
    b->Clicked.Add(this, [this](const std::string& u) { OnBackupAdsShowClick(u); });
    b->Closed.Add(this, [this](const std::string& u, kx::ads::Completion c) { OnBackupAdsShowComplete(u, c); });
    b->FailedToShow.Add(this, [this](const std::string& u, int c, const std::string& m) { OnBackupAdsShowFailure(u, c, m); });
  }
}

void AdsManager::Unsubscribe() {
  if (!subscribed_) return;
  subscribed_ = false;
  // Only networks still installed: a replaced one is gone with its listeners.
  auto drop = [this](kx::ads::AdNetwork* n) {
    n->Loaded.RemoveOwner(this);
    n->FailedToLoad.RemoveOwner(this);
    n->Opened.RemoveOwner(this);
    n->Clicked.RemoveOwner(this);
    n->Earned.RemoveOwner(this);
    n->Closed.RemoveOwner(this);
    n->FailedToShow.RemoveOwner(this);
  };
  kx::ads::AdNetworkService* svc = GetWorld().FindSystem<kx::ads::AdNetworkService>();
  // The remembered pointer is only compared here and is used only when it is still the installed
  // network, so a replaced network is never dereferenced.
  if (svc && subscribedPrimary_ && svc->Primary() == subscribedPrimary_) drop(subscribedPrimary_);
  if (svc && subscribedBackup_ && svc->Backup() == subscribedBackup_) drop(subscribedBackup_);
  subscribedPrimary_ = subscribedBackup_ = nullptr;
}

// ---- Start-up ----

void AdsManager::Init() {
  // Counted ahead of the guard, so repeated calls show up in the count while the rest runs once.
  ++initCalls_;
  if (inilized_) return;
  // Has to rise before any load: the app-open rules read this count and hold those advertisements
  // back during the first two starts.
  PrefManager::SetInt(Constants::GAME_START_COUNT, PrefManager::GetInt(Constants::GAME_START_COUNT, 0) + 1);
  EnsureNetworks();
  Subscribe();
  bool personal = GDPRStatus::AllowsPersonalised(GDPRStatus::ConsentState());
  if (kx::ads::AdNetwork* p = Primary()) {
    p->SetPersonalisationAllowed(personal);
    // The network may answer after this component is destroyed; the reference then yields null and
    // the callback does nothing.
    kx::Ref<AdsManager> self(this);
    p->Initialize([self] {
      if (AdsManager* m = self.Get()) m->InitOtherPrimaryAds();
    });
  }
  // The backup's consent parameter: "true" only with a personal consent.
  if (kx::ads::AdNetwork* b = Backup()) {
    b->SetPersonalisationAllowed(personal);
    // No completion is needed, because backup units are first requested when the primary has run
    // through its interstitial or rewarded list.
    b->Initialize({});
  }
  inilized_ = true;
}

void AdsManager::InitOtherPrimaryAds() { StartRoutine(InitOtherPrimaryAdsCor()); }

kx::Routine AdsManager::InitOtherPrimaryAdsCor() {
  LoadAppOpenWaterfall();
  LoadInterstitialWaterfall();
  // Spreads the start-up loads: app-open and interstitial go first, banner and rewarded follow
  // four seconds later.
  co_await kx::WaitRealSeconds{4.0f};
  LoadBannerWaterfall();
  LoadRewardedWaterfall();
}

kx::ads::AdRequest AdsManager::CreateAdRequest() const {
  kx::ads::AdRequest r;
  // Consent is read anew for each request, so a change takes effect with the next load.
  if (!GDPRStatus::AllowsPersonalised(GDPRStatus::ConsentState())) r.extras["npa"] = "1";
  return r;
}

// Takes the step by value, so that it lives in the coroutine until the wait is over.
kx::Routine AdsManager::Delayed(float seconds, std::function<void()> step) {
  co_await kx::WaitRealSeconds{seconds};
  step();
}

void AdsManager::AfterPause(float seconds, std::function<void()> step) { StartRoutine(Delayed(seconds, std::move(step))); }

// ---- Stored values ----

DateTime AdsManager::StoredTime(const char* key) {
  // A damaged value must not stop the game. The minimum date lies so far back that every waiting
  // period measured from it counts as over.
  try {
    return PrefManager::GetTime(key, DateTime{});
  } catch (const FormatError&) {
    kx::Log::Warning(std::string("Ads: damaged time under '") + key + "' reads as the minimum date");
    return DateTime{};
  }
}

// The default of 4 applies until a value is stored; after an advertisement ResetAdsCount starts
// from 3 instead.
int AdsManager::GameOverLeft() const { return PrefManager::GetInt(kGameOverLeft, 4); }

int AdsManager::InMainActivity() const {
  // Without a stored count each call draws a new random one; ShowAdsInMainActivity stores it after
  // its first decrement.
  if (PrefManager::HasKey(kInMainActivity)) return PrefManager::GetInt(kInMainActivity, 3);
  return GetWorld().GetRandom().Range(3, 6);
}

// The block lasts 10800 seconds, three hours, from the moment DisableBannerAdsToShow stored the
// time.
bool AdsManager::BannerNotBlockedDueToClicks() const { return SecondsSince(StoredTime(kShowTimeBanner)) >= 10800.0; }

bool AdsManager::AppOpenABlocked() const {
  return !(SecondsSince(StoredTime(kLastTimeAppOpenAdShowed)) >= 3200.0 && PrefManager::GetInt(Constants::GAME_START_COUNT, 0) > 2);
}

bool AdsManager::IsAppOpenAdAvailable() const {
  kx::ads::AdNetwork* p = Primary();
  if (appOpenAd_.empty() || !p || !p->IsLoaded(appOpenAd_)) return false;
  // An app-open advertisement older than four hours counts as expired, even if the network still
  // reports it as loaded.
  if (SecondsSince(loadTime_) >= 4.0 * 3600.0) return false;
  // An active cover means that an interstitial is on its way, so no app-open advertisement may
  // come on top of it. The 80 seconds run from the close of the previous app-open one.
  return !showingAds_ && !AppOpenABlocked() && !CoverActive() && SecondsSince(StoredTime(kLastTimeAOShowed)) > 80.0;
}

bool AdsManager::IsPrimaryInterstititalReady() const {
  kx::ads::AdNetwork* p = Primary();
  return p && !interstitialPrimary_.empty() && p->IsLoaded(interstitialPrimary_);
}

float AdsManager::BannerHeight() const {
  kx::ads::AdNetwork* p = Primary();
  return isBannerShowing_ && p ? p->BannerHeightFraction() : 0.0f;
}

void AdsManager::SetIsBannerShowing(bool value) {
  isBannerShowing_ = value;
  // Raised on every call, also when the value did not change, so listeners must cope with repeats.
  OnBannerShowUpdate.Raise();
}

void AdsManager::SetCover(bool active) {
  if (kx::SceneObject* c = _showingAdsPanel.Get()) c->SetActive(active);
}

bool AdsManager::CoverActive() const {
  kx::SceneObject* c = _showingAdsPanel.Get();
  return c && c->ActiveSelf();
}

// ---- Availability and shows ----

bool AdsManager::IsAdsAvaliable(VideoType type) {
  AdsManager* m = Instance();
  if (!m) return false;
  kx::ads::AdNetworkService* svc = m->Service();
  // Without a connection nothing counts as available, even if a unit was loaded earlier.
  if (!svc->Reachable()) return false;
  switch (type) {
    case VideoType::Rewarded: return m->isLoadedRewardedPrimary_ || m->backupRewardedAvailable_;
    // The primary interstitial is looked up in the network itself, while the other answers rest on
    // flags that the load, close and failure callbacks must keep current.
    case VideoType::Interstitial: return m->IsPrimaryInterstititalReady() || m->backupInterstitialAvailable_;
    case VideoType::RewardedInterstitial: return false;
  }
  return false;
}

void AdsManager::ShowAds(VideoType type, std::function<void(bool)> completed) {
  AdsManager* m = Instance();
  // One advertisement at a time: a second request (a double tap) changes nothing.
  if (!m || m->showingAds_ || !IsAdsAvaliable(type)) {
    if (completed) completed(false);
    return;
  }
  // Raised before the fade of an interstitial begins, so a second request is refused during the
  // fade and not only once the advertisement is open.
  m->SetShowingAds(true);
  if (type == VideoType::Rewarded) {
    if (m->isLoadedRewardedPrimary_) {
      // The completion is in place before the show, whose failure may come from inside it.
      m->PrimaryOnRewarded = std::move(completed);
      m->ShowRewardedAd();
    } else {
      m->RewardedGrantBackupAds = std::move(completed);
      // The backup is asked only when the primary has no video ready. Its callback is stored apart
      // from the primary's, so each network's events answer their own request.
      if (kx::ads::AdNetwork* b = m->Backup()) b->Show(m->RewarededAdListID_BACKUP_[m->pos_.rewardedBackup].AdUnitID);
    }
  } else if (type == VideoType::Interstitial) {
    m->ShowInterstitalWithLoadingPanel();
  }
}

void AdsManager::ShowRewardedAd() {
  SetShowingAds(true);
  SetCover(false);
  if (kx::ads::AdNetwork* p = Primary()) p->Show(rewardedAdPrimary_);
}

void AdsManager::ShowInterstitalWithLoadingPanel() {
  // The time is stored at the request, before the fade, so a show that later fails also counts
  // towards the minimum gap between interstitials.
  PrefManager::SetTime(kLastInterstitalShowedTime, PrefManager::UtcNow());
  StartRoutine(StartAnimation());
}

// Fades by unscaled time, so it goes on while game time stands still. A time of 0.2 gives a rate
// of 5 per second: at 0.05 seconds a frame p grows by about 0.25 and the fade takes about four
// frames. The last step may pass 1, and the clamp then makes the final write land on endAlpha. For
// a time of zero the large rate ends the fade at the first frame with any measurable duration.
kx::Routine AdsManager::ChangeAlpha(float startAlpha, float endAlpha, float time) {
  float p = 0.0f;
  float rate = time > 0.0f ? 1.0f / time : 1e6f;
  auto write = [&] {
    if (kx::ui::CanvasGroup* g = _showingAdsCanvasGroup.Get()) g->alpha = startAlpha + std::clamp(p, 0.0f, 1.0f) * (endAlpha - startAlpha);
  };
  while (p < 1.0f) {
    p += GetWorld().GetTime().UnscaledDeltaTime() * rate;
    write();
    co_await kx::NextFrame{};
  }
}

kx::Routine AdsManager::StartAnimation() {
  SetShowingAds(true);
  SetCover(true);
  co_await ChangeAlpha(0.0f, 0.4f, 0.2f);
  co_await ChangeAlpha(0.4f, 1.0f, 0.4f);
  // With both fades, 0.6 seconds, this puts about 1.6 seconds between request and show. Readiness
  // is therefore checked after the wait and decides there which network shows.
  co_await kx::WaitRealSeconds{1.0f};
  if (IsPrimaryInterstititalReady()) ShowInterstitialAdPrimary();
  else ShowInterstitialOnBackup();
}

void AdsManager::ShowInterstitialOnBackup() {
  // Also when the backup holds nothing: its failure callback removes the cover.
  if (kx::ads::AdNetwork* b = Backup()) b->Show(InterstitialAdListID_BACKUP_[pos_.interstitialBackup].AdUnitID);
  else {
    // Without a backup no callback will ever arrive, so the cover and the flag are cleared here;
    // otherwise every later request would be refused.
    SetCover(false);
    SetShowingAds(false);
  }
}

void AdsManager::ShowInterstitialAdPrimary() {
  if (!IsPrimaryInterstititalReady()) return;
  // Takes the cover away after a second even if the opened callback, which also removes it, has
  // not come by then.
  AfterPause(1.0f, [this] { SetCover(false); });
  Primary()->Show(interstitialPrimary_);
}

void AdsManager::ShowIntestitialAfterContinue() {
  // Unlike ShowAds, this path checks neither availability nor showingAds_, and it shows the cover
  // opaque at once instead of fading it in.
  ++interstitialRequests_;
  PrefManager::SetTime(kLastInterstitalShowedTime, PrefManager::UtcNow());
  StartRoutine(ShowIntestitialAfterContinueCor());
}

kx::Routine AdsManager::ShowIntestitialAfterContinueCor() {
  SetShowingAds(true);
  ResetAdsCount();
  if (kx::ui::CanvasGroup* g = _showingAdsCanvasGroup.Get()) g->alpha = 1.0f;
  SetCover(true);
  co_await kx::WaitRealSeconds{1.0f};
  if (IsPrimaryInterstititalReady()) ShowInterstitialAdPrimary();
  else ShowInterstitialOnBackup();
}

// ---- Interstitial frequency ----

void AdsManager::ShowAdsInMainActivity() {
  // startCount_ counts finished scene loads in this run, not starts of the game, so no
  // interstitial comes before the fifth scene.
  if (startCount_ < 5) return;
  int left = InMainActivity();
  // Counts down to 0 and stays there until an advertisement is requested. If the count is used up
  // but the 55 seconds are not over, the next visit to the menu tries again.
  if (left > 0) PrefManager::SetInt(kInMainActivity, --left);
  if (left > 0 || !IsAdsAvaliable(VideoType::Interstitial)) return;
  if (SecondsSince(StoredTime(kLastInterstitalShowedTime)) > 55.0) {
    ShowAds(VideoType::Interstitial);
    ResetAdsCount();
  }
}

void AdsManager::ShowInterstitialOnGameOver() {
  int left = GameOverLeft();
  // From the default of 4, the fourth game over is the first that can show an advertisement. The
  // 50 seconds are measured from the same stored time that the main menu rule uses.
  if (left > 0) PrefManager::SetInt(kGameOverLeft, --left);
  if (left > 0 || !IsAdsAvaliable(VideoType::Interstitial)) return;
  if (SecondsSince(StoredTime(kLastInterstitalShowedTime)) > 50.0) {
    ShowAds(VideoType::Interstitial);
    ResetAdsCount();
  }
}

// Both counters restart together, so an advertisement at one place also puts off the next one at
// the other.
void AdsManager::ResetAdsCount() {
  PrefManager::SetInt(kInMainActivity, GetWorld().GetRandom().Range(3, 6));
  PrefManager::SetInt(kGameOverLeft, 3);
}

// ---- Scene rules ----

void AdsManager::OnLevelFinishedLoading(kx::Scene* scene, kx::LoadSceneMode) {
  if (!scene) return;
  const std::string name = scene->Name();
  // Raised before the rules below run, so the current scene already counts towards the five that
  // ShowAdsInMainActivity asks for.
  ++startCount_;
  if ((lastSceneName_ == "Build" || lastSceneName_ == "LevelChooser") && name == "MainMenu") ShowAdsInMainActivity();
  // Stays false when the shared UI or its loading panel does not exist, so their absence does not
  // hold the banner back.
  bool panelActive = false;
  if (SharedUIManager* shared = SharedUIManager::Instance())
    if (LoadingPanel* panel = shared->GetLoadingPanel()) panelActive = panel->Owner().ActiveSelf();
  if ((name == "MainMenu" || name == "Build") &&
      (lastSceneName_ == "ShootingRange" || lastSceneName_ == "Build" || lastSceneName_ == "MainMenu") && !panelActive)
    BannerShowPrimary();
  if (name == "ShootingRange") BannerHidePrimary();
  // Must stay last: the rules above compare the new scene with the one before it.
  lastSceneName_ = name;
}

void AdsManager::OnInterstitalClosedPartial() {
  kx::Scene* active = GetWorld().ActiveScene();
  // Callers must lower showingAds_ first, or the banner does not come back after an interstitial.
  if (active && active->Name() == "MainMenu" && !showingAds_) BannerShowPrimary();
}

// ---- Banner ----

void AdsManager::RequestBannerAd(const std::string& id) {
  if (!BannerNotBlockedDueToClicks()) return;
  kx::ads::AdNetwork* p = Primary();
  if (!p) return;
  if (!bannerViewPrimary_.empty()) p->Destroy(bannerViewPrimary_);
  // Set before Load, because the callbacks recognise the banner by comparing the unit with this
  // field.
  bannerViewPrimary_ = id;
  isBannerLoaded_ = false;
  p->Load(AdFormat::Banner, id, CreateAdRequest());
  // Visible only through BannerShowPrimary.
  p->HideBanner(id);
}

void AdsManager::BannerShowPrimary() {
  kx::ads::AdNetwork* p = Primary();
  if (p && isBannerLoaded_ && !bannerViewPrimary_.empty() && BannerNotBlockedDueToClicks()) {
    // Leaves early so that listeners are not told again about a banner that is already visible.
    if (isBannerShowing_) return;
    p->ShowBanner(bannerViewPrimary_);
    SetIsBannerShowing(true);
  } else {
    SetIsBannerShowing(false);
  }
}

void AdsManager::BannerHidePrimary() {
  if (kx::ads::AdNetwork* p = Primary(); p && !bannerViewPrimary_.empty()) p->HideBanner(bannerViewPrimary_);
  SetIsBannerShowing(false);
}

void AdsManager::DisableBannerAdsToShow() {
  PrefManager::SetTime(kShowTimeBanner, PrefManager::UtcNow());
  BannerHidePrimary();
}

// ---- Loads ----

void AdsManager::RequestAndLoadRewardedAd(const std::string& id) {
  kx::ads::AdNetwork* p = Primary();
  if (!p) return;
  // Lowered before the old video is destroyed, so nobody is offered a unit that is being replaced.
  isLoadedRewardedPrimary_ = false;
  if (!rewardedAdPrimary_.empty()) p->Destroy(rewardedAdPrimary_);
  rewardedAdPrimary_ = id;
  p->Load(AdFormat::Rewarded, id, CreateAdRequest());
}

void AdsManager::RequestAndLoadInterstitialAd_Floor(const std::string& id) {
  kx::ads::AdNetwork* p = Primary();
  if (!p) return;
  if (!interstitialPrimary_.empty()) p->Destroy(interstitialPrimary_);
  interstitialPrimary_ = id;
  p->Load(AdFormat::Interstitial, id, CreateAdRequest());
}

void AdsManager::RequestAndLoadAppOpenAd(const std::string& id) {
  kx::ads::AdNetwork* p = Primary();
  if (!p || PrefManager::GetInt(Constants::GAME_START_COUNT, 0) <= 1 || AppOpenABlocked()) return;
  // Only a request so far: the unit moves to appOpenAd_ when it has loaded, so a pending load
  // never passes for a ready advertisement.
  appOpenRequest_ = id;
  p->Load(AdFormat::AppOpen, id, CreateAdRequest());
}

void AdsManager::LoadBackupAds(const std::vector<AdIDWithFloor>& list, int position) {
  kx::ads::AdNetwork* b = Backup();
  if (!b || list.empty()) return;
  // The format is told by the address of the list, so callers must pass the member itself; a copy
  // of the rewarded list would be loaded as interstitial.
  AdFormat format = &list == &RewarededAdListID_BACKUP_ ? AdFormat::Rewarded : AdFormat::Interstitial;
  b->Load(format, list[std::clamp(position, 0, Last(list))].AdUnitID, CreateAdRequest());
}

// ---- Primary callbacks ----

void AdsManager::OnPrimaryLoaded(const std::string& unit) {
  if (unit == bannerViewPrimary_) {
    // Banner and app-open return to the first unit as soon as one loads; rewarded and interstitial
    // do so when their advertisement closes.
    pos_.banner = 0;
    isBannerLoaded_ = true;
  } else if (unit == appOpenRequest_ && Contains(AppOpenListID_, unit)) {
    pos_.appOpen = 0;
    appOpenAd_ = unit;
    loadTime_ = PrefManager::UtcNow();
  } else if (unit == rewardedAdPrimary_) {
    isLoadedRewardedPrimary_ = true;
  }
}

void AdsManager::OnPrimaryFailedToLoad(const std::string& unit, int, const std::string& message) {
  if (unit == bannerViewPrimary_) {
    isBannerLoaded_ = false;
    kx::Log::Info("banner faild to load  with message: " + message);
    // With four units the positions run from 0 to 3: a failure at 0 tries 1, and a failure at 3
    // waits 60 seconds and starts again at 0.
    if (pos_.banner < Last(BannerPrimaryListID_)) {
      ++pos_.banner;
      LoadBannerWaterfall();
    } else {
      AfterPause(60.0f, [this] {
        pos_.banner = 0;
        LoadBannerWaterfall();
      });
    }
  } else if (unit == appOpenRequest_ && Contains(AppOpenListID_, unit)) {
    // After the last unit there is no timed retry, unlike the other formats.
    if (pos_.appOpen < Last(AppOpenListID_)) {
      ++pos_.appOpen;
      LoadAppOpenWaterfall();
    }
  } else if (unit == rewardedAdPrimary_) {
    if (pos_.rewarded < Last(RewarededAdListID_)) {
      ++pos_.rewarded;
      LoadRewardedWaterfall();
    } else {
      // The backup is asked only now that the primary's last unit has failed, and it loads while
      // the primary waits for its next round.
      LoadBackupAds(RewarededAdListID_BACKUP_, pos_.rewardedBackup);
      AfterPause(60.0f, [this] {
        pos_.rewarded = 0;
        LoadRewardedWaterfall();
      });
    }
  } else if (unit == interstitialPrimary_) {
    if (pos_.interstitial < Last(_interstitialAdListID)) {
      ++pos_.interstitial;
      LoadInterstitialWaterfall();
    } else {
      LoadBackupAds(InterstitialAdListID_BACKUP_, pos_.interstitialBackup);
      AfterPause(60.0f, [this] {
        pos_.interstitial = 0;
        LoadInterstitialWaterfall();
      });
    }
  }
}

void AdsManager::OnPrimaryOpened(const std::string& unit) {
  if (unit == bannerViewPrimary_) {
    // Tells OnAppStateChanged that the player left through an advertisement. The third opening,
    // when the count passes 2, blocks the banner for three hours.
    VisitingMyLinks = true;
    if (++banerClickCont_ > 2) DisableBannerAdsToShow();
  } else if (unit == rewardedAdPrimary_ || unit == interstitialPrimary_) {
    SetShowingAds(true);
    SetCover(false);
  } else if (unit == appOpenAd_) {
    BannerHidePrimary();
    SetShowingAds(true);
  }
}

void AdsManager::OnPrimaryEarned(const std::string& unit) {
  if (unit != rewardedAdPrimary_) return;
  SetCover(false);
  // No reload here: that would destroy the video still on screen, whose close then never comes.
  if (PrimaryOnRewarded) PrimaryOnRewarded(true);
}

void AdsManager::OnPrimaryClosed(const std::string& unit, kx::ads::Completion) {
  if (unit == bannerViewPrimary_) {
    VisitingMyLinks = false;
  } else if (unit == rewardedAdPrimary_) {
    SetCover(false);
    // Taken out and cleared before the call, because a moved-from function has an unspecified
    // value. The callback runs last, when the flag is down and the next load has begun, so it may
    // itself ask for another advertisement.
    auto completed = std::move(PrimaryOnRewarded);
    PrimaryOnRewarded = nullptr;
    isLoadedRewardedPrimary_ = false;
    SetShowingAds(false);
    pos_.rewarded = 0;
    LoadRewardedWaterfall();
    if (completed) completed(false);
  } else if (unit == interstitialPrimary_) {
    SetShowingAds(false);
    SetCover(false);
    pos_.interstitial = 0;
    LoadInterstitialWaterfall();
    OnInterstitalClosedPartial();
  } else if (unit == appOpenAd_) {
    // Cleared so that an advertisement already shown cannot count as available again.
    appOpenAd_.clear();
    SetShowingAds(false);
    LoadAppOpenWaterfall();
    PrefManager::SetTime(kLastTimeAOShowed, PrefManager::UtcNow());
  }
}

void AdsManager::OnPrimaryFailedToShow(const std::string& unit, int, const std::string&) {
  if (unit == rewardedAdPrimary_) {
    auto completed = std::move(PrimaryOnRewarded);
    PrimaryOnRewarded = nullptr;
    SetShowingAds(false);
    SetCover(false);
    // The position is not reset here, unlike after a close, so loading goes on from the current
    // unit.
    LoadRewardedWaterfall();
    if (completed) completed(false);
  } else if (unit == interstitialPrimary_) {
    SetShowingAds(false);
    SetCover(false);
    LoadInterstitialWaterfall();
  } else if (unit == appOpenAd_) {
    appOpenAd_.clear();
    SetShowingAds(false);
    LoadAppOpenWaterfall();
  }
}

// ---- Backup callbacks ----

bool AdsManager::IsBackupRewardedUnit(const std::string& unit) const { return Contains(RewarededAdListID_BACKUP_, unit); }
bool AdsManager::IsBackupInterstitialUnit(const std::string& unit) const { return Contains(InterstitialAdListID_BACKUP_, unit); }

void AdsManager::OnBackupAdsAdLoaded(const std::string& unit) {
  if (IsBackupRewardedUnit(unit)) backupRewardedAvailable_ = true;
  if (IsBackupInterstitialUnit(unit)) backupInterstitialAvailable_ = true;
}

void AdsManager::OnBackupAdsFailedToLoad(const std::string& unit, int code, const std::string& message) {
  kx::Log::Info("Error loading Ad Unit " + unit + ": " + std::to_string(code) + " - " + message);
  // Codes outside the known load errors are only logged; the position and the availability flag
  // stay as they are.
  if (code < kx::ads::kLoadNoFill || code > kx::ads::kLoadUnknown) return;
  // Wraps round at the end: with four units, position 3 is followed by 0.
  auto next = [](int p, const std::vector<AdIDWithFloor>& list) { return p < Last(list) ? p + 1 : 0; };
  if (IsBackupRewardedUnit(unit)) {
    backupRewardedAvailable_ = false;
    pos_.rewardedBackup = next(pos_.rewardedBackup, RewarededAdListID_BACKUP_);
    LoadBackupAds(RewarededAdListID_BACKUP_, pos_.rewardedBackup);
  } else if (IsBackupInterstitialUnit(unit)) {
    backupInterstitialAvailable_ = false;
    pos_.interstitialBackup = next(pos_.interstitialBackup, InterstitialAdListID_BACKUP_);
    LoadBackupAds(InterstitialAdListID_BACKUP_, pos_.interstitialBackup);
  }
}

void AdsManager::OnBackupAdsShowStart(const std::string&) {
  SetCover(false);
  SetShowingAds(true);
}

// As with a banner, the return from the advertiser's page must not bring up an app-open
// advertisement.
void AdsManager::OnBackupAdsShowClick(const std::string&) { VisitingMyLinks = true; }

void AdsManager::OnBackupAdsShowComplete(const std::string& unit, kx::ads::Completion state) {
  SetCover(false);
  SetShowingAds(false);
  if (IsBackupRewardedUnit(unit)) {
    // Moved to a local, so a new request made from within the callback can store its own function
    // without it being cleared afterwards.
    auto grant = std::move(RewardedGrantBackupAds);
    RewardedGrantBackupAds = nullptr;
    backupRewardedAvailable_ = false;
    LoadBackupAds(RewarededAdListID_BACKUP_, pos_.rewardedBackup);
    // A skipped video reports false, as the unlock flow expects.
    if (grant) grant(state == kx::ads::Completion::Completed);
  } else if (IsBackupInterstitialUnit(unit)) {
    backupInterstitialAvailable_ = false;
    LoadBackupAds(InterstitialAdListID_BACKUP_, pos_.interstitialBackup);
    OnInterstitalClosedPartial();
  }
}

void AdsManager::OnBackupAdsShowFailure(const std::string& unit, int code, const std::string&) {
  SetCover(false);
  SetShowingAds(false);
  std::function<void(bool)> grant;
  if (IsBackupRewardedUnit(unit)) {
    grant = std::move(RewardedGrantBackupAds);
    RewardedGrantBackupAds = nullptr;
  }
  // These failures say nothing against the loaded unit, so it stays marked as available and is not
  // loaded again. Any other code drops the mark and requests the unit at the current position.
  bool transient = code == kx::ads::kShowNotInitialised || code == kx::ads::kShowNoConnection || code == kx::ads::kShowAlreadyShowing;
  if (!transient) {
    if (IsBackupRewardedUnit(unit)) {
      backupRewardedAvailable_ = false;
      LoadBackupAds(RewarededAdListID_BACKUP_, pos_.rewardedBackup);
    } else if (IsBackupInterstitialUnit(unit)) {
      backupInterstitialAvailable_ = false;
      LoadBackupAds(InterstitialAdListID_BACKUP_, pos_.interstitialBackup);
    }
  }
  // Called in both cases and after all state is settled, so a failed show always answers a waiting
  // caller with false.
  if (grant) grant(false);
}

// ---- App-open ----

void AdsManager::ShowOpenAppPrimary() {
  SetShowingAds(true);
  // An app-open advertisement also restarts the interstitial counters, so the two do not follow
  // each other closely.
  ResetAdsCount();
  if (kx::ads::AdNetwork* p = Primary()) p->Show(appOpenAd_);
}

bool AdsManager::TryShowAppOpenOnStart() {
  // Counts every request, including those refused on the next line.
  ++appOpenRequests_;
  if (!IsAppOpenAdAvailable()) return false;
  ShowOpenAppPrimary();
  return true;
}

void AdsManager::OnApplicationPause(bool paused) {
  Service()->SetPaused(paused);
  OnAppStateChanged(!paused);
}

void AdsManager::OnAppStateChanged(bool foreground) {
  if (!foreground) return;
  if (VisitingMyLinks) {
    // Used up by one return: the first time the player comes back from a link nothing is shown,
    // and the next return follows the normal rule.
    VisitingMyLinks = false;
    return;
  }
  kx::Scene* active = GetWorld().ActiveScene();
  if (IsAppOpenAdAvailable() && active && active->Name() != "Splash") ShowOpenAppPrimary();
}

// ---- Consent ----

void AdsManager::OnRevokeConsent() {
  if (kx::ads::AdNetwork* p = Primary()) {
    for (std::string* unit : {&bannerViewPrimary_, &appOpenAd_, &rewardedAdPrimary_, &interstitialPrimary_})
      if (!unit->empty()) p->Destroy(*unit);
    p->SetPersonalisationAllowed(false);
  }
  // The backup hears it too, and drops what it loaded under the old consent.
  if (kx::ads::AdNetwork* b = Backup()) {
    b->SetPersonalisationAllowed(false);
    b->DestroyAll();
  }
  bannerViewPrimary_.clear();
  appOpenAd_.clear();
  rewardedAdPrimary_.clear();
  interstitialPrimary_.clear();
  isBannerLoaded_ = isLoadedRewardedPrimary_ = false;
  backupRewardedAvailable_ = backupInterstitialAvailable_ = false;
  // The event is raised only if a banner was visible, since SetIsBannerShowing raises it on every
  // call.
  if (isBannerShowing_) SetIsBannerShowing(false);
  // A video dropped on screen ends its show: its caller hears false, nothing stays blocked.
  auto primary = std::move(PrimaryOnRewarded);
  auto backup = std::move(RewardedGrantBackupAds);
  // Both are cleared and the flag is lowered before either callback runs, so a callback that asks
  // for a new advertisement meets a consistent state and its own function is kept.
  PrimaryOnRewarded = RewardedGrantBackupAds = nullptr;
  SetShowingAds(false);
  SetCover(false);
  if (primary) primary(false);
  if (backup) backup(false);
}

void AdsManager::DumpState(nlohmann::json& state) const {
  state["inilized"] = inilized_;
  state["showingAds"] = showingAds_;
  state["bannerShowing"] = isBannerShowing_;
  state["bannerHeight"] = BannerHeight();
  state["startCount"] = startCount_;
  state["bannerClicks"] = banerClickCont_;
  state["rewardedReady"] = isLoadedRewardedPrimary_;
  state["rewardedBackupReady"] = backupRewardedAvailable_;
  state["interstitialReady"] = IsPrimaryInterstititalReady();
  state["appOpenReady"] = IsAppOpenAdAvailable();
  state["visitingMyLinks"] = VisitingMyLinks;
  if (kx::ads::AdNetworkService* svc = GetWorld().FindSystem<kx::ads::AdNetworkService>()) {
    state["reachable"] = svc->Reachable();
    // Only the house networks have a state to dump; with any other network its entry is left out.
    if (auto* h = dynamic_cast<HouseAdNetwork*>(svc->Primary())) h->DumpState(state["primary"]);
    if (auto* h = dynamic_cast<HouseAdNetwork*>(svc->Backup())) h->DumpState(state["backup"]);
  }
}
