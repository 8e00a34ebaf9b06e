#pragma once
// Texts of a confirmation pop-up with placeholders ("{item}") replaced by actual values.
#include <string>
#include <vector>

#include "engine/content/fields.h"

struct ConfirmPopUpData {
  struct Data {
    std::string title, message, positiveBtnTitle, negativeBtnTitle;
    void VisitFields(kx::FieldVisitor& v) {
      v("title", title);
      v("message", message);
      v("positiveBtnTitle", positiveBtnTitle);
      v("negativeBtnTitle", negativeBtnTitle);
    }
  };
  struct SymbolAndString {
    std::string symbol, actualValue;
  };
  Data _data;

  // Title and message with every symbol replaced, in order, each in one pass over the text as
  // it stands (a value containing its own symbol is not replaced again); empty symbols are
  // skipped. Button titles are left as they are.
  static Data GetModified(const Data& data, const std::vector<SymbolAndString>& symbolAndStrings);
  static Data GetModified(const ConfirmPopUpData& confirmPopUpData, const std::vector<SymbolAndString>& symbolAndStrings) {
    return GetModified(confirmPopUpData._data, symbolAndStrings);
  }
  static std::string ReplaceAll(const std::string& text, const std::string& symbol, const std::string& value);
};
