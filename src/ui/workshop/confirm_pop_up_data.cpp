/*
 * Fills placeholders in a pop-up's title and message, running each symbol over the result of the
 * one before, so a value may bring in a later symbol.
 */
#include "ui/workshop/confirm_pop_up_data.h"

std::string ConfirmPopUpData::ReplaceAll(const std::string& text, const std::string& symbol, const std::string& value) {
  // An empty symbol would be found at `at` again and again, and the loop would not end.
  if (symbol.empty()) return text;
  std::string out;
  out.reserve(text.size());
  std::size_t at = 0;
  for (std::size_t found; (found = text.find(symbol, at)) != std::string::npos; at = found + symbol.size()) {
    out.append(text, at, found - at);
    out += value;
  }
  out.append(text, at, std::string::npos);
  return out;
}

ConfirmPopUpData::Data ConfirmPopUpData::GetModified(const Data& data, const std::vector<SymbolAndString>& symbolAndStrings) {
  Data out = data;
  for (const SymbolAndString& s : symbolAndStrings) {
    out.title = ReplaceAll(out.title, s.symbol, s.actualValue);
    out.message = ReplaceAll(out.message, s.symbol, s.actualValue);
  }
  return out;
}
