/*
 * Turns UTF-8 text with optional colour and bold tags into glyphs placed in a box. ParseRichText
 * splits the bytes at tags and decodes them into styled runs, BreakLines walks their characters
 * with a pen and starts new lines, and LayoutText shifts the lines by the alignment. MeasureText
 * uses the same line breaking but places nothing; its height formula repeats the one in
 * LayoutText, so the two must change together.
 */
#include "engine/text/text_layout.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "engine/text/font.h"

namespace kx::text {

// A byte that does not fit yields one U+FFFD and the scan moves on by a single byte, so a bad
// sequence does not swallow what follows: text ending in E2 82 gives two replacement characters.
std::u32string DecodeUtf8(std::string_view s) {
  std::u32string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    char32_t cp = 0xFFFD;
    std::size_t len = 1;
    if (c < 0x80) {
      cp = c;
    } else if ((c >> 5) == 0x6) {
      len = 2;
    } else if ((c >> 4) == 0xE) {
      len = 3;
    } else if ((c >> 3) == 0x1E) {
      len = 4;
    }
    if (len > 1) {
      if (i + len > s.size()) {
        len = 1;
      } else {
        // Keeps the payload bits of the lead byte. For E2 82 AC the mask is 0x0F, and cp goes from
        // 2 to 0x82 to 0x20AC.
        cp = c & (0xFF >> (len + 1));
        bool ok = true;
        for (std::size_t k = 1; k < len; ++k) {
          unsigned char cc = static_cast<unsigned char>(s[i + k]);
          if ((cc >> 6) != 0x2) {
            ok = false;
            break;
          }
          cp = (cp << 6) | (cc & 0x3F);
        }
        if (!ok) {
          cp = 0xFFFD;
          len = 1;
        }
      }
    }
    out.push_back(cp);
    i += len;
  }
  return out;
}

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Accepts #RRGGBB, #RRGGBBAA or a name from the table in lower case, with or without double
// quotes. out is written only on success. #FF8000 gives 1, 128 / 255 = 0.502, 0 and alpha 1.
bool ParseColour(std::string_view v, Color& out) {
  if (!v.empty() && v.front() == '"' && v.back() == '"' && v.size() >= 2) v = v.substr(1, v.size() - 2);
  if (!v.empty() && v[0] == '#') {
    v.remove_prefix(1);
    if (v.size() != 6 && v.size() != 8) return false;
    float channels[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    for (std::size_t i = 0; i < v.size(); i += 2) {
      int hi = HexDigit(v[i]), lo = HexDigit(v[i + 1]);
      if (hi < 0 || lo < 0) return false;
      channels[i / 2] = static_cast<float>(hi * 16 + lo) / 255.0f;
    }
    out = Color(channels[0], channels[1], channels[2], channels[3]);
    return true;
  }
  struct Named {
    const char* name;
    Color c;
  };
  static const Named kNames[] = {
      {"red", {1, 0, 0, 1}},          {"green", {0, 0.5f, 0, 1}},   {"blue", {0, 0, 1, 1}},      {"white", {1, 1, 1, 1}},
      {"black", {0, 0, 0, 1}},        {"yellow", {1, 1, 0, 1}},     {"orange", {1, 0.647f, 0, 1}}, {"grey", {0.5f, 0.5f, 0.5f, 1}},
      {"gray", {0.5f, 0.5f, 0.5f, 1}}, {"cyan", {0, 1, 1, 1}},      {"magenta", {1, 0, 1, 1}},
  };
  for (const auto& n : kNames)
    if (v == n.name) {
      out = n.c;
      return true;
    }
  return false;
}

struct Tag {
  enum Kind { None, ColourOpen, ColourClose, BoldOpen, BoldClose } kind = None;
  Color colour{1.0f};
  std::size_t length = 0;
};

// The body runs to the nearest '>' and must match exactly, case included. length covers both
// brackets, so a body of color=red (9 characters) gives 11. It may be set even when kind is None,
// so test kind first.
Tag ReadTag(std::string_view s, std::size_t at) {
  Tag tag;
  std::size_t close = s.find('>', at);
  if (close == std::string_view::npos) return tag;
  std::string_view body = s.substr(at + 1, close - at - 1);
  tag.length = close - at + 1;
  if (body == "b") tag.kind = Tag::BoldOpen;
  else if (body == "/b") tag.kind = Tag::BoldClose;
  else if (body == "/color") tag.kind = Tag::ColourClose;
  else if (body.size() > 6 && body.substr(0, 6) == "color=" && ParseColour(body.substr(6), tag.colour)) tag.kind = Tag::ColourOpen;
  return tag;
}

}  // namespace

