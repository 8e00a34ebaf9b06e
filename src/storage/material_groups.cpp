/*
 * Turns palette and pattern JSON into item groups, tolerating bad data instead of failing. Each
 * Load gets a document from ReadFile, walks it with a Members reader and fills default-built
 * items, so an absent or wrongly typed member leaves the default standing. Colour properties nest:
 * loading one also loads the swatch file it names. The pointer accessors hand out addresses inside
 * the groups' own vectors, so a group must outlive those pointers and must not grow while they are
 * in use.
 */
#include "storage/material_groups.h"

#include <stdexcept>

#include "engine/content/content_store.h"
#include "engine/core/log.h"
#include "engine/scene/world.h"
#include "storage/number_text.h"

namespace {

// Reads members of one JSON object; a member of the wrong type is logged and skipped.
struct Members {
  // Held by reference, so the parsed document must outlive the reader; the Load functions keep it
  // in a local.
  const kx::Json& json;
  // Location shown in log messages, extended at each level, as in
  // "a.json._colors[2]._lockDetails".
  std::string where;

  // An absent member, a null and a parent that is not an object all give null without a log line;
  // only a present value of the wrong type reaches Wrong.
  const kx::Json* Find(const char* name) const {
    if (!json.is_object()) return nullptr;
    auto it = json.find(name);
    return it == json.end() || it->is_null() ? nullptr : &*it;
  }
  void Wrong(const char* name) const { kx::Log::Error(where + ": \"" + name + "\" has the wrong type; its default is used"); }
  void String(const char* name, std::string& out) const {
    if (const kx::Json* v = Find(name)) v->is_string() ? void(out = v->get<std::string>()) : Wrong(name);
  }
  void Bool(const char* name, bool& out) const {
    if (const kx::Json* v = Find(name)) v->is_boolean() ? void(out = v->get<bool>()) : Wrong(name);
  }
  void Int(const char* name, int& out) const {
    if (const kx::Json* v = Find(name)) v->is_number_integer() ? void(out = v->get<int>()) : Wrong(name);
  }
  void Colour(const char* name, kx::Color& out) const {
    const kx::Json* v = Find(name);
    if (!v) return;
    bool ok = v->is_array() && (v->size() == 3 || v->size() == 4);
    // Checks the elements before the first write, so [1, "x", 0] leaves the default colour whole
    // rather than half changed.
    for (std::size_t i = 0; ok && i < v->size(); ++i) ok = (*v)[i].is_number();
    if (!ok) return Wrong(name);
    // With three numbers alpha keeps the value it had, which is 1 for a new ColorItem.
    for (std::size_t i = 0; i < v->size(); ++i) out[static_cast<int>(i)] = (*v)[i].get<float>();
  }
  void Locks(const char* name, LockDetails& out) const {
    const kx::Json* v = Find(name);
    if (!v) return;
    if (!v->is_object()) return Wrong(name);
    Members m{*v, where + "." + name};
    m.Bool("preLocked", out.preLocked);
    m.Bool("hasVideoUnLock", out.hasVideoUnLock);
    m.Int("unLockVideoCount", out.unLockVideoCount);
    m.Bool("gameRewardLock", out.gameRewardLock);
  }
  // Each element of an array member.
  template <class F>
  void Each(const char* name, F each) const {
    const kx::Json* v = Find(name);
    if (!v) return;
    if (!v->is_array()) return Wrong(name);
    // An element that is not an object still reaches the callback, which appends an entry with
    // defaults, so entries keep their array positions.
    for (std::size_t i = 0; i < v->size(); ++i) each(Members{(*v)[i], where + "." + name + "[" + std::to_string(i) + "]"});
  }
};

kx::Json ReadFile(kx::World& world, const std::string& path) {
  std::string error;
  // An empty path skips the content store and leaves error empty, which selects the generic
  // message below.
  auto json = path.empty() ? std::nullopt : world.Content().ReadJson(path, &error);
  if (!json) {
    kx::Log::Error((error.empty() ? "\"" + path + "\" cannot be read" : error) + "; the group is empty");
    return kx::Json::object();
  }
  return *json;
}

template <class T, class Item>
std::vector<T*> Pointers(std::vector<Item>& items) {
  std::vector<T*> out;
  for (Item& item : items) out.push_back(&item);
  return out;
}

}  // namespace

