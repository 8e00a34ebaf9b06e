#pragma once
// Authored content under content/: templates (dormant object trees, loaded once by name),
// scene descriptions and plain data files.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/content/json_fields.h"

namespace kx {

class World;
class SceneObject;

struct BuildResult {
  std::vector<std::unique_ptr<SceneObject>> roots;
  std::vector<std::string> errors;
};

class ContentStore {
 public:
  // Object trees nest at most this deep; deeper children are left out with an error.
  static constexpr int kMaxDepth = 256;
  // Content files larger than this are refused unread.
  static constexpr std::uintmax_t kMaxFileBytes = 8u << 20;
  // The scene names in build order: {"scenes": ["Splash", ...]}.
  static constexpr const char* kSceneListFile = "scenes/scene_list.json";

  ContentStore(World& world, std::string root);
  ~ContentStore();

  const std::string& Root() const { return root_; }
  std::string PathOf(const std::string& relative) const;

  // A JSON file under content/; empty with a message on failure (a name IsSafeContentName
  // refuses, a missing, damaged or oversized file).
  std::optional<Json> ReadJson(const std::string& relative, std::string* error = nullptr) const;

  // The template "templates/<name>.json", loaded once; null (and logged) when it fails or its
  // name is not a safe content name.
  SceneObject* Template(const std::string& name);
  // Errors of the last load of that template.
  const std::vector<std::string>& TemplateErrors(const std::string& name) const;

  // Scene names in build order, from the scene list file (none when there is no such file);
  // entries that are not safe names are left out, and every problem goes to *errors when
  // given, else to the log.
  std::vector<std::string> SceneBuildOrder(std::vector<std::string>* errors = nullptr) const;

  // Builds dormant trees from object descriptions. A scene holds several roots whose names
  // start reference paths; a template has one root whose paths are relative to it.
  BuildResult BuildObjects(const Json& objects, const std::string& label, bool sceneRoots);

 private:
  BuildResult BuildRoots(const std::vector<const Json*>& specs, const std::string& label, bool sceneRoots);

  World& world_;
  std::string root_;
  std::map<std::string, SceneObject*> templates_;
  std::map<std::string, std::vector<std::string>> templateErrors_;
  std::vector<std::string> loading_;  // guards against templates that include themselves
};

// Copies a tree into a new dormant tree: names, flags, poses, components and declared fields;
// references into the original point into the copy, others stay as they were.
std::unique_ptr<SceneObject> CloneDormant(World& world, const SceneObject& original, std::vector<std::string>* errors);

// Writes the tree with every component's declared fields, for state dumps.
Json DumpTree(const std::vector<SceneObject*>& roots);
Json DumpObject(const SceneObject& object);

// Paths used inside content: names from a root ("Gun/Bolt"), or child indices ("#0/2").
std::string IndexPath(const SceneObject& root, const SceneObject& object);
SceneObject* ResolveIndexPath(SceneObject& root, const std::string& path);

}  // namespace kx
