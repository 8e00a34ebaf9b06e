#pragma once
// The game's managers in the main menu on a manual clock, with the house networks, for the
// advertising rules; a restart is a new fixture on the same data folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "ads/ads_manager.h"
#include "ads/consent.h"
#include "app/shell_fixture.h"
#include "support/house_ads.h"
#include "support/test_world.h"

namespace adstest {

struct Ads {
  // `utcOffsetSeconds`: the wall clock of this run, from the manual clock's start.
  explicit Ads(const std::string& dataDir, const char* consent = "NON_PERSONAL_CONSENT_ONLY", double utcOffsetSeconds = 0.0)
      : s(dataDir) {
    s.clock.SetUtcTicks(s.clock.UtcTicks() + static_cast<std::int64_t>(utcOffsetSeconds * 1e7));
    if (*consent) s->Prefs().SetString(GDPRStatus::kKey, consent);
    s->LoadScene("MainMenu");
    s.Step();
  }
  ~Ads() { s->Prefs().Save(); }

  AdsManager* M() const { return AdsManager::Instance(); }
  HouseAdNetwork* Primary() { return House(*s); }
  HouseAdNetwork* Backup() { return House(*s, false); }
  void Seconds(float seconds) { s.Step(static_cast<int>(seconds * 45.0f + 0.5f)); }
  // Init as the splash does, every unit filling unless told otherwise.
  void Start(float fill = 1.0f) {
    M()->Init();
    Primary()->SetFillForAll(fill);
    Backup()->SetFillForAll(fill);
  }
  void FailAll(const std::vector<AdIDWithFloor>& list, HouseAdNetwork* network) {
    for (const auto& u : list) network->SetFill(u.AdUnitID, 0.0f);
  }
  int RequestsOf(HouseAdNetwork* n, const std::string& unit) {
    const auto& r = n->Requests();
    return static_cast<int>(std::count_if(r.begin(), r.end(), [&](const auto& q) { return q.unit == unit; }));
  }
  int RequestsOf(HouseAdNetwork* n, const std::vector<AdIDWithFloor>& list) {
    int count = 0;
    for (const auto& u : list) count += RequestsOf(n, u.AdUnitID);
    return count;
  }
  HouseAdOverlay* Overlay() { return adstest::Overlay(*s); }

  shelltest::Shell s;
};

}  // namespace adstest
