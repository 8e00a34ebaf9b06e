/*
 * Turns JSON content into trees of dormant scene objects, and copies and dumps such trees. Loading
 * has two phases: TreeBuilder creates the objects and components of a batch and queues each
 * component with its JSON, then ReadFields fills the fields, so a reference may point to an object
 * written later. Template names met in either phase lead back into ContentStore::Template, which
 * loads on demand and caches the result. CloneDormant copies fields by writing them to JSON and
 * reading them back through a matching encoder and resolver. Errors are collected as text while
 * the build goes on with what it could make.
 */
#include "engine/content/content_store.h"

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <unordered_map>

#include "engine/content/component_registry.h"
#include "engine/content/content_names.h"
#include "engine/core/files.h"
#include "engine/core/log.h"
#include "engine/scene/world.h"

namespace kx {

namespace {

// Empty parts are dropped, so "/a//b/" gives "a" and "b".
std::vector<std::string> Split(const std::string& path) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream ss(path);
  while (std::getline(ss, part, '/'))
    if (!part.empty()) parts.push_back(part);
  return parts;
}

// An object path as messages show it: long ones keep their start and end.
std::string ShownPath(const std::string& path) {
  // The 5 is the length of "/.../". Paths of up to 245 characters are shown whole, so a shortened
  // path is always shorter than the original.
  constexpr std::size_t kHead = 80, kTail = 160;
  if (path.size() <= kHead + kTail + 5) return path;
  return path.substr(0, kHead) + "/.../" + path.substr(path.size() - kTail);
}

// Finds a component on an object by "Type" or "Type#k"; with no type, the first that fits.
bool PickComponent(SceneObject& object, const Json& spec, RefSlot& slot, std::string& error) {
  if (!spec.contains("component")) {
    // The comma expression stores the message and yields false, so a failed Set both reports and
    // returns in one line.
    if (slot.TargetsObject()) return slot.Set(&object) || (error = "object does not fit", false);
    for (const auto& c : object.Components())
      if (slot.Set(c.get())) return true;
    error = "object '" + ShownPath(object.Path()) + "' has no component of type " + slot.ExpectedType();
    return false;
  }
  // A whole number is a position in the component list, the form CloneEncoder writes. A negative
  // one converts to a huge size_t and fails the range check.
  if (spec["component"].is_number_integer()) {
    size_t index = spec["component"].get<size_t>();
    if (index >= object.Components().size()) {
      error = "component index out of range";
      return false;
    }
    if (!slot.Set(object.Components()[index].get())) {
      error = "component does not fit a reference to " + std::string(slot.ExpectedType());
      return false;
    }
    return true;
  }
  if (!spec["component"].is_string()) {
    error = "'component' must be a type name";
    return false;
  }
  std::string type = spec["component"].get<std::string>();
  int wanted = 0;
  // The number after "#" counts from 0 among components of that type: "AudioSource#1" is the
  // second AudioSource, and a plain "AudioSource" is the first.
  if (auto hash = type.find('#'); hash != std::string::npos) {
    wanted = std::atoi(type.c_str() + hash + 1);
    type = type.substr(0, hash);
  }
  int seen = 0;
  for (const auto& c : object.Components()) {
    if (type != c->TypeName()) continue;
    // seen goes up for each component of the type, taken or not. With wanted at 1, the first match
    // compares 0 and is passed over, and the second compares 1 and is used.
    if (seen++ != wanted) continue;
    if (slot.Set(c.get())) return true;
    error = "component " + type + " does not fit a reference to " + slot.ExpectedType();
    return false;
  }
  error = "object '" + ShownPath(object.Path()) + "' has no component " + spec["component"].get<std::string>();
  return false;
}

// Resolves the references found in content. For a scene batch the first part of a path names a
// root; otherwise paths are relative to the first root, as inside a template. It holds plain
// pointers to the roots, so it must not outlive them.
class ContentResolver final : public RefResolver {
 public:
  ContentResolver(ContentStore& store, std::vector<SceneObject*> roots, bool sceneRoots)
      : store_(store), roots_(std::move(roots)), sceneRoots_(sceneRoots) {
    // Roots may share a name, so each name keeps a list in root order, and Find tries them in
    // turn.
    if (sceneRoots_)
      for (SceneObject* r : roots_) rootsByName_[r->Name()].push_back(r);
  }