std::string ColorItem::Id() const {
  if (!_id.empty()) return _id;
  // Alpha is left out: (1, 0.5, 0) gives "R:1G:0.5B:0" whatever its alpha, so unnamed colours
  // differing only in alpha share an id.
  return "R:" + storage::FormatFloat(_color.r) + "G:" + storage::FormatFloat(_color.g) + "B:" + storage::FormatFloat(_color.b);
}
std::string ColorItem::Icon() const { throw std::logic_error("Not Implemented"); }
std::string TextureItem::Icon() const { throw std::logic_error("Not Implemented"); }

std::vector<IColorItem*> ColorSwatchGroup::Colors() { return Pointers<IColorItem>(_colors); }
std::vector<IColorItem*> PropertyAndColorGroup::colors() { return Pointers<IColorItem>(__colors); }
std::vector<ITextureItem*> PropertyAndTextureGroup::textures() { return Pointers<ITextureItem>(__textures); }

ColorSwatchGroup ColorSwatchGroup::Load(kx::World& world, const std::string& relativePath) {
  ColorSwatchGroup group;
  kx::Json json = ReadFile(world, relativePath);
  Members{json, relativePath}.Each("_colors", [&](const Members& m) {
    ColorItem& item = group._colors.emplace_back();
    m.String("_id", item._id);
    m.String("_name", item._name);
    m.Colour("_color", item._color);
    m.Locks("_lockDetails", item._lockDetails);
  });
  return group;
}

std::vector<PropertyAndColorGroup> ColorPropertyGroup::Groups() const {
  std::vector<PropertyAndColorGroup> out;
  // Copies the colours, so pointers taken from a returned group refer to that copy, not to this
  // object.
  for (const ColorProperty& p : _colorProperties) out.push_back({p.propertyName, p.swatches._colors});
  return out;
}

ColorPropertyGroup ColorPropertyGroup::Load(kx::World& world, const std::string& relativePath) {
  ColorPropertyGroup group;
  kx::Json json = ReadFile(world, relativePath);
  Members{json, relativePath}.Each("_colorProperties", [&](const Members& m) {
    ColorProperty& p = group._colorProperties.emplace_back();
    m.String("propertyName", p.propertyName);
    m.String("colorSwatches", p.colorSwatches);
    // A missing colorSwatches arrives as an empty path: ReadFile logs it and the property stays in
    // the list with no colours.
    p.swatches = ColorSwatchGroup::Load(world, p.colorSwatches);
  });
  return group;
}

PropertyAndTextureGroupScriptable PropertyAndTextureGroupScriptable::Load(kx::World& world, const std::string& relativePath) {
  PropertyAndTextureGroupScriptable asset;
  kx::Json json = ReadFile(world, relativePath);
  Members top{json, relativePath};
  const kx::Json* group = top.Find("_propertyAndTextureGroup");
  // An absent or null group yields an empty asset without a log line.
  if (!group) return asset;
  Members m{*group, relativePath + "._propertyAndTextureGroup"};
  PropertyAndTextureGroup& g = asset._propertyAndTextureGroup;
  m.String("_propertyName", g._propertyName);
  m.Each("__textures", [&](const Members& t) {
    TextureItem& item = g.__textures.emplace_back();
    t.String("_id", item._id);
    t.String("_name", item._name);
    t.String("_texture", item._texture);
    t.Locks("_lockDetails", item._lockDetails);
  });
  return asset;
}
