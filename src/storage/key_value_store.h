#pragma once
// The durable key-value store behind DataManager and DataManagerGS: one JSON record per line
// ({"key":"…","value":"…"}) in "data_<n>_file.json" files of at most 10000 lines in the player
// data folder, listed under the preference entry "file_path" as {"filePtahs":[full paths]}.
//
// Both façades share one instance (one index, one lock, one file set), so neither can rewrite a
// file from a stale copy of the other's lines. Every write replaces the whole file atomically
// and changes the index only once it is on disk. Damaged lines are skipped when loading and kept
// verbatim on rewrite; data files missing from the list are found by scanning the folder, and a
// file that exists is never replaced by one the store did not load.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kx {
class PreferenceStore;
}

namespace storage {

struct KeyValue {
  std::string key;
  std::string value;
};

// The line form of one record and of the file list.
namespace kvformat {
std::string EncodeLine(const std::string& key, const std::string& value);
// Empty for a blank line or one that is not a record (sets *damaged for the latter).
std::optional<KeyValue> DecodeLine(std::string_view line, bool* damaged = nullptr);
std::string EncodeFilePaths(const std::vector<std::string>& paths);
// Empty when the text is not a file list; an empty text is an empty list.
std::optional<std::vector<std::string>> DecodeFilePaths(std::string_view text);
// Lines split on "\n" ("\r\n" tolerated); a final terminator adds no empty line.
std::vector<std::string> SplitLines(std::string_view text);
// "data_<n>_file.json" -> n; empty for any other name.
std::optional<int> DataFileNumber(std::string_view fileName);
std::string DataFileName(int number);
}  // namespace kvformat

class KeyValueStore {
 public:
  static constexpr int kMaxLinePerFile = 10000;
  static constexpr const char* kFilePathKey = "file_path";

  // Replaces a whole file: true when the new content is durable, else false with a message.
  using FileWriter = std::function<bool(const std::string& path, const std::string& content, std::string* error)>;

  // An empty folder keeps the records in memory only; a relative one is made absolute here, so
  // "file_path" lists full paths. The store loads at once.
  KeyValueStore(std::string folder, kx::PreferenceStore& prefs, int maxLinesPerFile = kMaxLinePerFile);

  // Reloads from disk, dropping the in-memory index.
  void Load();

  bool HasKey(const std::string& key) const;
  // The stored text, or null.
  const std::string* Find(const std::string& key) const;
  std::size_t Count() const { return index_.size(); }
  // Every stored key, sorted.
  std::vector<std::string> Keys() const;

  // Stores the value under the key; false (logged, memory unchanged) when the write failed or
  // the key or value is not UTF-8 text (it could not be read back as written).
  bool Set(const std::string& key, const std::string& value);
  // Removes the key and every line of it (later copies too), rewriting their files; false when a
  // write failed.
  bool Delete(const std::string& key);
  // Deletes the store's own data files and clears "file_path"; false when one could not go.
  bool DeleteAll();

  const std::string& Folder() const { return folder_; }
  // Full paths of the data files in load order.
  std::vector<std::string> FilePaths() const;
  int MaxLinesPerFile() const { return maxLines_; }

  // Writes (and deletions) that failed since the store was made, and the last reason: each one
  // is a value that did not reach the disk.
  int FailedWrites() const { return failedWrites_; }
  const std::string& LastWriteError() const { return lastWriteError_; }

  // For fault tests: replaces the atomic file writer.
  void SetFileWriter(FileWriter writer);

 private:
  struct DataFile {
    std::string path;
    int number = 0;
    std::vector<std::string> lines;
    bool writable = true;  // false when it exists but could not be read
  };
  struct Record {
    std::string value;
    std::size_t file = 0;
    std::size_t line = 0;
  };

  std::string PathFor(int number) const;
  bool WriteFile(const std::string& path, const std::vector<std::string>& lines);
  bool WriteFileList(const std::string& reason);
  int FreeFileNumber() const;
  bool IsOwnPath(const std::string& path, int* number) const;
  void NoteWriteFailure(const std::string& error);

  std::string folder_;
  kx::PreferenceStore& prefs_;
  int maxLines_;
  std::vector<DataFile> files_;
  std::unordered_map<std::string, Record> index_;
  FileWriter writer_;
  int failedWrites_ = 0;
  std::string lastWriteError_;
};

}  // namespace storage