  bool Resolve(const Json& spec, RefSlot& slot, std::string& error) override {
    if (!spec.is_object()) {
      error = "a reference is null or {\"object\": path, \"component\": type}";
      return false;
    }
    SceneObject* target = nullptr;
    if (spec.contains("template")) {
      if (!spec["template"].is_string()) {
        error = "'template' must be a name";
        return false;
      }
      std::string name = spec["template"].get<std::string>();
      // This may load another template in the middle of field reading. That load uses a
      // TreeBuilder of its own, so the batch being read is not disturbed.
      SceneObject* t = store_.Template(name);
      if (!t) {
        error = "template '" + name + "' could not be loaded";
        return false;
      }
      target = t;
      // Next to 'template', 'object' is a path inside that template; without it the reference
      // means the template's root.
      if (spec.contains("object")) {
        target = spec["object"].is_string() ? FindIn(*t, spec["object"].get<std::string>()) : nullptr;
        if (!target) {
          error = "path not found in template '" + name + "'";
          return false;
        }
      }
    } else if (spec.contains("object")) {
      if (!spec["object"].is_string()) {
        error = "'object' must be a path";
        return false;
      }
      std::string path = spec["object"].get<std::string>();
      target = Find(path);
      if (!target) {
        error = "unresolved reference to '" + path + "'";
        return false;
      }
    } else {
      error = "a reference needs 'object' or 'template'";
      return false;
    }
    return PickComponent(*target, spec, slot, error);
  }

 private:
  static SceneObject* FindIn(SceneObject& root, const std::string& path) {
    if (path.empty() || path == ".") return &root;
    // A leading "#" marks a path of child positions instead of names, as IndexPath writes it.
    if (path[0] == '#') return ResolveIndexPath(root, path);
    return root.Find(path);
  }
  // Scene paths start with a root's name; roots are looked up by name, not scanned.
  SceneObject* Find(const std::string& path) {
    if (roots_.empty()) return nullptr;
    if (!sceneRoots_) return FindIn(*roots_[0], path);
    auto parts = Split(path);
    if (parts.empty()) return nullptr;
    auto named = rootsByName_.find(parts[0]);
    if (named == rootsByName_.end()) return nullptr;
    for (SceneObject* r : named->second) {
      // A bare root name gives the first root of that name. Longer paths go on to the next
      // namesake when the rest is not found under this one.
      if (parts.size() == 1) return r;
      // For "Level/Door/Knob" the rest is "/Door/Knob", slash included, so the object's own Find
      // is handed a path with a leading slash.
      std::string rest = path.substr(path.find(parts[0]) + parts[0].size());
      if (SceneObject* found = r->Find(rest)) return found;
    }
    return nullptr;
  }

  ContentStore& store_;
  std::vector<SceneObject*> roots_;
  std::unordered_map<std::string, std::vector<SceneObject*>> rootsByName_;
  bool sceneRoots_;
};

// A component whose fields are still to be read. Both pointers are borrowed: the component belongs
// to its object, and spec points into the parsed document, which must stay alive and unchanged
// until ReadFields is done.
struct PendingFields {
  Component* component;
  const Json* spec;
  std::string context;
};

// The keys an object description may have; BuildOne reports others as unknown. A new key has to be
// added here as well as handled there.
const std::set<std::string> kObjectKeys = {"name", "active", "tag", "layer", "position", "rotation", "scale", "components", "children", "template"};

bool ReadVec3(const Json& j, Vec3& out) {
  if (!j.is_array() || j.size() != 3) return false;
  // The numbers are gathered here first, so that a failed read leaves out untouched.
  float v[3];
  for (size_t i = 0; i < 3; ++i) {
    auto f = FiniteFloat(j[i]);
    if (!f) return false;
    v[i] = *f;
  }
  out = Vec3(v[0], v[1], v[2]);
  return true;
}

// Builds object trees without recursion: content may nest deeply, and the stack may not.
class TreeBuilder {
 public:
  TreeBuilder(World& world, ContentStore& store, std::string label) : world_(world), store_(store), label_(std::move(label)) {}

