#pragma once
// The local analytics log: one JSON line {"time": UTC ISO-8601, "event": name} per event,
// appended to "analytics.jsonl" in the player data folder and rotated to "analytics.1.jsonl"
// at about 1 MiB. No identifiers; nothing leaves the device. A failed write is logged once and
// the event dropped.
#include <cstdint>
#include <string>

class AnalyticsSink {
 public:
  static constexpr const char* kFileName = "analytics.jsonl";
  static constexpr const char* kOlderFileName = "analytics.1.jsonl";
  static constexpr long long kRotateBytes = 1024 * 1024;

  // An empty folder keeps nothing (memory-only runs).
  explicit AnalyticsSink(std::string folder) : folder_(std::move(folder)) {}
  bool Append(std::int64_t utcTicks, const std::string& event);
  std::string Path() const;

  // "2026-01-01T00:00:00Z" for ticks of 100 ns since 0001-01-01 UTC.
  static std::string IsoUtc(std::int64_t utcTicks);

 private:
  std::string folder_;
  bool failureLogged_ = false;
};
