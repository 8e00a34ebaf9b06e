#pragma once
// A loaded scene: its name, build index and root objects.
#include <memory>
#include <string>
#include <vector>

namespace kx {

class SceneObject;

enum class LoadSceneMode { Single = 0, Additive = 1 };

class Scene {
 public:
  Scene(std::string name, int buildIndex, int handle) : name_(std::move(name)), buildIndex_(buildIndex), handle_(handle) {}
  const std::string& Name() const { return name_; }
  int BuildIndex() const { return buildIndex_; }
  int Handle() const { return handle_; }
  std::vector<SceneObject*> Roots() const;
  bool IsLoaded() const { return loaded_; }

 private:
  friend class World;
  friend class SceneObject;
  std::string name_;
  int buildIndex_;
  int handle_;
  bool loaded_ = true;
  std::vector<std::unique_ptr<SceneObject>> roots_;
};

// Progress of an asynchronous scene load. Progress stays at or below 0.9 until activation
// is allowed; IsDone turns true once the new scene's creation steps have run.
struct SceneLoadOperation {
  std::string sceneName;
  LoadSceneMode mode = LoadSceneMode::Single;
  float progress = 0.0f;
  bool allowSceneActivation = true;
  bool isDone = false;
  bool failed = false;
};

}  // namespace kx
