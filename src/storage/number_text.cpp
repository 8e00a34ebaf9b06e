#include "storage/number_text.h"

#include <charconv>
#include <cmath>

namespace storage {

namespace {

std::string_view Trim(std::string_view text) {
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  return text;
}

template <class T>
std::optional<T> ParseWhole(std::string_view text) {
  text = Trim(text);
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) return std::nullopt;
  }
  if (text.empty()) return std::nullopt;
  T value{};
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

std::string FormatInt(std::int64_t value) {
  char buffer[32];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, end);
}

std::string FormatFloat(float value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
  char buffer[64];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, end);
}

std::optional<std::int32_t> ParseInt32(std::string_view text) { return ParseWhole<std::int32_t>(text); }
std::optional<std::int64_t> ParseInt64(std::string_view text) { return ParseWhole<std::int64_t>(text); }

std::optional<float> ParseFloat(std::string_view text) {
  std::string_view trimmed = Trim(text);
  if (trimmed == "NaN") return std::nanf("");
  if (trimmed == "Infinity" || trimmed == "+Infinity") return HUGE_VALF;
  if (trimmed == "-Infinity") return -HUGE_VALF;
  std::string copy(trimmed);
  // Text written under a decimal-comma locale: one comma and no point.
  if (copy.find('.') == std::string::npos) {
    auto comma = copy.find(',');
    if (comma != std::string::npos && copy.find(',', comma + 1) == std::string::npos) copy[comma] = '.';
  }
  auto value = ParseWhole<float>(copy);
  if (!value) return std::nullopt;
  return value;
}

}  // namespace storage