  std::unique_ptr<SceneObject> Build(const Json& spec) {
    // Siblings share their parent's path.
    struct Pending {
      const Json* spec;
      SceneObject* parent;
      std::shared_ptr<const std::string> parentPath;
      int depth;
    };
    std::unique_ptr<SceneObject> root;
    // The root counts as depth 1. Its parent path is an empty string, which BuildOne takes to mean
    // that no slash is needed before the name.
    std::vector<Pending> stack{{&spec, nullptr, std::make_shared<const std::string>(), 1}};
    while (!stack.empty()) {
      Pending next = std::move(stack.back());
      stack.pop_back();
      auto path = std::make_shared<std::string>();
      auto object = BuildOne(*next.spec, *next.parentPath, *path);
      // BuildOne has already reported the problem. The children of a bad description are skipped
      // with it, while its siblings are still on the stack and get built.
      if (!object) continue;
      SceneObject* raw = object.get();
      // Only the root stays in a unique_ptr; a child is released to its parent at once. Parents
      // are always built before their children, so next.parent is already set up.
      if (next.parent) object.release()->SetParent(next.parent, false);
      else root = std::move(object);
      const Json* children = ChildrenOf(*next.spec, *path);
      if (!children || children->empty()) continue;
      // An object at the limit is itself kept and only its children are dropped, so the rest of
      // the tree still loads.
      if (next.depth >= ContentStore::kMaxDepth) {
        errors.push_back(label_ + ": object '" + ShownPath(*path) + "': nested deeper than " + std::to_string(ContentStore::kMaxDepth) +
                         " levels; its children are left out");
        continue;
      }
      std::shared_ptr<const std::string> shared = std::move(path);
      // Reversed, so that children are built (and ordered) as written.
      for (auto it = children->rbegin(); it != children->rend(); ++it) stack.push_back({&*it, raw, shared, next.depth + 1});
    }
    return root;
  }

  // Fills the fields of the queued components, then validates them. It must run after Build has
  // been called for every root of the batch, since references are looked up in the finished trees.
  // Each component keeps one report across both loops, so its messages carry the same context and
  // its field errors come before its validation errors.
  void ReadFields(const std::vector<SceneObject*>& roots, bool sceneRoots) {
    ContentResolver resolver(store_, roots, sceneRoots);
    std::vector<ValidationReport> reports(pending.size());
    for (std::size_t i = 0; i < pending.size(); ++i) {
      auto& p = pending[i];
      reports[i].SetContext(p.context);
      JsonFieldReader reader(*p.spec, &resolver, reports[i]);
      p.component->VisitFields(reader);
      // This has to follow VisitFields, which is what tells the reader which keys are known.
      // 'type' and 'enabled' were already used by AddComponent and are not fields.
      reader.ReportUnknown({"type", "enabled"});
    }
    // Checks run once every field is read, so they may look at other components.
    for (std::size_t i = 0; i < pending.size(); ++i) {
      pending[i].component->Validate(reports[i]);
      for (const auto& e : reports[i].Errors()) errors.push_back(e);
    }
  }

  std::vector<std::string> errors;
  std::vector<PendingFields> pending;

