#pragma once
// Typed access to the preference store (bool, 64-bit and time encodings on top of its int,
// float and string entries) and the lock flags and reward amounts kept in the data files.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

namespace kx {
class PreferenceStore;
}

// A point in time as 100 ns ticks since 0001-01-01 00:00 (local time, as the clock gives it).
struct DateTime {
  std::int64_t Ticks = 0;
  static constexpr std::int64_t kUnixEpochTicks = 621355968000000000LL;
  bool operator==(const DateTime&) const = default;
  auto operator<=>(const DateTime&) const = default;
  bool IsMinValue() const { return Ticks == 0; }
};

// Raised when a stored 64-bit or time entry is not a decimal integer.
class FormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class PrefManager {
 public:
  static constexpr const char* LOCKED_PREFIX = "locked_";
  static constexpr const char* rewardedStr = "rwd";
  static constexpr const char* groupPrefixStr = "gr";
  static constexpr const char* levelPrefixStr = "lv";

  static int GetInt(const std::string& key, int def = 0);
  static void SetInt(const std::string& key, int val);
  static float GetFloat(const std::string& key, float def = 0.0f);
  static void SetFloat(const std::string& key, float val);
  static std::string GetString(const std::string& key, const std::string& def = "");
  static void SetString(const std::string& key, const std::string& val);
  static bool HasKey(const std::string& key);
  static void DeleteKey(const std::string& key);

  // The int entry equals 1 (a stored 2 reads false).
  static bool GetBool(const std::string& key, bool def = false);
  static void SetBool(const std::string& key, bool val);

  // Decimal text in a string entry. GetLong throws FormatError when the text is not a number.
  static void SetLong(const std::string& key, std::int64_t val);
  static std::int64_t GetLong(const std::string& key, std::int64_t def = 0);

  static void SetTime(const std::string& key, DateTime time);
  // The stored time, or def (now when none is given); throws FormatError on damaged text.
  static DateTime GetTime(const std::string& key, std::optional<DateTime> def = std::nullopt);
  // The current local time of the bound world's clock.
  static DateTime Now();
  // The current UTC time of the bound world's clock (the same tick scale).
  static DateTime UtcNow();

  // Lock flags in the data files, inverted: "1" unlocked, "0" or absent locked.
  // False when the flag could not be written.
  static bool SetLocked(const std::string& itemUniqueId, bool locked);
  static bool IsLocked(const std::string& itemUniqueID);

  static std::string GetStrForLevel(int levelId, int groupId);
  static int GetRewardedAmountToLevel(int lvlNo, int groupId);
  static bool SetRewardedAmountToLevel(int rewardAmount, int lvlNo, int groupID);

  // The preference store of the bound world, or null (logged once).
  static kx::PreferenceStore* Store();
};
