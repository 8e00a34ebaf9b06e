/*
 * Stores the player's advertising consent in the preferences as a member name, reads the region
 * endpoint's answer, and carries out a revoke that ends at the splash.
 */
#include "ads/consent.h"

#include <nlohmann/json.hpp>

#include "ads/ads_manager.h"
#include "app/game_manager.h"
#include "engine/scene/world.h"
#include "storage/pref_manager.h"

namespace {
using C = GDPRStatus::GDPRConsent;
// Parse searches only this list, so a new consent member must be added here and in Name, or its
// stored value reads back as UNKNOWN.
constexpr C kAll[] = {C::UNKNOWN, C::NON_PERSONAL_CONSENT_ONLY, C::PERSONAL_CONSENT, C::AUTOMATIC_PERSONAL_CONSENT};
}  // namespace

const char* GDPRStatus::Name(GDPRConsent value) {
  switch (value) {
    case C::UNKNOWN: return "UNKNOWN";
    case C::NON_PERSONAL_CONSENT_ONLY: return "NON_PERSONAL_CONSENT_ONLY";
    case C::PERSONAL_CONSENT: return "PERSONAL_CONSENT";
    case C::AUTOMATIC_PERSONAL_CONSENT: return "AUTOMATIC_PERSONAL_CONSENT";
  }
  return "UNKNOWN";
}

std::optional<GDPRStatus::GDPRConsent> GDPRStatus::Parse(const std::string& text) {
  for (C c : kAll)
    if (text == Name(c)) return c;
  return std::nullopt;
}

GDPRStatus::GDPRConsent GDPRStatus::ConsentState() {
  return Parse(PrefManager::GetString(kKey, "UNKNOWN")).value_or(C::UNKNOWN);
}

void GDPRStatus::SetConsentState(GDPRConsent value) { PrefManager::SetString(kKey, Name(value)); }

std::optional<ConsentRegionAnswer> ConsentRegionAnswer::Parse(const std::string& text) {
  // With exceptions off, malformed text yields a discarded value instead of throwing.
  auto json = nlohmann::json::parse(text, nullptr, false);
  if (json.is_discarded() || !json.is_object()) return std::nullopt;
  auto it = json.find("is_request_in_eea_or_unknown");
  // No conversion is made: "true" in quotes or 1 gives null.
  if (it == json.end() || !it->is_boolean()) return std::nullopt;
  return ConsentRegionAnswer{it->get<bool>()};
}

bool RevokeConsent() {
  if (AdsManager* ads = AdsManager::Instance()) {
    // Must precede Destroy, since it runs on the manager; without a manager, consent is still
    // reset.
    ads->OnRevokeConsent();
    ads->GetWorld().Destroy(&ads->Owner());
  }
  GDPRStatus::SetConsentState(GDPRStatus::GDPRConsent::UNKNOWN);
  return GameManager::LoadSplashForGdpr(true);
}
