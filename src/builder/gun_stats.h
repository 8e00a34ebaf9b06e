#pragma once
// Groups of statistics with addition and subtraction, and the fixed mapping between a rating
// and the real quantity it stands for.
#include <string>
#include <vector>

#include "engine/core/maths.h"
#include "storage/items.h"

class StatGroup {
 public:
  StatGroup() = default;
  explicit StatGroup(std::vector<Stat> stats) : _stats(std::move(stats)) {}

  // The first statistic of that type, or that type with value 0 when there is none.
  Stat operator[](StatsType type) const;
  const std::vector<Stat>& Stats() const { return _stats; }
  auto begin() const { return _stats.begin(); }
  auto end() const { return _stats.end(); }

  // A copy of the left group; each statistic of the right one is added to (subtracted from)
  // the first of its type, or appended (negated for subtraction).
  friend StatGroup operator+(const StatGroup& a, const StatGroup& b);
  friend StatGroup operator-(const StatGroup& a, const StatGroup& b);

 private:
  std::vector<Stat> _stats;
};

namespace StatExtension {

inline const kx::Vec2 MIN_AND_MAX_FIRE_RATE{0.03f, 3.0f};
inline const kx::Vec2 MIN_AND_MAX_RELOAD_TIME{2.0f, 4.0f};
inline const kx::Vec2 MIN_AND_MAX_DAMAGE{1.0f, 50.0f};
inline const kx::Vec2 MIN_AND_MAX_HANDLING{5.0f, 40.0f};
inline const kx::Vec2 MIN_AND_MAX_MAG_SIZE{5.0f, 60.0f};
inline const kx::Vec2 MIN_AND_MAX_ACCURACY_SPREAD{0.0f, 1.0f};

// "Fire Rate", "Damage", "Feed", "Accuracy", "Durability", "Range"; throws
// std::out_of_range naming "type" for any other value.
std::string ToFormatString(StatsType type);
// Rating 0..100 of a real quantity; a NaN quantity rates 0. Throws std::logic_error for
// Durability and Range, which have no real quantity.
float GetStatValue(StatsType statsType, float realValue);
// The real quantity of a rating. Throws std::out_of_range for Durability and Range.
float GetRealValue(const Stat& stat);

}  // namespace StatExtension
