// Fuzzes the data-file loader and the preference-file loader. The first byte picks the target:
// even bytes feed the rest as a data file (plus a file list), odd bytes as the preference file.
// After loading, one write and a reload must keep every record that was loaded.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/core/log.h"
#include "engine/prefs/preference_store.h"
#include "storage/key_value_store.h"

namespace {

// A scratch folder for the whole run, removed when the fuzzer exits.
class ScratchFolder {
 public:
  ScratchFolder() {
    kx::Log::SetPrintLevel(kx::LogLevel::Silent);
    std::string tmpl = (std::filesystem::temp_directory_path() / "kalvex-fuzz-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) std::abort();
    path_ = tmpl;
  }
  ~ScratchFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

const std::string& Folder() {
  static const ScratchFolder folder;
  return folder.Path();
}

void WriteRaw(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

void Check(bool ok) {
  if (!ok) std::abort();
}

// The line reader agrees with a plain JSON parse of the same line.
void CheckLine(const std::string& line) {
  auto record = storage::kvformat::DecodeLine(line);
  auto json = nlohmann::json::parse(line, nullptr, false);
  bool plain = !json.is_discarded() && json.is_object();
  std::string key, value;
  for (auto [name, target] : {std::pair{"key", &key}, std::pair{"value", &value}}) {
    if (!plain) break;
    auto it = json.find(name);
    if (it == json.end() || it->is_null()) continue;
    if (!it->is_string()) plain = false;
    else *target = it->get<std::string>();
  }
  Check(plain == record.has_value());
  if (record) Check(record->key == key && record->value == value);
  if (record) Check(storage::kvformat::DecodeLine(storage::kvformat::EncodeLine(key, value)).has_value());
}

void ClearFolder() {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(Folder(), ec)) std::filesystem::remove_all(entry.path(), ec);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string& folder = Folder();
  ClearFolder();
  const std::string body(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::string prefsPath = folder + "/prefs.json";

  if (data[0] % 2 == 0) {
    // Data file; a file list made from the tail after the last NUL, when there is one.
    auto cut = body.rfind('\0');
    WriteRaw(folder + "/data_0_file.json", cut == std::string::npos ? body : body.substr(0, cut));
    kx::PreferenceStore prefs(prefsPath);
    if (cut != std::string::npos) prefs.SetString("file_path", body.substr(cut + 1));
    storage::KeyValueStore store(folder, prefs, 4);
    std::vector<std::pair<std::string, std::string>> loaded;
    // What was indexed, read back through the store.
    auto text = std::string();
    {
      std::ifstream in(folder + "/data_0_file.json", std::ios::binary);
      text.assign(std::istreambuf_iterator<char>(in), {});
    }
    for (const auto& line : storage::kvformat::SplitLines(text)) CheckLine(line);
    for (const auto& line : storage::kvformat::SplitLines(text))
      if (auto r = storage::kvformat::DecodeLine(line); r && store.Find(r->key)) loaded.emplace_back(r->key, *store.Find(r->key));
    Check(store.Set("fuzz-new-key", "1"));
    kx::PreferenceStore reopened(prefsPath);
    storage::KeyValueStore again(folder, reopened, 4);
    for (const auto& [k, v] : loaded) Check(again.Find(k) && *again.Find(k) == v);
    Check(again.Find("fuzz-new-key") && *again.Find("fuzz-new-key") == "1");
  } else {
    WriteRaw(prefsPath, body);
    kx::PreferenceStore prefs(prefsPath);
    storage::KeyValueStore store(folder, prefs, 4);
    Check(store.Set("k", "v"));
    prefs.SetInt("n", 1);
    Check(prefs.Save());
    kx::PreferenceStore reopened(prefsPath);
    Check(reopened.GetInt("n", 0) == 1);
  }
  return 0;
}