 private:
  // One object with its pose, flags and components; its children are left to Build.
  std::unique_ptr<SceneObject> BuildOne(const Json& spec, const std::string& parentPath, std::string& path) {
    if (!spec.is_object()) {
      errors.push_back(label_ + ": an object description must be a JSON object (under '" + ShownPath(parentPath) + "')");
      return nullptr;
    }
    std::string name;
    bool nameOk = true;
    if (auto it = spec.find("name"); it != spec.end()) {
      if (it->is_string()) name = it->get<std::string>();
      else nameOk = false;
    }
    path = parentPath.empty() ? name : parentPath + "/" + name;
    // The shortened path is computed once, when the lambda is made, so path must have its final
    // value by now.
    auto where = [&, shown = ShownPath(path)](const std::string& what) { return label_ + ": object '" + shown + "': " + what; };
    if (!nameOk) errors.push_back(where("'name' must be a string"));
    for (auto it = spec.begin(); it != spec.end(); ++it)
      if (!kObjectKeys.count(it.key())) errors.push_back(where("unknown key '" + it.key() + "'"));

    std::unique_ptr<SceneObject> object;
    // With 'template' the object starts as a copy of the template's root, and the keys below are
    // applied on top of it. When the template cannot be had, an empty object takes its place, so
    // that the components and children written here are still built and checked.
    if (auto it = spec.find("template"); it != spec.end()) {
      std::string templateName = it->is_string() ? it->get<std::string>() : "";
      SceneObject* original = it->is_string() ? store_.Template(templateName) : nullptr;
      if (!it->is_string()) {
        errors.push_back(where("'template' must be a template name"));
        object = world_.NewDormant(name);
      } else if (!original) {
        errors.push_back(where("template '" + templateName + "' could not be loaded"));
        object = world_.NewDormant(name.empty() ? templateName : name);
      } else {
        std::vector<std::string> cloneErrors;
        object = CloneDormant(world_, *original, &cloneErrors);
        for (auto& e : cloneErrors) errors.push_back(where(e));
        // Without a name of its own, the copy keeps the name of the template's root.
        if (!name.empty()) object->SetName(name);
      }
    } else {
      if (!spec.contains("name")) errors.push_back(where("needs a 'name'"));
      object = world_.NewDormant(name);
    }

    // Pose, tag, layer and active state change only when their key is present, so a template copy
    // keeps its own values for the others. Components are different: those listed here are added
    // to the ones copied from the template.
    Transform& t = object->GetTransform();
    Vec3 v;
    if (spec.contains("position")) {
      if (ReadVec3(spec["position"], v)) t.SetLocalPosition(v);
      else errors.push_back(where("'position' must be three numbers"));
    }
    if (spec.contains("rotation")) {
      if (ReadVec3(spec["rotation"], v)) t.SetLocalRotation(maths::Euler(v));
      else errors.push_back(where("'rotation' must be three angles in degrees"));
    }
    if (spec.contains("scale")) {
      if (ReadVec3(spec["scale"], v)) t.SetLocalScale(v);
      else errors.push_back(where("'scale' must be three numbers"));
    }
    if (spec.contains("tag")) {
      if (spec["tag"].is_string()) object->SetTag(spec["tag"].get<std::string>());
      else errors.push_back(where("'tag' must be a string"));
    }
    if (spec.contains("layer")) {
      const Json& l = spec["layer"];
      // The range is checked as long long before narrowing to int; otherwise 4294967296 could wrap
      // to 0 and pass as a valid layer.
      if (l.is_number_integer() && l.get<long long>() >= 0 && l.get<long long>() < SceneObject::kLayerCount) object->SetLayer(l.get<int>());
      else errors.push_back(where("'layer' must be a whole number from 0 to 31"));
    }
    if (spec.contains("active")) {
      if (spec["active"].is_boolean()) object->SetActiveWhileDormant(spec["active"].get<bool>());
      else errors.push_back(where("'active' must be true or false"));
    }
    if (spec.contains("components")) {
      if (!spec["components"].is_array()) {
        errors.push_back(where("'components' must be a list"));
      } else {
        for (const Json& c : spec["components"]) AddComponent(*object, c, where);
      }
    }
    return object;
  }

  template <class Where>
  void AddComponent(SceneObject& object, const Json& c, const Where& where) {
    if (!c.is_object()) {
      errors.push_back(where("a component must be a JSON object"));
      return;
    }
    auto type = c.find("type");
    if (type == c.end() || !type->is_string()) {
      errors.push_back(where("a component needs a 'type' name"));
      return;
    }
    const std::string typeName = type->get<std::string>();
    auto component = ComponentRegistry::Global().Create(typeName);
    // An unknown type costs only this component; the object and its other components stay.
    if (!component) {
      errors.push_back(where("unknown component type '" + typeName + "'"));
      return;
    }
    if (auto enabled = c.find("enabled"); enabled != c.end()) {
      if (enabled->is_boolean()) component->SetEnabled(enabled->get<bool>());
      else errors.push_back(where("component '" + typeName + "', 'enabled' must be true or false"));
    }
    Component* added = object.AddComponent(std::move(component));
    pending.push_back({added, &c, where("component '" + typeName + "', ")});
  }

