// libFuzzer target for the content loader: the input is the text of a template file and of a
// scene's object list. Each input loads the template by name (which may nest itself or other
// templates), builds the objects as scene roots, instantiates the template and dumps both.
// Loading must report errors, never crash, recurse without bound or leak.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/content/component_registry.h"
#include "engine/content/content_store.h"
#include "engine/core/log.h"
#include "engine/scene/world.h"

namespace {

enum class Mode { A = 0, B = 1, C = 2 };
KX_ENUM_RANGE(Mode, A, C);

// Every kind of declared field, so that field reading is fuzzed with the tree.
class FuzzPart : public kx::Component {
  KX_COMPONENT(FuzzPart)
 public:
  struct Point {
    float x = 0;
    std::string label;
    void VisitFields(kx::FieldVisitor& v) {
      v("x", x);
      v("label", label);
    }
  };
  bool flag = false;
  int count = 0;
  float speed = 0;
  Mode mode = Mode::A;
  std::string text;
  kx::Vec3 offset{0.0f};
  kx::Quat turn = kx::maths::Identity();
  kx::Ref<kx::SceneObject> target;
  kx::Ref<FuzzPart> partner;
  std::vector<kx::Ref<kx::Component>> links;
  std::vector<Point> points;
  std::vector<std::vector<int>> grid;
  void VisitFields(kx::FieldVisitor& v) override {
    v("flag", flag);
    v("count", count);
    v("speed", speed);
    v("mode", mode);
    v("text", text);
    v("offset", offset);
    v("turn", turn);
    v("target", target);
    v("partner", partner);
    v("links", links);
    v("points", points);
    v("grid", grid);
  }
};
KX_REGISTER_COMPONENT(FuzzPart);

// A content folder for the run, removed when the process ends.
struct ContentFolder {
  ContentFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kalvex-content-fuzz-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    path = pattern;
    std::filesystem::create_directories(path + "/templates");
    std::filesystem::create_directories(path + "/scenes");
  }
  ~ContentFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  void Write(const std::string& relative, const std::string& text) const {
    std::ofstream(path + "/" + relative, std::ios::binary | std::ios::trunc) << text;
  }
  std::string path;
};

const ContentFolder& Folder() {
  static const ContentFolder folder;
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  kx::Log::SetPrintLevel(kx::LogLevel::Silent);
  Folder();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The first line is a second template ("templates/other.json"); the rest is "templates/fuzz.json".
  std::string input(reinterpret_cast<const char*>(data), size);
  std::string other, main = input;
  if (auto newline = input.find('\n'); newline != std::string::npos) {
    other = input.substr(0, newline);
    main = input.substr(newline + 1);
  }
  const ContentFolder& folder = Folder();
  folder.Write("templates/fuzz.json", main);
  folder.Write("templates/other.json", other);

  kx::LogCapture quiet;
  kx::WorldOptions options;
  options.contentDir = folder.path;
  kx::World world(options);
  kx::ContentStore& content = world.Content();

  std::vector<kx::SceneObject*> dumped;
  if (kx::SceneObject* t = content.Template("fuzz")) {
    dumped.push_back(world.Instantiate(*t));
    (void)kx::DumpObject(*t);
  }
  // The same text as a scene's object list (or a one-object list).
  auto doc = kx::Json::parse(main, nullptr, false);
  if (!doc.is_discarded()) {
    const kx::Json objects = doc.is_object() && doc.contains("objects") ? doc["objects"] : kx::Json::array({doc});
    kx::BuildResult built = content.BuildObjects(objects, "fuzz scene", true);
    for (auto& root : built.roots) dumped.push_back(world.Spawn(std::move(root), nullptr, false));
  }
  (void)kx::DumpTree(dumped).dump();
  world.Step(1.0f / 45.0f);
  return 0;
}
