// Loads every file under content/ and reports every authoring error found, each naming its
// file (and the object and field where there is one).
//   kalvex_validate [--content-dir DIR]
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "builder/catalogue_checks.h"
#include "engine/animation/animation_clip.h"
#include "engine/audio/wav_file.h"
#include "engine/content/content_names.h"
#include "engine/content/content_store.h"
#include "engine/core/log.h"
#include "engine/render/material.h"
#include "engine/render/resources.h"
#include "engine/scene/world.h"
#include "range/range_data.h"
#include "storage/guns_scriptable.h"

namespace fs = std::filesystem;

namespace {

// Collects every problem as a line of text instead of stopping at the first, so one run shows all
// that has to be mended. Run() does the work once; Files() and Errors() are read afterwards.
// Content is loaded through the world's own store, so a file is judged by the same code that loads
// it for the game.
class Validator {
 public:
  Validator(kx::World& world, std::string root) : world_(world), root_(std::move(root)) {}

  void Run() {
    std::vector<fs::path> paths;
    std::error_code ec;
    // The error_code forms keep the walk from throwing. A listing error ends the loop and is
    // reported after it, while the files found so far are still checked.
    for (auto it = fs::recursive_directory_iterator(root_, ec); !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
      // Comes before the regular-file test because folder names can clash by case as well.
      CheckCase(it->path());
      if (it->is_regular_file()) paths.push_back(it->path());
    }
    if (ec) errors_.push_back(root_ + ": cannot be listed: " + ec.message());
    // Directory order is unspecified; sorting gives the same report order on every machine.
    std::sort(paths.begin(), paths.end());
    for (const auto& path : paths) CheckFile(path);
    // CheckFile sees only files that exist, so the absence of this one needs its own test.
    if (!fs::exists(world_.Content().PathOf(kx::ContentStore::kSceneListFile)))
      errors_.push_back(world_.Content().PathOf(kx::ContentStore::kSceneListFile) + ": missing (the scene list)");
  }

  int Files() const { return files_; }
  const std::vector<std::string>& Errors() const { return errors_; }