  const Json* ChildrenOf(const Json& spec, const std::string& path) {
    auto it = spec.find("children");
    if (it == spec.end()) return nullptr;
    if (!it->is_array()) {
      errors.push_back(label_ + ": object '" + ShownPath(path) + "': 'children' must be a list");
      return nullptr;
    }
    return &*it;
  }

  World& world_;
  ContentStore& store_;
  std::string label_;
};

}  // namespace

ContentStore::ContentStore(World& world, std::string root) : world_(world), root_(std::move(root)) {}
ContentStore::~ContentStore() = default;

std::string ContentStore::PathOf(const std::string& relative) const { return files::Join(root_, relative); }

std::optional<Json> ContentStore::ReadJson(const std::string& relative, std::string* error) const {
  auto fail = [&](const std::string& message) -> std::optional<Json> {
    if (error) *error = message;
    return std::nullopt;
  };
  if (!IsSafeContentName(relative)) return fail("content file name '" + relative + "' is not allowed");
  std::string path = PathOf(relative);
  // The size is checked before reading, so an oversized file is not pulled into memory. A failure
  // to get the size is not reported here, because ReadText then tries the file itself. The check
  // on the text that was read covers that case and a file that grew in between.
  std::error_code ec;
  auto size = std::filesystem::file_size(path, ec);
  if (!ec && size > kMaxFileBytes)
    return fail(path + ": " + std::to_string(size) + " bytes is over the content file limit of " + std::to_string(kMaxFileBytes) + " bytes");
  auto text = files::ReadText(path);
  if (!text) return fail(path + ": cannot be read");
  if (text->size() > kMaxFileBytes) return fail(path + ": over the content file limit of " + std::to_string(kMaxFileBytes) + " bytes");
  try {
    // parse throws on malformed input; the exception is turned into an error message here, so
    // callers only need to test the optional.
    return Json::parse(*text);
  } catch (const Json::exception& e) {
    return fail(path + ": not valid JSON: " + e.what());
  }
}

// Returns the shared original of a template, loading it on first use; callers that want an
// instance copy it with CloneDormant. Only successes are cached, so a template that failed is
// tried again at the next call. The world takes over the tree through AdoptTemplate, and
// templates_ keeps a plain pointer to it.
SceneObject* ContentStore::Template(const std::string& name) {
  if (auto it = templates_.find(name); it != templates_.end()) return it->second;
  // This reference is used again after BuildRoots, where nested loads may add entries for other
  // names, so the container must keep references valid when it grows.
  auto& errors = templateErrors_[name];
  if (!IsSafeContentName(name)) {
    errors = {"template name '" + name + "' is not allowed"};
    Log::Error(errors.front());
    return nullptr;
  }
  // If A contains B and B contains A, the inner request for A ends here with null. B then reports
  // that A could not be loaded and gets an empty object in its place.
  if (std::find(loading_.begin(), loading_.end(), name) != loading_.end()) {
    Log::Error("Template '" + name + "' includes itself");
    return nullptr;
  }
  std::string relative = "templates/" + name + ".json";
  std::string error;
  auto doc = ReadJson(relative, &error);
  errors.clear();
  if (!doc) {
    errors.push_back(error);
    Log::Error(error);
    return nullptr;
  }
  // The name stays on the list while objects are built and fields are read, so a field that refers
  // to this same template by name is refused as well as a child that includes it.
  loading_.push_back(name);
  BuildResult built = BuildRoots({&*doc}, PathOf(relative), false);
  loading_.pop_back();
  errors = built.errors;
  for (const auto& e : errors) Log::Error(e);
  // Errors alone do not reject a template: as long as a root was built it is adopted and cached,
  // and its messages stay available through TemplateErrors.
  if (built.roots.empty()) return nullptr;
  SceneObject* root = world_.AdoptTemplate(std::move(built.roots[0]));
  templates_[name] = root;
  return root;
}

