// Statistic ratings, their real quantities and groups.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

#include "builder/gun_stats.h"

using namespace StatExtension;

// Checks the conversion between real quantities and ratings from 0 to 100 in both directions, the
// display names, and the arithmetic on groups of statistics. Out-of-range input is clamped and NaN
// rates 0, so a rating is always usable. Types without a conversion throw.
TEST(Stats, RatingsFromRealQuantities) {
  struct Case {
    StatsType type;
    float real;
    float rating;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Fire rate takes seconds between shots and is linear in shots per second. For 0.3 s that is
  // (3.333 - 0.333) / (33.333 - 0.333) = 0.0909, or 9.09. Below 0.03 s it stays at 100.
  const Case cases[] = {
      {StatsType::FireRate, 0.3f, 9.0909f}, {StatsType::FireRate, 0.01f, 100.0f}, {StatsType::FireRate, 0.03f, 100.0f},
      {StatsType::FireRate, 3.0f, 0.0f},    {StatsType::Damage, 25.5f, 50.0f},    {StatsType::MagazineSize, 60.0f, 100.0f},
      {StatsType::Accuracy, 0.25f, 75.0f},  {StatsType::Accuracy, 2.0f, 0.0f},    {StatsType::Damage, nan, 0.0f},
      {StatsType::FireRate, nan, 0.0f},     {StatsType::Accuracy, nan, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ToFormatString(c.type) + " " + std::to_string(c.real));
    float got = GetStatValue(c.type, c.real);
    EXPECT_FALSE(std::isnan(got));
    EXPECT_NEAR(got, c.rating, 1e-3f);
  }
  EXPECT_THROW(GetStatValue(StatsType::Durability, 1.0f), std::logic_error);
  EXPECT_THROW(GetStatValue(StatsType::Range, 1.0f), std::logic_error);
}

TEST(Stats, RealQuantitiesFromRatings) {
  EXPECT_NEAR(GetRealValue({StatsType::FireRate, 100}), 0.03f, 1e-6f);
  EXPECT_NEAR(GetRealValue({StatsType::FireRate, 0}), 3.0f, 1e-5f);
  EXPECT_NEAR(GetRealValue({StatsType::Damage, 50}), 25.5f, 1e-5f);
  EXPECT_NEAR(GetRealValue({StatsType::Accuracy, 75}), 0.25f, 1e-6f);
  // A rating above 100 is clamped first, so 200 gives the same 60 rounds as 100.
  EXPECT_NEAR(GetRealValue({StatsType::MagazineSize, 200}), 60.0f, 1e-5f);
  EXPECT_THROW(GetRealValue({StatsType::Durability, 10}), std::out_of_range);
}

TEST(Stats, DisplayNames) {
  // The display name differs from the enumerator; the workshop's state dump uses it as a key.
  EXPECT_EQ(ToFormatString(StatsType::MagazineSize), "Feed");
  EXPECT_EQ(ToFormatString(StatsType::FireRate), "Fire Rate");
  EXPECT_THROW(ToFormatString(static_cast<StatsType>(9)), std::out_of_range);
}

TEST(Stats, GroupsAddAndSubtractByType) {
  StatGroup a({{StatsType::Damage, 10}, {StatsType::Accuracy, 20}});
  StatGroup b({{StatsType::Accuracy, 5}, {StatsType::Range, 7}});
  StatGroup sum = a + b;
  // The result holds the union of types: accuracy is in both groups, damage and range in one each.
  ASSERT_EQ(sum.Stats().size(), 3u);
  EXPECT_FLOAT_EQ(sum[StatsType::Accuracy].value, 25);
  EXPECT_FLOAT_EQ(sum[StatsType::Range].value, 7);
  StatGroup diff = a - b;
  EXPECT_FLOAT_EQ(diff[StatsType::Accuracy].value, 15);
  // A type missing on the left counts as 0, so 0 - 7 gives -7.
  EXPECT_FLOAT_EQ(diff[StatsType::Range].value, -7);
  // A missing type reads as that type with value 0.
  Stat none = a[StatsType::Durability];
  EXPECT_EQ(none.type, StatsType::Durability);
  EXPECT_FLOAT_EQ(none.value, 0);
}
