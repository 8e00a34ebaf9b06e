// Placeholder replacement in pop-up texts.
#include <gtest/gtest.h>

#include "ui/workshop/confirm_pop_up_data.h"

TEST(ConfirmPopUpData, ReplacesInOnePassAndSkipsEmptySymbols) {
  struct Case {
    const char* text;
    const char* symbol;
    const char* value;
    const char* expected;
  };
  // The last row fixes matching as left to right without overlap: in "aaa" the first two letters
  // become "b", the third is left alone, giving "ba".
  const Case cases[] = {
      {"Unlock {item}? {item} is great", "{item}", "Scope", "Unlock Scope? Scope is great"},
      {"Unlock {item}?", "{item}", "{item}{item}", "Unlock {item}{item}?"},  // no loop on its own symbol
      {"Unlock {item}?", "", "x", "Unlock {item}?"},
      {"aaa", "aa", "b", "ba"},
  };
  for (const Case& c : cases) EXPECT_EQ(ConfirmPopUpData::ReplaceAll(c.text, c.symbol, c.value), c.expected) << c.text;
  ConfirmPopUpData::Data d{"Get {n}", "Watch {v} videos for {n}", "Yes", "{n}"};
  // Both placeholders are replaced in one call, so the message takes a value from each pair, while
  // the pair with an empty symbol must change nothing.
  auto m = ConfirmPopUpData::GetModified(d, {{"{n}", "Red Dot"}, {"{v}", "3"}, {"", "ignored"}});
  EXPECT_EQ(m.title, "Get Red Dot");
  EXPECT_EQ(m.message, "Watch 3 videos for Red Dot");
  EXPECT_EQ(m.negativeBtnTitle, "{n}") << "button titles are left unchanged";
}