const std::vector<std::string>& ContentStore::TemplateErrors(const std::string& name) const {
  // A static empty list lets the function return a reference even for names that have no entry.
  static const std::vector<std::string> none;
  auto it = templateErrors_.find(name);
  return it == templateErrors_.end() ? none : it->second;
}

std::vector<std::string> ContentStore::SceneBuildOrder(std::vector<std::string>* errors) const {
  std::vector<std::string> order;
  auto report = [&](const std::string& message) {
    if (errors) errors->push_back(message);
    else Log::Error(message);
  };
  if (!files::Exists(PathOf(kSceneListFile))) return order;  // a content folder without scenes
  std::string error;
  auto doc = ReadJson(kSceneListFile, &error);
  if (!doc) {
    report(error);
    return order;
  }
  const std::string where = PathOf(kSceneListFile);
  // find is called only on an object; any other document gets end() and is refused by the test
  // below.
  auto scenes = doc->is_object() ? doc->find("scenes") : doc->end();
  if (!doc->is_object() || scenes == doc->end() || !scenes->is_array()) {
    report(where + ": field 'scenes' must be a list of scene names");
    return order;
  }
  for (std::size_t i = 0; i < scenes->size(); ++i) {
    const Json& s = (*scenes)[i];
    const std::string field = where + ": field 'scenes[" + std::to_string(i) + "]': ";
    // A bad entry is reported and left out, so positions can shift: if the second of three names
    // is refused, the third becomes the second in the result.
    if (!s.is_string()) report(field + "expected a scene name");
    else if (!IsSafeContentName(s.get<std::string>())) report(field + "scene name '" + s.get<std::string>() + "' is not allowed");
    else order.push_back(s.get<std::string>());
  }
  return order;
}

BuildResult ContentStore::BuildObjects(const Json& objects, const std::string& label, bool sceneRoots) {
  if (!objects.is_array()) {
    BuildResult result;
    result.errors.push_back(label + ": 'objects' must be a list");
    return result;
  }
  // These are pointers into objects, so the caller must keep that JSON alive until BuildRoots
  // returns.
  std::vector<const Json*> specs;
  specs.reserve(objects.size());
  for (const Json& spec : objects) specs.push_back(&spec);
  return BuildRoots(specs, label, sceneRoots);
}

// Builds the whole batch with one TreeBuilder, so that references can cross from one root to
// another. A description that gives no object adds nothing to roots, so positions there may differ
// from those in specs.
BuildResult ContentStore::BuildRoots(const std::vector<const Json*>& specs, const std::string& label, bool sceneRoots) {
  BuildResult result;
  TreeBuilder builder(world_, *this, label);
  for (const Json* spec : specs)
    if (auto root = builder.Build(*spec)) result.roots.push_back(std::move(root));
  std::vector<SceneObject*> roots;
  for (auto& r : result.roots) roots.push_back(r.get());
  // This comes after all the roots exist and before the errors are moved out, since reading adds
  // more of them.
  builder.ReadFields(roots, sceneRoots);
  result.errors = std::move(builder.errors);
  return result;
}

// ---- Paths ----

std::string IndexPath(const SceneObject& root, const SceneObject& object) {
  // Positions are gathered from the object upwards and written in reverse. The first child of the
  // root's second child gives "#1/0", and the root itself gives "#". The object should lie under
  // root, because otherwise the walk runs on to the top of its own tree.
  std::vector<int> indices;
  for (const SceneObject* o = &object; o && o != &root; o = o->Parent()) indices.push_back(o->SiblingIndex());
  std::string path = "#";
  for (auto it = indices.rbegin(); it != indices.rend(); ++it) {
    if (path.size() > 1) path += "/";
    path += std::to_string(*it);
  }
  return path;
}

// Expects a path that starts with "#", which is cut off without a check. "#" alone has no parts
// and gives the root; a position with no child gives null.
SceneObject* ResolveIndexPath(SceneObject& root, const std::string& path) {
  SceneObject* current = &root;
  for (const auto& part : Split(path.substr(1))) {
    size_t index = static_cast<size_t>(std::atoi(part.c_str()));
    current = current->Child(index);
    if (!current) return nullptr;
  }
  return current;
}

