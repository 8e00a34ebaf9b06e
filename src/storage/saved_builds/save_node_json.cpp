/*
 * Writes a record tree as compact JSON by appending to one string, and reads such text back under
 * strict checks. Writing recurses through the nodes, with a small helper placing braces, commas
 * and quoted names. Reading tests the raw text for blankness, size and bracket depth, then parses
 * it, then checks the type of the members it expects while filling the records. The readers of one
 * text share a single error string, so the first problem found stops further reading and the
 * partly filled tree is dropped.
 */
#include "storage/saved_builds/save_node_json.h"

#include <cfloat>
#include <cmath>

#include <nlohmann/json.hpp>

#include "storage/number_text.h"

namespace Database::savejson {
namespace {

using nlohmann::json;

// Node objects and their "childs" arrays take two levels per node; a node holds at most five
// more (materialSaveParts, a part, propertyAndColors, an entry, its colour).
constexpr int kMaxJsonDepth = 2 * kMaxDepth + 4;

void Text(std::string& out, const std::string& value) {
  out += json(value).dump(-1, ' ', false, json::error_handler_t::replace);
}

// Non-finite numbers and negative zero are written as 0.
void Number(std::string& out, float value) {
  out += storage::FormatFloat(std::isfinite(value) && value != 0.0f ? value : 0.0f);
}

void Bool(std::string& out, bool value) { out += value ? "true" : "false"; }

// Writes one object member by member, in the order they are given.
class Members {
 public:
  explicit Members(std::string& out) : out_(out) { out_ += '{'; }
  // Starts the member and returns the text to write its value into.
  std::string& operator[](const char* name) {
    // The comma belongs to the member before, so that member's value must be fully written by now.
    // Values and names go into the same string.
    if (!first_) out_ += ',';
    first_ = false;
    out_ += '"';
    out_ += name;
    out_ += "\":";
    return out_;
  }
  void End() { out_ += '}'; }

 private:
  std::string& out_;
  bool first_ = true;
};

template <class T, class F>
void Array(std::string& out, const std::vector<T>& items, F each) {
  out += '[';
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i) out += ',';
    each(items[i]);
  }
  out += ']';
}

void WriteSprite(std::string& out, const SpriteSaveFields& s) {
  Members m(out);
  Text(m["spriteName"], s.spriteName);
  Bool(m["isPacked"], s.isPacked);
  Text(m["texAtlasName"], s.texAtlasName);
  m.End();
}

void WriteColour(std::string& out, const MaterialSaveFields::PropertyAndColor& c) {
  Members m(out);
  Text(m["name"], c.name);
  // Opens the inner object directly after the "color" key. It must be ended before the outer one,
  // since End only appends a brace and is not called on destruction.
  Members colour(m["color"]);
  Number(colour["r"], c.r);
  Number(colour["g"], c.g);
  Number(colour["b"], c.b);
  Number(colour["a"], c.a);
  colour.End();
  m.End();
}

void WriteTexture(std::string& out, const MaterialSaveFields::PropertyAndTexture& t) {
  Members m(out);
  Text(m["name"], t.name);
  Text(m["textureName"], t.textureName);
  Number(m["texScale"], t.texScale);
  m.End();
}

void WriteMaterial(std::string& out, const MaterialSaveFields& material) {
  Members m(out);
  Text(m["materialName"], material.materialName);
  Array(m["propertyAndColors"], material.propertyAndColors, [&](const auto& c) { WriteColour(out, c); });
  Array(m["propertyAndTextures"], material.propertyAndTextures, [&](const auto& t) { WriteTexture(out, t); });
  m.End();
}

// Recursion here has no depth limit of its own; SaveTheObject finds a tree that is too deep when
// it reads the text back.
void WriteNode(std::string& out, const SaveNodeJson& node) {
  Members m(out);
  Text(m["name"], node.name);
  Bool(m["isEnabled"], node.isEnabled);
  Array(m["childs"], node.childs, [&](const SaveNodeJson& c) { WriteNode(out, c); });
  Array(m["spriteSaveParts"], node.spriteSaveParts, [&](const SpriteSaveFields& s) { WriteSprite(out, s); });
  Array(m["materialSaveParts"], node.materialSaveParts, [&](const MaterialSaveFields& p) { WriteMaterial(out, p); });
  m.End();
}

// Deepest bracket nesting outside strings, stopping once past `limit`.
int NestingDepth(std::string_view text, int limit) {
  // Strings are followed because names may contain brackets. In "a\"{" the escaped quote does not
  // end the string, so the brace after it is not counted.
  int depth = 0, deepest = 0;
  bool inString = false, escaped = false;
  for (char c : text) {
    if (inString) {
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') inString = false;
      continue;
    }
    if (c == '"') inString = true;
    else if (c == '{' || c == '[') {
      // With a limit of 132, the scan returns 133 as soon as 133 brackets are open at once and
      // leaves the rest of the text unread.
      if (++depth > deepest && (deepest = depth) > limit) return deepest;
    } else if ((c == '}' || c == ']') && depth > 0) --depth;
  }
  return deepest;
}

// Reads members of one object; the first wrong member is kept as the error.
class Reader {
 public:
  // Keeps references to the object and the error string, so both must outlive the reader. The
  // where text is the path of this object with a trailing dot, or empty for the root.
  Reader(const json& object, std::string where, std::string& error) : object_(object), where_(std::move(where)), error_(error) {
    if (error_.empty() && !object_.is_object()) Fail("", "an object");
  }
  bool Ok() const { return error_.empty(); }