// Without richText the result is one run, even for empty text; with it, empty text gives no runs.
// Unknown tags and closing tags with nothing open stay as visible text, and tags left open last to
// the end. Colour and bold are tracked apart, so they may overlap without nesting.
std::vector<TextRun> ParseRichText(std::string_view utf8, Color baseColor, bool baseBold, bool richText) {
  std::vector<TextRun> runs;
  if (!richText) {
    runs.push_back({DecodeUtf8(utf8), baseColor, baseBold});
    return runs;
  }
  // The base colour stays at the bottom: a closing tag counts only with two or more entries, so
  // back() is valid.
  std::vector<Color> colours{baseColor};
  int boldDepth = 0;
  std::string pending;
  auto flush = [&] {
    if (pending.empty()) return;
    runs.push_back({DecodeUtf8(pending), colours.back(), baseBold || boldDepth > 0});
    pending.clear();
  };
  for (std::size_t i = 0; i < utf8.size();) {
    if (utf8[i] == '<') {
      Tag tag = ReadTag(utf8, i);
      bool known = tag.kind != Tag::None && !(tag.kind == Tag::ColourClose && colours.size() < 2) && !(tag.kind == Tag::BoldClose && boldDepth == 0);
      if (known) {
        flush();
        switch (tag.kind) {
          // Only the base alpha multiplies in, not that of an enclosing tag, so fading the base
          // fades tagged text too: base 0.5 and tag alpha 0.8 give 0.4.
          case Tag::ColourOpen: colours.push_back(Color(tag.colour.r, tag.colour.g, tag.colour.b, tag.colour.a * baseColor.a)); break;
          case Tag::ColourClose: colours.pop_back(); break;
          case Tag::BoldOpen: ++boldDepth; break;
          case Tag::BoldClose: --boldDepth; break;
          default: break;
        }
        i += tag.length;
        continue;
      }
    }
    // Bytes are gathered undecoded. '<' is ASCII and cannot occur inside a multi-byte character,
    // so a tag does not cut one in half.
    pending.push_back(utf8[i]);
    ++i;
  }
  flush();
  return runs;
}

// Decodes and encodes again, so invalid input bytes come out as an encoded U+FFFD. U+00E9, for
// example, becomes C3 A9.
std::string StripRichText(std::string_view utf8) {
  std::string out;
  for (const auto& run : ParseRichText(utf8, Color(1.0f), false, true)) {
    for (char32_t cp : run.text) {
      if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
      } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
      } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
      } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
      }
    }
  }
  return out;
}

namespace {

struct Char {
  char32_t cp;
  Color colour;
  bool bold;
};

struct Line {
  std::vector<PlacedGlyph> glyphs;  // pen.x from the line start
  float width = 0.0f;
};

// Trailing blanks keep their glyphs but add no width, so they do not shift centred or
// right-aligned text. A line of blanks has width 0.
float TrimmedWidth(const Font& font, const std::vector<PlacedGlyph>& glyphs, float size) {
  for (std::size_t i = glyphs.size(); i-- > 0;)
    if (glyphs[i].codepoint != U' ' && glyphs[i].codepoint != U'\t')
      return glyphs[i].pen.x + font.Advance(glyphs[i].codepoint, size, glyphs[i].bold);
  return 0.0f;
}

// Returns at least one line, also for empty text. With advances of 10, no kerning and maxWidth 50,
// "ab cde" has the pen at 50 when e arrives: c and d move to a new line at 0 and 10, e follows at
// 20, and the first line is 20 wide.
std::vector<Line> BreakLines(const Font& font, std::string_view utf8, const TextStyle& style, float maxWidth) {
  std::vector<Char> chars;
  for (const auto& run : ParseRichText(utf8, style.color, style.bold, style.richText))
    for (char32_t cp : run.text)
      if (cp != U'\r') chars.push_back({cp, run.color, run.bold});

  const float size = style.size;
  std::vector<Line> lines(1);
  float pen = 0.0f;
  int lastBreak = -1;  // index in the current line just after the last space
  char32_t previous = 0;
  bool previousBold = false;
  auto newLine = [&] {
    lines.push_back({});
    pen = 0.0f;
    lastBreak = -1;
    previous = 0;
  };
  for (const Char& c : chars) {
    if (c.cp == U'\n') {
      lines.back().width = TrimmedWidth(font, lines.back().glyphs, size);
      newLine();
      continue;
    }
    Line& line = lines.back();
    float kern = previous && previousBold == c.bold ? font.Kerning(previous, c.cp, size, c.bold) : 0.0f;
    float advance = font.Advance(c.cp, size, c.bold);
    bool isSpace = c.cp == U' ' || c.cp == U'\t';
    // Blanks may run past the edge without causing a wrap. The line must already hold a glyph, so
    // a character wider than the box is still placed; 0.001 absorbs rounding.
    if (style.wrap && maxWidth > 0.0f && !isSpace && !line.glyphs.empty() && pen + kern + advance > maxWidth + 0.001f) {
      std::vector<PlacedGlyph> carry;
      if (lastBreak > 0 && lastBreak < static_cast<int>(line.glyphs.size())) {
        carry.assign(line.glyphs.begin() + lastBreak, line.glyphs.end());
        line.glyphs.resize(static_cast<std::size_t>(lastBreak));
      } else if (lastBreak == static_cast<int>(line.glyphs.size())) {
        // The line ends with spaces: break right here.
      } else if (lastBreak < 0) {
        // One long word: break inside it.
      }
      line.width = TrimmedWidth(font, line.glyphs, size);
      newLine();
      // Pens are rebuilt from 0, without the kerning against the space that the word followed
      // before.
      for (PlacedGlyph g : carry) {
        float k = previous && previousBold == g.bold ? font.Kerning(previous, g.codepoint, size, g.bold) : 0.0f;
        pen += k;
        g.pen.x = pen;
        lines.back().glyphs.push_back(g);
        pen += font.Advance(g.codepoint, size, g.bold);
        previous = g.codepoint;
        previousBold = g.bold;
      }
      // The left neighbour is now the last moved glyph, or none, so the kerning computed above no
      // longer applies.
      kern = previous && previousBold == c.bold ? font.Kerning(previous, c.cp, size, c.bold) : 0.0f;
    }
    // Fetched again because newLine grows the vector and can invalidate the earlier reference.
    Line& current = lines.back();
    // This also applies after an explicit newline; blanks that open the first line stay.
    if (isSpace && current.glyphs.empty() && lines.size() > 1 && style.wrap && maxWidth > 0.0f) {
      // Spaces that open a wrapped line are dropped.
      continue;
    }
    pen += kern;
    current.glyphs.push_back({c.cp, Vec2(pen, 0.0f), c.colour, c.bold});
    pen += advance;
    previous = c.cp;
    previousBold = c.bold;
    if (isSpace) lastBreak = static_cast<int>(current.glyphs.size());
  }
  lines.back().width = TrimmedWidth(font, lines.back().glyphs, size);
  return lines;
}

}  // namespace