// ---- Cloning ----

namespace {

// Writes references for a copy. A target inside the original tree becomes an index path, which can
// be followed from the new root. Anything else is put in externals and written as its position
// there, because a pointer cannot be stored in JSON.
class CloneEncoder final : public RefEncoder {
 public:
  CloneEncoder(const SceneObject& root, std::vector<Object*>& externals) : root_(root), externals_(externals) {}
  Json Encode(Object* target) override {
    if (auto* object = dynamic_cast<SceneObject*>(target)) {
      if (object->IsChildOf(&root_)) return {{"object", IndexPath(root_, *object)}};
    } else if (auto* component = dynamic_cast<Component*>(target)) {
      SceneObject& owner = component->Owner();
      if (owner.IsChildOf(&root_)) {
        const auto& list = owner.Components();
        // The list position tells apart several components of one type on the same object, which a
        // type name alone would not.
        for (size_t i = 0; i < list.size(); ++i)
          if (list[i].get() == component) return {{"object", IndexPath(root_, owner)}, {"component", i}};
      }
    }
    externals_.push_back(target);
    return {{"external", externals_.size() - 1}};
  }

 private:
  const SceneObject& root_;
  std::vector<Object*>& externals_;
};

// Reads back what CloneEncoder wrote, starting from the copy's root. References within the
// original therefore end up inside the copy, while external ones still point to the very same
// object as before.
class CloneResolver final : public RefResolver {
 public:
  CloneResolver(SceneObject& root, const std::vector<Object*>& externals) : root_(root), externals_(externals) {}
  bool Resolve(const Json& spec, RefSlot& slot, std::string& error) override {
    if (spec.contains("external")) {
      size_t index = spec["external"].get<size_t>();
      return index < externals_.size() && slot.Set(externals_[index]);
    }
    SceneObject* object = ResolveIndexPath(root_, spec["object"].get<std::string>());
    if (!object) {
      error = "copy lost a reference";
      return false;
    }
    return PickComponent(*object, spec, slot, error);
  }

 private:
  SceneObject& root_;
  const std::vector<Object*>& externals_;
};

// Copies the object tree and makes components with default fields, recording each source with its
// copy in pairs. The fields wait for CloneDormant, since a reference may lead to a part of the
// tree that is not copied yet.
void CloneStructure(World& world, const SceneObject& src, SceneObject& dst, std::vector<std::pair<Component*, Component*>>& pairs,
                    std::vector<std::string>* errors) {
  dst.GetTransform().SetLocalPosition(src.GetTransform().LocalPosition());
  dst.GetTransform().SetLocalRotation(src.GetTransform().LocalRotation());
  dst.GetTransform().SetLocalScale(src.GetTransform().LocalScale());
  dst.SetActiveWhileDormant(src.ActiveSelf());
  dst.SetTag(src.Tag());
  dst.SetLayer(src.Layer());
  for (const auto& c : src.Components()) {
    if (c->IsDestroyed()) continue;
    auto copy = ComponentRegistry::Global().Create(c->TypeName());
    if (!copy) {
      if (errors) errors->push_back(std::string("component type '") + c->TypeName() + "' cannot be copied (not registered)");
      continue;
    }
    copy->SetEnabled(c->Enabled());
    Component* added = dst.AddComponent(std::move(copy));
    pairs.emplace_back(c.get(), added);
  }
  // Children are copied in order and without gaps, because the index paths taken from the source
  // must lead to the matching child in the copy.
  for (size_t i = 0; i < src.ChildCount(); ++i) {
    const SceneObject* child = src.Child(i);
    auto copy = world.NewDormant(child->Name());
    SceneObject* raw = copy.release();
    raw->SetParent(&dst, false);
    CloneStructure(world, *child, *raw, pairs, errors);
  }
}

}  // namespace

