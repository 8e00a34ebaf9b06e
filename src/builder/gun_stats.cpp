/*
 * Adds and subtracts groups of statistics by type, and converts between a 0..100 rating and a real
 * quantity. Both conversions go through a fraction clamped to 0..1 and the limits in the header,
 * so inside those limits GetRealValue undoes GetStatValue up to rounding, and beyond them the
 * result sticks to the nearer end.
 */
#include "builder/gun_stats.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

Stat StatGroup::operator[](StatsType type) const {
  for (const Stat& s : _stats)
    if (s.type == type) return s;
  return Stat{type, 0.0f};
}

namespace {
StatGroup Combine(const StatGroup& a, const StatGroup& b, float sign) {
  std::vector<Stat> out = a.Stats();
  // The search also covers entries appended by earlier turns, so repeated types in b gather in one
  // entry. With sign -1, {Damage 10} and {Damage 4, Range 3} give {Damage 6, Range -3}.
  for (const Stat& s : b) {
    auto it = std::find_if(out.begin(), out.end(), [&](const Stat& o) { return o.type == s.type; });
    if (it != out.end()) it->value += sign * s.value;
    else out.push_back(Stat{s.type, sign * s.value});
  }
  return StatGroup(std::move(out));
}

float Fraction(float t) {
  // NaN compares false with both bounds, so std::clamp would hand it back unchanged.
  if (std::isnan(t)) return 0.0f;
  return std::clamp(t, 0.0f, 1.0f);
}

// (value - from) / (to - from), 0 for a degenerate range.
float Along(float value, float from, float to) {
  if (from == to) return 0.0f;
  return (value - from) / (to - from);
}
}  // namespace

StatGroup operator+(const StatGroup& a, const StatGroup& b) { return Combine(a, b, 1.0f); }
StatGroup operator-(const StatGroup& a, const StatGroup& b) { return Combine(a, b, -1.0f); }

namespace StatExtension {

std::string ToFormatString(StatsType type) {
  switch (type) {
    case StatsType::FireRate: return "Fire Rate";
    case StatsType::Damage: return "Damage";
    case StatsType::MagazineSize: return "Feed";
    case StatsType::Accuracy: return "Accuracy";
    case StatsType::Durability: return "Durability";
    case StatsType::Range: return "Range";
  }
  throw std::out_of_range("type");
}

float GetStatValue(StatsType statsType, float realValue) {
  float t = 0.0f;
  switch (statsType) {
    case StatsType::FireRate: {
      // Interpolates the reciprocal, so the smallest quantity rates highest: 3.0 gives 0, 0.03
      // gives 100, and 1.0 gives (1 - 0.333) / 33, about 2.
      const float a = 1.0f / MIN_AND_MAX_FIRE_RATE.y, b = 1.0f / MIN_AND_MAX_FIRE_RATE.x;
      t = Along(1.0f / realValue, a, b);
      break;
    }
    case StatsType::Damage: t = Along(realValue, MIN_AND_MAX_DAMAGE.x, MIN_AND_MAX_DAMAGE.y); break;
    case StatsType::MagazineSize: t = Along(realValue, MIN_AND_MAX_MAG_SIZE.x, MIN_AND_MAX_MAG_SIZE.y); break;
    // The limits are swapped so that less spread rates higher: 0.25 gives (0.25 - 1) / (0 - 1) =
    // 0.75, a rating of 75.
    case StatsType::Accuracy: t = Along(realValue, MIN_AND_MAX_ACCURACY_SPREAD.y, MIN_AND_MAX_ACCURACY_SPREAD.x); break;
    case StatsType::Durability:
    case StatsType::Range: throw std::logic_error("No real quantity for " + ToFormatString(statsType));
    default: throw std::out_of_range("statsType");
  }
  return 100.0f * Fraction(t);
}

float GetRealValue(const Stat& stat) {
  const float t = Fraction(stat.value / 100.0f);
  switch (stat.type) {
    case StatsType::FireRate: {
      const kx::Vec2 r = MIN_AND_MAX_FIRE_RATE;
      return 1.0f / (1.0f / r.y + t * (1.0f / r.x - 1.0f / r.y));
    }
    case StatsType::Damage: return MIN_AND_MAX_DAMAGE.x + t * (MIN_AND_MAX_DAMAGE.y - MIN_AND_MAX_DAMAGE.x);
    // The result is not rounded: a rating of 50 gives 5 + 0.5 * 55 = 32.5.
    case StatsType::MagazineSize: return MIN_AND_MAX_MAG_SIZE.x + t * (MIN_AND_MAX_MAG_SIZE.y - MIN_AND_MAX_MAG_SIZE.x);
    case StatsType::Accuracy:
      return MIN_AND_MAX_ACCURACY_SPREAD.y + t * (MIN_AND_MAX_ACCURACY_SPREAD.x - MIN_AND_MAX_ACCURACY_SPREAD.y);
    default: throw std::out_of_range("stat");
  }
}

}  // namespace StatExtension