// The first line takes ascent plus descent, and each further one adds lineHeight. With the box
// font at size 20, spacing 1.5 and three lines, the height is 16 + 4 + 2 x 30 = 80; in the middle
// of a box 100 high, top is 10 and the baselines are 26, 56 and 86. Text larger than the box gets
// a negative offset unless it is aligned to the top or left.
TextLayout LayoutText(const Font& font, std::string_view utf8, const TextStyle& style, Vec2 box) {
  TextLayout layout;
  layout.fontSize = style.size;
  std::vector<Line> lines = BreakLines(font, utf8, style, box.x);
  const float ascent = font.Ascent(style.size);
  const float descent = font.Descent(style.size);
  const float lineHeight = font.LineHeight(style.size) * style.lineSpacing;
  const float height = ascent + descent + lineHeight * static_cast<float>(lines.size() - 1);
  float widest = 0.0f;
  for (const auto& l : lines) widest = std::max(widest, l.width);
  layout.size = Vec2(widest, height);

  float top = 0.0f;
  if (style.vAlign == VAlign::Middle) top = (box.y - height) * 0.5f;
  else if (style.vAlign == VAlign::Bottom) top = box.y - height;

  for (std::size_t i = 0; i < lines.size(); ++i) {
    const Line& line = lines[i];
    float left = 0.0f;
    if (style.hAlign == HAlign::Center) left = (box.x - line.width) * 0.5f;
    else if (style.hAlign == HAlign::Right) left = box.x - line.width;
    TextLine out;
    out.first = static_cast<int>(layout.glyphs.size());
    out.count = static_cast<int>(line.glyphs.size());
    out.width = line.width;
    out.baseline = top + ascent + lineHeight * static_cast<float>(i);
    for (PlacedGlyph g : line.glyphs) {
      g.pen = Vec2(left + g.pen.x, out.baseline);
      layout.glyphs.push_back(g);
    }
    layout.lines.push_back(out);
  }
  return layout;
}

// A maxWidth of 0 or less means no wrapping. Empty text measures 0 wide and one line high.
Vec2 MeasureText(const Font& font, std::string_view utf8, const TextStyle& style, float maxWidth) {
  TextStyle s = style;
  if (maxWidth <= 0.0f) s.wrap = false;
  std::vector<Line> lines = BreakLines(font, utf8, s, maxWidth);
  float widest = 0.0f;
  for (const auto& l : lines) widest = std::max(widest, l.width);
  float height = font.Ascent(s.size) + font.Descent(s.size) + font.LineHeight(s.size) * s.lineSpacing * static_cast<float>(lines.size() - 1);
  return Vec2(widest, height);
}

}  // namespace kx::text