std::unique_ptr<SceneObject> CloneDormant(World& world, const SceneObject& original, std::vector<std::string>* errors) {
  auto root = world.NewDormant(original.Name());
  std::vector<std::pair<Component*, Component*>> pairs;
  CloneStructure(world, original, *root, pairs, errors);
  // Declared before the encoder and the resolver, which both keep a reference to it: the positions
  // one hands out are looked up by the other.
  std::vector<Object*> externals;
  CloneEncoder encoder(original, externals);
  CloneResolver resolver(*root, externals);
  // Only what VisitFields lists is carried over; other members keep the state of a new component.
  // A copied AudioSource, for instance, takes its clip and volume but starts with main_ at 0 and
  // no one-shot voices. Validate is not run on the copies here.
  for (auto& [src, dst] : pairs) {
    Json fields = Json::object();
    JsonFieldWriter writer(fields, &encoder);
    src->VisitFields(writer);
    ValidationReport report;
    JsonFieldReader reader(fields, &resolver, report);
    dst->VisitFields(reader);
    if (errors)
      for (const auto& e : report.Errors()) errors->push_back(e);
  }
  return root;
}

// ---- Dumps ----

namespace {

// Writes references by scene path and type name, unlike the positions used for cloning. Two
// components of the same type on one object therefore come out alike in a dump.
class NameEncoder final : public RefEncoder {
 public:
  Json Encode(Object* target) override {
    if (auto* object = dynamic_cast<SceneObject*>(target)) return {{"object", object->Path()}};
    if (auto* component = dynamic_cast<Component*>(target))
      return {{"object", component->Owner().Path()}, {"component", component->TypeName()}};
    return nullptr;
  }
};

}  // namespace

Json DumpObject(const SceneObject& object) {
  NameEncoder encoder;
  // Without recursion, so any tree the loader accepts (and deeper ones) can be dumped.
  Json out = Json::object();
  // Each entry pairs an object with the JSON slot it fills, so a parent's slot must stay where it
  // is until its children are done.
  std::vector<std::pair<const SceneObject*, Json*>> stack{{&object, &out}};
  while (!stack.empty()) {
    auto [current, target] = stack.back();
    stack.pop_back();
    Json& o = *target;
    o["name"] = current->Name();
    o["active"] = current->ActiveSelf();
    // An empty tag and layer 0 are left out, so a missing key in a dump stands for those values.
    if (!current->Tag().empty()) o["tag"] = current->Tag();
    if (current->Layer() != 0) o["layer"] = current->Layer();
    const Transform& t = current->GetTransform();
    o["position"] = {t.LocalPosition().x, t.LocalPosition().y, t.LocalPosition().z};
    Vec3 e = t.LocalEulerAngles();
    o["rotation"] = {e.x, e.y, e.z};
    o["scale"] = {t.LocalScale().x, t.LocalScale().y, t.LocalScale().z};
    Json components = Json::array();
    for (const auto& c : current->Components()) {
      if (c->IsDestroyed()) continue;
      Json fields = Json::object();
      JsonFieldWriter writer(fields, &encoder);
      c->VisitFields(writer);
      // These keys are written after the fields, so they would replace a component field that had
      // the same name.
      fields["type"] = c->TypeName();
      fields["enabled"] = c->Enabled();
      Json state = Json::object();
      c->DumpState(state);
      if (!state.empty()) fields["state"] = std::move(state);
      components.push_back(std::move(fields));
    }
    o["components"] = std::move(components);
    // The children list gets its final size before pointers into it are kept.
    Json& children = o["children"] = Json::array();
    // Adding to the array later could move its elements and leave the pointers on the stack
    // dangling.
    for (size_t i = 0; i < current->ChildCount(); ++i) children.push_back(Json::object());
    // Pushed last to first so that the first child is taken next; the order in the output is
    // already fixed by the slots. Testing i before lowering it lets the unsigned counter stop at
    // 0.
    for (size_t i = current->ChildCount(); i-- > 0;) stack.push_back({current->Child(i), &children[i]});
  }
  return out;
}

Json DumpTree(const std::vector<SceneObject*>& roots) {
  Json objects = Json::array();
  for (SceneObject* r : roots) objects.push_back(DumpObject(*r));
  // The double braces give a JSON object with the single key "objects", not a nested array.
  return {{"objects", objects}};
}

}  // namespace kx
