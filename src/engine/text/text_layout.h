#pragma once
// Lays out a string in a box: rich-text tags, line wrapping at spaces, alignment.
// Rich text: <color=#RRGGBB>..</color>, <color=#RRGGBBAA>..</color>, a few colour names
// (<color=red>), and <b>..</b>. Unknown or malformed tags are shown as written.
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/maths.h"

namespace kx::text {

class Font;

enum class HAlign { Left = 0, Center = 1, Right = 2 };
enum class VAlign { Top = 0, Middle = 1, Bottom = 2 };

struct TextStyle {
  float size = 32.0f;
  Color color{1.0f};
  bool bold = false;
  bool richText = true;
  bool wrap = true;
  HAlign hAlign = HAlign::Left;
  VAlign vAlign = VAlign::Top;
  float lineSpacing = 1.0f;  // multiple of the font's line height
};

// A run of text with one colour and weight.
struct TextRun {
  std::u32string text;
  Color color{1.0f};
  bool bold = false;
};

std::vector<TextRun> ParseRichText(std::string_view utf8, Color baseColor, bool baseBold, bool richText);
std::u32string DecodeUtf8(std::string_view utf8);
// The text with its tags removed.
std::string StripRichText(std::string_view utf8);

// One glyph placed in the box. Positions are relative to the box's top-left corner, x to the
// right, y DOWN; `pen` is on the baseline.
struct PlacedGlyph {
  char32_t codepoint = 0;
  Vec2 pen{0.0f};
  Color color{1.0f};
  bool bold = false;
};

struct TextLine {
  int first = 0;  // index of the first glyph
  int count = 0;
  float width = 0.0f;
  float baseline = 0.0f;  // from the box top, y down
};

struct TextLayout {
  std::vector<PlacedGlyph> glyphs;
  std::vector<TextLine> lines;
  Vec2 size{0.0f};  // extent of the laid-out text (widest line, height of all lines)
  float fontSize = 0.0f;
};

// Lays out in a box of `box` size; with wrap, lines break at spaces (or inside a word that is
// wider than the box). Newlines always break.
TextLayout LayoutText(const Font& font, std::string_view utf8, const TextStyle& style, Vec2 box);
// Size the text wants: its width unwrapped (or within maxWidth when wrapping and maxWidth > 0)
// and the height of its lines.
Vec2 MeasureText(const Font& font, std::string_view utf8, const TextStyle& style, float maxWidth = 0.0f);

}  // namespace kx::text
