/*
 * Maps places in a JSON text back to line numbers counted from 1. One part walks the text
 * character by character, tracking nesting depth and whether it stands inside a string, and notes
 * the line on which each element of the chosen list starts. The other lets the JSON library read
 * the text with a handler that accepts every value and remembers only the position of a failure,
 * which is then turned into a line by counting newlines. Neither part keeps state between calls.
 */
#include "engine/input/json_lines.h"

#include <algorithm>
#include <nlohmann/json.hpp>

namespace kx {

namespace {

// A key as the parser reads it: escapes decoded.
std::string DecodeKey(const std::string& raw) {
  if (raw.find('\\') == std::string::npos) return raw;
  auto decoded = nlohmann::json::parse("\"" + raw + "\"", nullptr, false);
  return decoded.is_string() ? decoded.get<std::string>() : raw;
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

std::vector<int> ListElementLines(const std::string& text, const std::string& key) {
  const bool wrapped = !key.empty();
  // In {"events": [1, 2]} the object is depth 1 and the list depth 2; in a bare [1, 2] the list is
  // depth 1.
  const int listDepth = wrapped ? 2 : 1;  // nesting depth of the list's elements
  std::vector<int> lines, current;
  int line = 1, depth = 0;
  bool inString = false, escaped = false;
  bool inList = false, expectElement = false;
  std::string raw, lastKey;
  for (char c : text) {
    if (c == '\0') break;  // where the JSON reader stops
    if (inString) {
      if (escaped) {
        // The character after a backslash is passed over, so an escaped quote does not end the
        // string.
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        inString = false;
        if (wrapped && depth == 1) lastKey = raw;
        continue;
      }
      // Backslashes are kept too, since DecodeKey needs the escapes intact.
      if (wrapped && depth == 1) raw += c;
      if (c == '\n') ++line;
      continue;
    }
    if (c == '\n') ++line;
    if (IsSpace(c)) continue;
    // Must run before the switch: an element opening with a bracket would otherwise raise the
    // depth first and be missed. The test for ']' keeps an empty list from counting an element.
    if (inList && depth == listDepth && expectElement && c != ']') {
      current.push_back(line);
      expectElement = false;
    }
    switch (c) {
      case '"':
        inString = true;
        raw.clear();
        break;
      case '[':
      case '{':
        ++depth;
        if (c == '[' && depth == listDepth && (!wrapped || DecodeKey(lastKey) == key)) {
          inList = expectElement = true;
          current.clear();
        }
        break;
      case ']':
      case '}':
        if (inList && depth == listDepth && c == ']') {
          inList = false;
          // Taken over only when the list closes, so a later list under the same key replaces an
          // earlier one.
          lines = current;
        }
        --depth;
        break;
      case ',':
        // Commas inside nested elements sit at a greater depth and start nothing.
        if (inList && depth == listDepth) expectElement = true;
        if (wrapped && depth == 1) lastKey.clear();
        break;
      default:
        break;
    }
  }
  return lines;
}

namespace {

// Reads through a text and keeps only where it fails.
struct ErrorLocator : nlohmann::json::json_sax_t {
  using Json = nlohmann::json;
  size_t failedAt = 0;
  bool failed = false;
  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(Json::number_integer_t) override { return true; }
  bool number_unsigned(Json::number_unsigned_t) override { return true; }
  bool number_float(Json::number_float_t, const Json::string_t&) override { return true; }
  bool string(Json::string_t&) override { return true; }
  bool binary(Json::binary_t&) override { return true; }
  bool start_object(std::size_t) override { return true; }
  bool key(Json::string_t&) override { return true; }
  bool end_object() override { return true; }
  bool start_array(std::size_t) override { return true; }
  bool end_array() override { return true; }
  bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception&) override {
    // A flag of its own, so that a position of 0 is not taken for success.
    failed = true;
    failedAt = position;
    return false;
  }
};

}  // namespace

int JsonErrorLine(const std::string& text) {
  ErrorLocator locator;
  nlohmann::json::sax_parse(text, &locator);
  if (!locator.failed) return 0;
  // The position counts characters read, the failing one included.
  size_t offset = std::min(locator.failedAt > 0 ? locator.failedAt - 1 : 0, text.size());
  return 1 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(offset), '\n'));
}

}  // namespace kx
