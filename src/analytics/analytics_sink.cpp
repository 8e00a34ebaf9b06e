/*
 * Turns an event name and a tick count into one JSON line and appends it to a size-limited log
 * file. Append builds the line, ensures the folder, rotates if needed and writes, each step
 * running only if the one before it succeeded. IsoUtc does its own calendar arithmetic, with no
 * locale or time zone involved.
 */
#include "analytics/analytics_sink.h"

#include <cstdio>

#include <nlohmann/json.hpp>

#include "engine/core/files.h"
#include "engine/core/log.h"

namespace {

// Days since 1970-01-01 to a civil date (proleptic Gregorian).
void CivilFromDays(std::int64_t z, int& y, unsigned& m, unsigned& d) {
  // Moves day 0 to 0000-03-01, so that years start in March and the leap day falls at the end. Day
  // 0 of 1970 becomes 719468: era 4, year 1969 counted from March, day 306 of it, which comes out
  // as 1970-01-01.
  z += 719468;
  std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  unsigned doe = static_cast<unsigned>(z - era * 146097);
  unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  std::int64_t yy = static_cast<std::int64_t>(yoe) + era * 400;
  unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  // January and February belong to the March-based year before, hence the added one.
  y = static_cast<int>(yy + (m <= 2));
}

}  // namespace

std::string AnalyticsSink::IsoUtc(std::int64_t utcTicks) {
  constexpr std::int64_t kUnixEpochTicks = 621355968000000000LL;
  std::int64_t seconds = (utcTicks - kUnixEpochTicks) / 10000000LL;
  // Rounds down for times before 1970: -1 second gives day -1 and a rest of 86399, which prints as
  // 23:59:59 on 1969-12-31.
  std::int64_t days = seconds >= 0 ? seconds / 86400 : (seconds - 86399) / 86400;
  std::int64_t rest = seconds - days * 86400;
  int y;
  unsigned m, d;
  CivilFromDays(days, y, m, d);
  char buf[96];  // room for any int the format can print
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02d:%02d:%02dZ", y, m, d, static_cast<int>(rest / 3600),
                static_cast<int>(rest / 60 % 60), static_cast<int>(rest % 60));
  return buf;
}

std::string AnalyticsSink::Path() const { return folder_.empty() ? "" : kx::files::Join(folder_, kFileName); }

bool AnalyticsSink::Append(std::int64_t utcTicks, const std::string& event) {
  if (folder_.empty()) return false;
  std::string line = nlohmann::ordered_json{{"time", IsoUtc(utcTicks)}, {"event", event}}.dump() + "\n";
  std::string path = Path();
  std::string error;
  bool ok = kx::files::EnsureDirectory(folder_);
  // The new line counts towards the limit: 1048500 bytes plus a line of 80 exceeds 1048576 and
  // rotates first, while a sum of exactly 1048576 is still appended. If the rename fails, nothing
  // is written.
  if (ok && kx::files::FileSize(path) + static_cast<long long>(line.size()) > kRotateBytes)
    ok = kx::files::RenameOver(path, kx::files::Join(folder_, kOlderFileName), &error);
  if (ok) ok = kx::files::AppendText(path, line, &error);
  // The flag is not reset, so later failures show only in the return value, though each call still
  // tries to write.
  if (!ok && !failureLogged_) {
    failureLogged_ = true;
    kx::Log::Warning("Analytics: could not write " + path + (error.empty() ? "" : ": " + error) + "; events are dropped");
  }
  return ok;
}
