/*
 * Reads the host's clocks: a monotonic one for elapsed seconds, and the wall clock for ticks, with
 * local time made by adding the zone offset to UTC.
 */
#include "engine/core/time.h"

#include <chrono>
#include <ctime>

namespace kx {
namespace {
// Ticks between 0001-01-01 and 1970-01-01.
constexpr std::int64_t kUnixEpochTicks = 621355968000000000LL;
}

double SystemClock::NowSeconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

std::int64_t SystemClock::UtcTicks() {
  using namespace std::chrono;
  auto us = duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
  return kUnixEpochTicks + static_cast<std::int64_t>(us) * 10;
}

std::int64_t SystemClock::LocalTicks() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  std::tm utc{};
  localtime_r(&now, &local);
  gmtime_r(&now, &utc);
  // mktime reads both as local time, so their difference is the offset; sharing the daylight flag
  // keeps summer time from skewing it.
  utc.tm_isdst = local.tm_isdst;
  long offset = static_cast<long>(std::difftime(std::mktime(&local), std::mktime(&utc)));
  return UtcTicks() + static_cast<std::int64_t>(offset) * kTicksPerSecond;
}

}  // namespace kx