  void String(const char* name, std::string& out) {
    if (const json* v = Find(name)) {
      if (v->is_string()) out = v->get_ref<const std::string&>();
      else Fail(name, "a string");
    }
  }
  void Bool(const char* name, bool& out) {
    if (const json* v = Find(name)) {
      if (v->is_boolean()) out = v->get<bool>();
      else Fail(name, "true or false");
    }
  }
  void Number(const char* name, float& out) {
    if (const json* v = Find(name)) {
      // Anything but a number becomes NAN and fails the next test. The range is checked before the
      // cast because a double beyond float range, such as 1e39, has no defined float value.
      double d = v->is_number() ? v->get<double>() : NAN;
      if (std::isfinite(d) && std::fabs(d) <= FLT_MAX) out = static_cast<float>(d);
      else Fail(name, "a number");
    }
  }
  // Each element of an array member; absent reads as empty.
  template <class F>
  void Each(const char* name, F each) {
    const json* v = Find(name);
    if (!v) return;
    if (!v->is_array()) return Fail(name, "an array");
    std::size_t i = 0;
    for (const json& element : *v) {
      if (!Ok()) return;
      // The path grows with each level, so an error can name its exact place, for example
      // childs[0].materialSaveParts[1].propertyAndColors[0].color.r.
      each(element, where_ + name + "[" + std::to_string(i++) + "].");
    }
  }
  Reader Sub(const char* name) {
    // Stands in for an absent member, so its fields keep their defaults. It is static because the
    // returned reader holds a reference to it.
    static const json kEmpty = json::object();
    const json* v = Find(name);
    return Reader(v ? *v : kEmpty, where_ + name + ".", error_);
  }

 private:
  const json* Find(const char* name) {
    // Once an error is recorded, every lookup comes back empty and the remaining reads leave their
    // targets unchanged.
    if (!Ok() || !object_.is_object()) return nullptr;
    auto it = object_.find(name);
    return it == object_.end() ? nullptr : &*it;
  }
  void Fail(const char* name, const char* expected) {
    if (!Ok()) return;
    std::string what = where_ + name;
    // The path of a whole object ends in a dot, which is cut: "childs[2]." is reported as
    // childs[2]. An empty path means the root.
    if (!what.empty() && what.back() == '.') what.pop_back();
    error_ = "its shape is wrong (" + (what.empty() ? std::string("the entry") : what) + " is not " + expected + ")";
  }

  const json& object_;
  std::string where_;
  std::string& error_;
};

void ReadNode(const json& value, const std::string& where, int depth, SaveNodeJson& node, std::string& error) {
  // The root is level 1, so level 64 is read and level 65 is refused.
  if (depth > kMaxDepth) {
    if (error.empty()) error = "it is nested deeper than " + std::to_string(kMaxDepth) + " levels";
    return;
  }
  Reader r(value, where, error);
  r.String("name", node.name);
  r.Bool("isEnabled", node.isEnabled);
  r.Each("childs", [&](const json& child, const std::string& at) {
    // The reference from emplace_back holds only until the vector grows again. That is enough
    // here, as each child is read completely before the next is added.
    ReadNode(child, at, depth + 1, node.childs.emplace_back(), error);
  });
  r.Each("spriteSaveParts", [&](const json& part, const std::string& at) {
    Reader p(part, at, error);
    SpriteSaveFields& s = node.spriteSaveParts.emplace_back();
    p.String("spriteName", s.spriteName);
    p.Bool("isPacked", s.isPacked);
    p.String("texAtlasName", s.texAtlasName);
  });
  r.Each("materialSaveParts", [&](const json& part, const std::string& at) {
    Reader p(part, at, error);
    MaterialSaveFields& m = node.materialSaveParts.emplace_back();
    p.String("materialName", m.materialName);
    p.Each("propertyAndColors", [&](const json& entry, const std::string& at2) {
      Reader e(entry, at2, error);
      MaterialSaveFields::PropertyAndColor& c = m.propertyAndColors.emplace_back();
      e.String("name", c.name);
      Reader colour = e.Sub("color");
      colour.Number("r", c.r);
      colour.Number("g", c.g);
      colour.Number("b", c.b);
      colour.Number("a", c.a);
    });
    p.Each("propertyAndTextures", [&](const json& entry, const std::string& at2) {
      Reader e(entry, at2, error);
      MaterialSaveFields::PropertyAndTexture& t = m.propertyAndTextures.emplace_back();
      e.String("name", t.name);
      e.String("textureName", t.textureName);
      e.Number("texScale", t.texScale);
    });
  });
}

}  // namespace

std::string Write(const SaveNodeJson& root) {
  std::string out;
  WriteNode(out, root);
  return out;
}

ReadResult Read(std::string_view text) {
  ReadResult result;
  if (text.find_first_not_of(" \t\r\n") == std::string_view::npos) {
    result.error = "it is empty";
    return result;
  }
  if (text.size() > kMaxBytes) {
    result.error = "it is larger than 1 MiB";
    return result;
  }
  // The limit is 2 * 64 + 4 = 132: a node at level 64 opens at bracket depth 127, and its colours
  // reach five deeper. This bounds the nesting before parsing; a level 65 node without deep parts
  // still passes and is refused by ReadNode.
  if (NestingDepth(text, kMaxJsonDepth) > kMaxJsonDepth) {
    result.error = "it is nested deeper than " + std::to_string(kMaxDepth) + " levels";
    return result;
  }
  // The last argument turns parse exceptions off; bad text gives a discarded value instead.
  json value = json::parse(text, nullptr, false);
  if (value.is_discarded()) {
    result.error = "it is not JSON";
    return result;
  }
  SaveNodeJson root;
  ReadNode(value, "", 1, root, result.error);
  if (result.error.empty()) result.tree = std::move(root);
  return result;
}

}  // namespace Database::savejson
