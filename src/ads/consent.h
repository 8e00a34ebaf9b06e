#pragma once
// The player's advertising consent, the consent-region answer and the region check.
#include <optional>
#include <string>

class GDPRStatus {
 public:
  enum class GDPRConsent { UNKNOWN = 0, NON_PERSONAL_CONSENT_ONLY = 1, PERSONAL_CONSENT = 2, AUTOMATIC_PERSONAL_CONSENT = 3 };
  static constexpr const char* kKey = "ConsentState";

  // The stored member name, read exactly (case-sensitive); anything else reads UNKNOWN.
  static GDPRConsent ConsentState();
  static void SetConsentState(GDPRConsent value);
  static const char* Name(GDPRConsent value);
  static std::optional<GDPRConsent> Parse(const std::string& text);
  // Whether the state lets personalised advertising be chosen.
  static bool AllowsPersonalised(GDPRConsent value) {
    return value == GDPRConsent::PERSONAL_CONSENT || value == GDPRConsent::AUTOMATIC_PERSONAL_CONSENT;
  }
};

// The consent-region endpoint's answer: {"is_request_in_eea_or_unknown": bool}.
struct ConsentRegionAnswer {
  bool is_request_in_eea_or_unknown = true;
  // Null when the text is not a JSON object holding that bool member.
  static std::optional<ConsentRegionAnswer> Parse(const std::string& text);
};

class GDPR {
 public:
  // The platform's region check. Desktop and browser have no telephony, time-zone or locale
  // check that could place the player, and a check that cannot place the player answers "in
  // the EEA or unknown": true.
  static bool IsInEEA() { return true; }
};

// The workshop's revoke: every advertisement loaded under the old answer is dropped (both
// networks are told), the advertising manager goes, consent reads UNKNOWN again, and the splash
// asks once more; the menu then loads without advertisements.
bool RevokeConsent();
