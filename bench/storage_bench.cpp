// The durable store: one write into a store of 10,000 records, loading 100,000 records, and the
// atomic replacement of a one-line file (the floor of any durable write on this disk).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>

#include "engine/core/files.h"
#include "engine/core/log.h"
#include "engine/prefs/preference_store.h"
#include "storage/key_value_store.h"

namespace {

namespace fs = std::filesystem;

// Times the key-value store on real files, beside the bare file operations that bound it. Each
// benchmark works in its own temporary folder, removed when it ends. Fill writes the data files
// and the preferences directly, without going through a store, so it has to run before the
// benchmark opens its own preferences and store on that folder.
struct BenchFolder {
  BenchFolder() {
    std::string tmpl = (fs::temp_directory_path() / "kalvex-bench-XXXXXX").string();
    // mkdtemp replaces the X's inside tmpl itself, hence the writable buffer; path keeps a copy of
    // the resulting name.
    path = mkdtemp(tmpl.data());
  }
  ~BenchFolder() {
    // With an error code, a failed removal is not thrown out of the destructor.
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  // Files of full 10,000-line data files holding `records` records.
  void Fill(int records) {
    std::vector<std::string> paths;
    // At 10,000 lines a file, 25,000 records would make three files, the last with 5,000 lines.
    for (int file = 0; file * storage::KeyValueStore::kMaxLinePerFile < records; ++file) {
      std::string text;
      int first = file * storage::KeyValueStore::kMaxLinePerFile;
      int last = std::min(records, first + storage::KeyValueStore::kMaxLinePerFile);
      for (int i = first; i < last; ++i) text += storage::kvformat::EncodeLine("locked_Item" + std::to_string(i), "1") + "\n";
      std::string p = path + "/" + storage::kvformat::DataFileName(file);
      std::ofstream(p, std::ios::binary) << text;
      paths.push_back(p);
    }
    kx::PreferenceStore prefs(path + "/prefs.json");
    prefs.SetString("file_path", storage::kvformat::EncodeFilePaths(paths));
    // Puts the list of data files on disk, where the benchmark's own PreferenceStore reads it.
    prefs.Save();
  }
  std::string path;
};

void BM_WriteIntoStoreOf10000(benchmark::State& state) {
  kx::Log::SetPrintLevel(kx::LogLevel::Error);
  BenchFolder folder;
  folder.Fill(10000);
  kx::PreferenceStore prefs(folder.path + "/prefs.json");
  storage::KeyValueStore store(folder.path, prefs);
  int n = 0;
  for (auto _ : state) {
    // The keys cycle through those Fill wrote, so the store does not grow: n = 10,003 writes
    // locked_Item3.
    bool ok = store.Set("locked_Item" + std::to_string(n % 10000), (n & 1) ? "1" : "0");
    benchmark::DoNotOptimize(ok);
    ++n;
  }
}
BENCHMARK(BM_WriteIntoStoreOf10000)->Unit(benchmark::kMillisecond);

void BM_Load100000Records(benchmark::State& state) {
  kx::Log::SetPrintLevel(kx::LogLevel::Error);
  BenchFolder folder;
  folder.Fill(100000);
  kx::PreferenceStore prefs(folder.path + "/prefs.json");
  for (auto _ : state) {
    // Built anew in each iteration, so that loading is what gets timed.
    storage::KeyValueStore store(folder.path, prefs);
    benchmark::DoNotOptimize(store.Count());
  }
  state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(BM_Load100000Records)->Unit(benchmark::kMillisecond);

// Temporary file, flush to disk and rename: what every durable write costs at least.
void BM_AtomicReplaceOneLine(benchmark::State& state) {
  BenchFolder folder;
  const std::string target = folder.path + "/data_0_file.json";
  const std::string line = storage::kvformat::EncodeLine("locked_A", "1") + "\n";
  for (auto _ : state) benchmark::DoNotOptimize(kx::files::WriteTextAtomic(target, line));
}
BENCHMARK(BM_AtomicReplaceOneLine)->Unit(benchmark::kMicrosecond);

// The rename alone, without the flush.
void BM_BareRename(benchmark::State& state) {
  BenchFolder folder;
  const std::string a = folder.path + "/a", b = folder.path + "/b";
  std::ofstream(a) << "x";
  bool flip = false;
  for (auto _ : state) {
    // Renames a to b, then b to a, so the source exists every time without creating a file inside
    // the loop.
    benchmark::DoNotOptimize(std::rename(flip ? b.c_str() : a.c_str(), flip ? a.c_str() : b.c_str()));
    flip = !flip;
  }
}
BENCHMARK(BM_BareRename)->Unit(benchmark::kMicrosecond);

}  // namespace
