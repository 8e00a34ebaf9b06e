/*
 * Converts integers and floats to stored text and back. The parsers trim blanks, then require the
 * whole remaining text to be one number, giving an empty result rather than a partial value.
 * Floats go through to_chars and from_chars, or through C library routines that imitate them where
 * the C++ library is too old. NaN and the infinities are handled by name before either path, with
 * the same spellings for writing and reading.
 */
#include "storage/number_text.h"

#include <charconv>
#include <cmath>

// Older C++ libraries (libc++ before 14, as in the WebAssembly toolchain) have no
// floating-point to_chars/from_chars; the C library gives the same text there.
#if defined(_LIBCPP_VERSION) && _LIBCPP_VERSION < 14000
#define KALVEX_FLOAT_CHARCONV_FALLBACK 1
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#endif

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
  // from_chars does not accept a leading plus, so it is removed first.
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    // Without this check "+-5" would lose its plus and parse as -5.
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) return std::nullopt;
  }
  if (text.empty()) return std::nullopt;
  T value{};
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The end test rejects trailing text such as "12a"; the error code covers overflow.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

#ifdef KALVEX_FLOAT_CHARCONV_FALLBACK
// The shortest text that reads back as the same float, fixed or scientific as to_chars chooses.
std::string ShortestFloat(float value) {
  char sci[32];
  // Tries one to nine significant digits and stops at the first text that reads back equal; nine
  // are enough for a finite float.
  for (int precision = 0; precision < 9; ++precision) {
    std::snprintf(sci, sizeof sci, "%.*e", precision, static_cast<double>(value));
    if (std::strtof(sci, nullptr) == value) break;
  }
  std::string text(sci);
  std::string sign;
  if (text[0] == '-') {
    sign = "-";
    text.erase(0, 1);
  }
  size_t e = text.find('e');
  int exponent = std::atoi(text.c_str() + e + 1);
  std::string digits = text.substr(0, e);
  if (digits.size() > 1) digits.erase(1, 1);  // the point
  int n = static_cast<int>(digits.size());
  std::string scientific = digits.substr(0, 1) + (n > 1 ? "." + digits.substr(1) : "") + "e" +
                           (exponent < 0 ? "-" : "+") + (std::abs(exponent) < 10 ? "0" : "") +
                           std::to_string(std::abs(exponent));
  std::string fixed;
  if (exponent >= n - 1) {
    // Whole numbers are written with their exact digits.
    char whole[64];
    std::snprintf(whole, sizeof whole, "%.0f", std::fabs(static_cast<double>(value)));
    fixed = whole;
  } else if (exponent >= 0) {
    // For 1234.5 the digits are 12345 and the exponent 3, so the point goes after the fourth
    // digit.
    fixed = digits.substr(0, static_cast<size_t>(exponent) + 1) + "." + digits.substr(static_cast<size_t>(exponent) + 1);
  } else {
    // For 0.05 the digit is 5 and the exponent -2, which puts one zero after the point.
    fixed = "0." + std::string(static_cast<size_t>(-exponent - 1), '0') + digits;
  }
  // The shorter form wins and a tie goes to fixed: 1e-07 beats 0.0000001, but 0.001 and 1e-03 have
  // equal length, so 0.001 is written.
  return sign + (scientific.size() < fixed.size() ? scientific : fixed);
}

template <>
std::optional<float> ParseWhole<float>(std::string_view trimmed) {
  // strtof needs a terminating null, which a string_view does not promise.
  std::string text(Trim(trimmed));
  if (!text.empty() && text.front() == '+') {
    text.erase(0, 1);
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) return std::nullopt;
  }
  // No hexadecimal and no inner blanks: the forms from_chars rejects.
  if (text.empty() || text.find_first_of("xX \t\r\n") != std::string::npos) return std::nullopt;
  // strtof does not reset errno on success, so an old ERANGE has to be cleared before the call.
  errno = 0;
  char* end = nullptr;
  float value = std::strtof(text.c_str(), &end);
  if (end != text.c_str() + text.size()) return std::nullopt;
  // ERANGE can also accompany a tiny nonzero result, which is kept; only overflow to infinity and
  // underflow to zero are refused.
  if (errno == ERANGE && (std::isinf(value) || value == 0.0f)) return std::nullopt;
  return value;
}
#endif

}  // namespace

std::string FormatInt(std::int64_t value) {
  char buffer[32];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, end);
}

std::string FormatFloat(float value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
#ifdef KALVEX_FLOAT_CHARCONV_FALLBACK
  return ShortestFloat(value);
#else
  char buffer[64];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, end);
#endif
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
    // "0,5" becomes 0.5 and "1,234" becomes 1.234, while "1,2,3" and "1,234.5" keep their commas
    // and fail in ParseWhole.
    if (comma != std::string::npos && copy.find(',', comma + 1) == std::string::npos) copy[comma] = '.';
  }
  auto value = ParseWhole<float>(copy);
  if (!value) return std::nullopt;
  return value;
}

}  // namespace storage