 private:
  // Two names that differ only by case overwrite each other on case-insensitive file systems.
  void CheckCase(const fs::path& path) {
    std::string relative = fs::relative(path, root_).generic_string();
    std::string folded = relative;
    // The unsigned char parameter matters: tolower is undefined for negative values, which a plain
    // char above 127 may have.
    std::transform(folded.begin(), folded.end(), folded.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // emplace keeps the first spelling: if "clips/Fire.json" is stored, "clips/fire.json" folds to
    // the same key, is not added, and the message names the stored one.
    auto [it, added] = folded_.emplace(folded, relative);
    if (!added) errors_.push_back(path.string() + ": differs only by case from " + (fs::path(root_) / it->second).string());
  }

  void CheckFile(const fs::path& path) {
    // Counts files refused further down as well, so the total is the number of files found.
    ++files_;
    const std::string relative = fs::relative(path, root_).generic_string();
    const std::string file = path.string();
    const std::string ext = path.extension().string();
    if (!kx::IsSafeContentName(relative)) {
      errors_.push_back(file + ": file name '" + relative + "' is not allowed for content");
      return;
    }
    if (ext == ".wav") return CheckSound(file, relative);
    // For other file types only the name is checked.
    if (ext != ".json") return;
    std::string error;
    auto doc = world_.Content().ReadJson(relative, &error);
    if (!doc) {
      errors_.push_back(error);
      return;
    }
    const std::string stem = relative.substr(0, relative.size() - ext.size());
    // The folder or exact path picks the check. JSON that fits no branch only has to parse; the
    // files the range catalogue names are reached through CheckRange.
    if (StartsWith(relative, "templates/")) {
      // Names drop folder and extension: "templates/Door.json" has the stem "templates/Door", and
      // cutting the 10 characters of "templates/" leaves "Door". The 10 for "materials/" and the 6
      // for "clips/" below work the same way and must follow any change of those prefixes.
      const std::string name = stem.substr(10);
      // Called for its effect: the template has to be loaded before its errors can be asked for.
      world_.Content().Template(name);
      for (const auto& e : world_.Content().TemplateErrors(name)) errors_.push_back(e);
    } else if (relative == kx::ContentStore::kSceneListFile) {
      CheckSceneList();
    } else if (StartsWith(relative, "scenes/")) {
      CheckScene(*doc, file);
    } else if (relative == GunsScriptable::kDefaultPath) {
      CheckCatalogue(*doc, file);
    } else if (stem == range::LevelManagerScriptable::kDefaultPath) {
      CheckRange(stem);
    } else if (StartsWith(relative, "materials/")) {
      kx::Material material(stem.substr(10));
      std::vector<std::string> errors;
      material.ReadJson(*doc, &world_.System<kx::Resources>(), errors);
      for (const auto& e : errors) errors_.push_back(file + ": " + e);
    } else if (StartsWith(relative, "clips/")) {
      if (!kx::AnimationClip::FromJson(*doc, stem.substr(6), &error)) errors_.push_back(file + ": " + error);
    }
  }

  void CheckSound(const std::string& file, const std::string& relative) {
    std::string error;
    std::error_code ec;
    // On failure file_size returns the largest possible number and sets ec. Without the !ec test,
    // an unreadable file would be reported as too large.
    if (fs::file_size(file, ec) > kx::ContentStore::kMaxFileBytes && !ec)
      errors_.push_back(file + ": over the content file limit of " + std::to_string(kx::ContentStore::kMaxFileBytes) + " bytes");
    else if (!StartsWith(relative, "sounds/")) errors_.push_back(file + ": sounds belong in sounds/");
    else if (!kx::ReadWavHeader(file, &error)) errors_.push_back(file + ": damaged sound file: " + error);
  }

  // Listed scenes may be built by code, so only the list itself is checked.
  void CheckSceneList() { world_.Content().SceneBuildOrder(&errors_); }

  // Actually builds the scene's objects, so that errors in components and fields show up and not
  // only those in the outer layout. Without an object list there is nothing to build, and the
  // check ends there.
  void CheckScene(const kx::Json& doc, const std::string& file) {
    if (!doc.is_object() || !doc.contains("objects")) {
      errors_.push_back(file + ": a scene needs an 'objects' list");
      return;
    }
    for (auto it = doc.begin(); it != doc.end(); ++it)
      if (it.key() != "objects") errors_.push_back(file + ": unknown field '" + it.key() + "'");
    auto built = world_.Content().BuildObjects(doc["objects"], file, true);
    for (const auto& e : built.errors) errors_.push_back(e);
    for (auto& r : built.roots) world_.AdoptTemplate(std::move(r));
  }

  // The catalogue logs its own problems; those that name the file are reported (template
  // errors are reported with their own files).
  void CheckCatalogue(const kx::Json& doc, const std::string& file) {
    kx::LogCapture log;
    // The returned catalogue is not used; loading it is what fills the log read below.
    GunsScriptable::FromJson(doc, &world_, file);
    // Warnings count as errors here, but only when the message begins with this file's path.
    // Anything else logged during the load is dropped.
    for (const auto& entry : log.Entries())
      if (entry.level >= kx::LogLevel::Warning && StartsWith(entry.message, file)) errors_.push_back(entry.message);
    // Item ids that two catalogue guns share would share unlock flags.
    std::vector<std::pair<std::string, const kx::SceneObject*>> guns;
    // The guard is needed because value() works only on JSON objects. Entries without a text
    // GunTemplate are skipped, as they have no template to compare.
    if (doc.is_object())
      for (const auto& g : doc.value("gunDetailsList", kx::Json::array()))
        if (g.is_object() && g.value("GunTemplate", kx::Json()).is_string())
          guns.emplace_back(g.value("_id", std::string("0")), world_.Content().Template(g["GunTemplate"].get<std::string>()));
    // Shared ids are printed straight away as warnings, ahead of the error list, and do not change
    // the exit code.
    for (const auto& w : ItemIdCollisions(guns)) std::printf("warning: %s\n", w.c_str());
  }

  // The range catalogue with the group, level, weapon and layout files it names. Messages start
  // with the file they are about, under the content folder.
  void CheckRange(const std::string& catalogue) {
    kx::ContentStore& content = world_.Content();
    // The range loader asks for names without an extension, so it is added here.
    auto read = [&content](const std::string& name, std::string* error) { return content.ReadJson(name + ".json", error); };
    std::vector<std::string> problems;
    range::LevelManagerScriptable data = range::LoadRangeCatalogue(read, &problems, catalogue);
    // Loading reports what cannot be read; this second pass judges the loaded data as a whole.
    // Both feed one list.
    for (const auto& p : range::ValidateRange(data)) problems.push_back(p);
    // Each message begins with a path relative to the content folder, so joining it to the root
    // like a path gives the full file name followed by the message.
    for (const auto& p : problems) errors_.push_back((fs::path(root_) / p).string());
  }

  // rfind with position 0 can match only at the very start, so the text is not searched any
  // further.
  static bool StartsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

  kx::World& world_;
  std::string root_;
  // Lower-case path to the spelling first met, for CheckCase.
  std::map<std::string, std::string> folded_;
  std::vector<std::string> errors_;
  int files_ = 0;
};

}  // namespace

// Exit codes: 0 without errors, 1 when errors were found, 2 when the arguments are wrong or the
// content folder does not exist.
int main(int argc, char** argv) {
  std::string root = KALVEX_CONTENT_DIR;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // A "--content-dir" with no value after it falls through to the usage message; if it is given
    // twice, the last one counts.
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
  // Set before the world is created, so that nothing logged during its setup gets mixed into the
  // report.
  kx::Log::SetPrintLevel(kx::LogLevel::Silent);
  kx::LogCapture quiet;  // loading logs each error; the report below lists them once
  kx::WorldOptions options;
  options.contentDir = root;
  kx::World world(options);
  // The validator keeps a reference to the world, so the world has to be declared first and
  // outlive it.
  Validator validator(world, root);
  validator.Run();
  for (const auto& e : validator.Errors()) std::printf("%s\n", e.c_str());
  std::printf("%d files checked, %zu errors\n", validator.Files(), validator.Errors().size());
  return validator.Errors().empty() ? 0 : 1;
}
