// Loads every file under content/ and reports every authoring error found.
//   kalvex_validate [--content-dir DIR]
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "builder/catalogue_checks.h"
#include "engine/content/content_store.h"
#include "engine/core/log.h"
#include "engine/scene/world.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  std::string root = KALVEX_CONTENT_DIR;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--content-dir" && i + 1 < argc) root = argv[++i];
    else {
      std::fprintf(stderr, "usage: kalvex_validate [--content-dir DIR]\n");
      return 2;
    }
  }
  if (!fs::is_directory(root)) {
    std::fprintf(stderr, "kalvex_validate: no content folder at %s\n", root.c_str());
    return 2;
  }
  kx::Log::SetPrintLevel(kx::LogLevel::Silent);
  kx::LogCapture quiet;  // loading logs each error; the report below lists them once
  kx::WorldOptions options;
  options.contentDir = root;
  kx::World world(options);
  std::vector<std::string> errors;
  int files = 0;

  std::vector<fs::path> paths;
  for (const auto& entry : fs::recursive_directory_iterator(root))
    if (entry.is_regular_file() && entry.path().extension() == ".json") paths.push_back(entry.path());
  std::sort(paths.begin(), paths.end());

  for (const auto& path : paths) {
    ++files;
    std::string relative = fs::relative(path, root).generic_string();
    std::string error;
    auto doc = world.Content().ReadJson(relative, &error);
    if (!doc) {
      errors.push_back(error);
      continue;
    }
    if (relative.rfind("templates/", 0) == 0) {
      std::string name = relative.substr(10, relative.size() - 10 - 5);
      world.Content().Template(name);
      for (const auto& e : world.Content().TemplateErrors(name)) errors.push_back(e);
    } else if (relative.rfind("scenes/", 0) == 0 && relative != "scenes/build.json") {
      if (!doc->is_object() || !doc->contains("objects")) {
        errors.push_back(path.string() + ": a scene needs an 'objects' list");
        continue;
      }
      auto built = world.Content().BuildObjects((*doc)["objects"], path.string(), true);
      for (const auto& e : built.errors) errors.push_back(e);
      for (auto& r : built.roots) world.AdoptTemplate(std::move(r));
    }
  }
  // Item ids that two catalogue guns share would share unlock flags.
  if (auto catalogue = world.Content().ReadJson("catalogue/guns.json"); catalogue && catalogue->is_object()) {
    std::vector<std::pair<std::string, const kx::SceneObject*>> guns;
    for (const auto& g : catalogue->value("gunDetailsList", kx::Json::array()))
      if (g.is_object() && g.value("GunTemplate", kx::Json()).is_string())
        guns.emplace_back(g.value("_id", std::string("0")), world.Content().Template(g["GunTemplate"].get<std::string>()));
    for (const auto& w : ItemIdCollisions(guns)) std::printf("warning: %s\n", w.c_str());
  }
  for (const auto& e : errors) std::printf("%s\n", e.c_str());
  std::printf("%d files checked, %zu errors\n", files, errors.size());
  return errors.empty() ? 0 : 1;
}
