#pragma once
// Locale-independent number text for stored values: the same digits whatever the device language.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace storage {

std::string FormatInt(std::int64_t value);
// Shortest text that reads back as the same float ("0.5", "1e-07").
std::string FormatFloat(float value);
// The whole text (surrounding spaces allowed, one leading sign) as a 32-bit integer; empty on
// bad text or overflow.
std::optional<std::int32_t> ParseInt32(std::string_view text);
std::optional<std::int64_t> ParseInt64(std::string_view text);
// The whole text as a float; a decimal comma is accepted as well as a point.
std::optional<float> ParseFloat(std::string_view text);

}  // namespace storage
