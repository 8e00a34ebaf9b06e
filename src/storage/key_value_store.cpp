/*
 * Stores text values by key in numbered files, one JSON object per line, with an in-memory index
 * for lookups. Load combines the files listed in the preferences with those found in the folder,
 * then fills files_ and index_. An index record holds a value plus its file and line position, so
 * code that removes lines must also shift those positions. Set and Delete write a whole new file
 * text through writer_ first and change memory only when that succeeds, which keeps the two in
 * step. With an empty folder path the store lives in memory alone.
 */
#include "storage/key_value_store.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>

#include "engine/core/files.h"
#include "engine/core/log.h"
#include "engine/prefs/preference_store.h"

namespace storage {

namespace fs = std::filesystem;
using Json = nlohmann::json;

namespace kvformat {

namespace {
std::string Quote(const std::string& text) {
  // Escapes line breaks, so a record stays on one line. Non-ASCII text is written as it is, and
  // the replace handler prevents an exception on malformed UTF-8.
  return Json(text).dump(-1, ' ', false, Json::error_handler_t::replace);
}
}  // namespace

std::string EncodeLine(const std::string& key, const std::string& value) {
  // The member order and the lack of spaces match what DecodePlainLine expects. If they drift
  // apart, loading still works but each line goes through the slower full parser.
  return "{\"key\":" + Quote(key) + ",\"value\":" + Quote(value) + "}";
}

namespace {

// The canonical line form (ASCII), read without building a JSON tree; false hands over to the full
// parser (other member orders, unicode escapes, whitespace, anything unusual).
bool ReadPlainString(std::string_view s, std::size_t& i, std::string& out) {
  // On entry i is at the opening quote, and on success just past the closing one. After a failure
  // `out` may hold part of the text and must be thrown away.
  if (i >= s.size() || s[i] != '"') return false;
  for (++i; i < s.size();) {
    char c = s[i];
    if (c == '"') {
      ++i;
      return true;
    }
    // Bytes from 0x80 up are refused whether char is signed or not: as negative values they fall
    // below 0x20, otherwise they exceed 0x7e. Such text goes to the full parser.
    auto plain = [](char ch) { return ch != '"' && ch != '\\' && ch >= 0x20 && ch < 0x7f; };
    if (c != '\\') {
      if (!plain(c)) return false;
      // Takes a whole run of ordinary characters in one append instead of one at a time.
      std::size_t run = i;
      while (run < s.size() && plain(s[run])) ++run;
      out.append(s.data() + i, run - i);
      i = run;
      continue;
    }
    if (i + 1 >= s.size()) return false;
    switch (s[i + 1]) {
      case '"': out += '"'; break;
      case '\\': out += '\\'; break;
      case '/': out += '/'; break;
      case 'b': out += '\b'; break;
      case 'f': out += '\f'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      default: return false;
    }
    i += 2;
  }
  return false;
}

bool DecodePlainLine(std::string_view s, KeyValue& out) {
  constexpr std::string_view head = "{\"key\":", middle = ",\"value\":";
  if (!s.starts_with(head)) return false;
  std::size_t i = head.size();
  if (!ReadPlainString(s, i, out.key)) return false;
  // substr throws when i is beyond the end, but a successful read leaves i at most at the size.
  if (s.substr(i, middle.size()) != middle) return false;
  i += middle.size();
  if (!ReadPlainString(s, i, out.value)) return false;
  // The brace must be the last character, so a line with trailing spaces goes to the full parser.
  return i + 1 == s.size() && s[i] == '}';
}

}  // namespace

std::optional<KeyValue> DecodeLine(std::string_view line, bool* damaged) {
  // There are three outcomes: a record, nothing with `damaged` false for a blank line, and nothing
  // with `damaged` true for unreadable text.
  if (damaged) *damaged = false;
  std::string_view body = line;
  // Skips a UTF-8 byte order mark, which some editors put at the start of a file and which would
  // make the first record unreadable.
  if (body.size() >= 3 && static_cast<unsigned char>(body[0]) == 0xEF && static_cast<unsigned char>(body[1]) == 0xBB &&
      static_cast<unsigned char>(body[2]) == 0xBF)
    body.remove_prefix(3);
  if (body.find_first_not_of(" \t\r") == std::string_view::npos) return std::nullopt;
  // Decodes into its own record, so a half-filled one is dropped when the fast path gives up.
  if (KeyValue plain; DecodePlainLine(body, plain)) return plain;
  // The last argument turns exceptions off; a syntax error gives a discarded value, tested below.
  Json json = Json::parse(body.begin(), body.end(), nullptr, false);
  auto bad = [&]() -> std::optional<KeyValue> {
    if (damaged) *damaged = true;
    return std::nullopt;
  };
  if (json.is_discarded() || !json.is_object()) return bad();
  KeyValue record;
  for (auto [member, target] : {std::pair{"key", &record.key}, std::pair{"value", &record.value}}) {
    auto it = json.find(member);
    // A missing or null member reads as empty text, so {"key":"a"} is key a with an empty value. A
    // number or other type marks the line as damaged.
    if (it == json.end() || it->is_null()) continue;
    if (!it->is_string()) return bad();
    *target = it->get<std::string>();
  }
  return record;
}

std::string EncodeFilePaths(const std::vector<std::string>& paths) {
  Json list = Json::array();
  for (const auto& p : paths) list.push_back(p);
  // The spelling "filePtahs" is part of the stored format, and DecodeFilePaths looks for the same
  // one. Changing it would make existing lists read as empty.
  return "{\"filePtahs\":" + list.dump(-1, ' ', false, Json::error_handler_t::replace) + "}";
}

std::optional<std::vector<std::string>> DecodeFilePaths(std::string_view text) {
  std::vector<std::string> paths;
  // Blank text or an absent member means an empty list; nullopt is kept for damaged text, so that
  // Load can warn about it.
  if (text.find_first_not_of(" \t\r\n") == std::string_view::npos) return paths;
  Json json = Json::parse(text.begin(), text.end(), nullptr, false);
  if (json.is_discarded() || !json.is_object()) return std::nullopt;
  auto it = json.find("filePtahs");
  if (it == json.end() || it->is_null()) return paths;
  if (!it->is_array()) return std::nullopt;
  for (const auto& entry : *it)
    if (entry.is_string()) paths.push_back(entry.get<std::string>());
  return paths;
}

std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  // A final newline does not produce an extra line, while blank lines inside are kept: "a\n\nb\n"
  // gives "a", "" and "b". Record positions rely on this.
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    // Must be worked out before `end` is replaced by the text size, because it tells a real
    // newline from the end of the text.
    std::size_t next = end == std::string_view::npos ? text.size() : end + 1;
    if (end == std::string_view::npos) end = text.size();
    std::size_t stop = end;
    if (stop > start && text[stop - 1] == '\r') --stop;
    lines.emplace_back(text.substr(start, stop - start));
    start = next;
  }
  return lines;
}

std::optional<int> DataFileNumber(std::string_view name) {
  constexpr std::string_view prefix = "data_", suffix = "_file.json";
  if (name.size() <= prefix.size() + suffix.size() || !name.starts_with(prefix) || !name.ends_with(suffix))
    return std::nullopt;
  std::string_view digits = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
  // Nine digits reach at most 999999999, which fits an int, so the sum below cannot overflow.
  if (digits.empty() || digits.size() > 9) return std::nullopt;
  // "data_7_file.json" is accepted and "data_07_file.json" is not, so DataFileName turns an
  // accepted number back into the very same name.
  if (digits.size() > 1 && digits[0] == '0') return std::nullopt;  // one name per number
  int n = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + (c - '0');
  }
  return n;
}

std::string DataFileName(int number) { return "data_" + std::to_string(number) + "_file.json"; }

}  // namespace kvformat

namespace {

// One lock for every data-file write of the process.
std::recursive_mutex& StoreMutex() {
  // Recursive because DeleteAll calls Load while it already holds the lock.
  static std::recursive_mutex mutex;
  return mutex;
}


// The file text from its lines: one replaced, some removed (ascending indices), one appended.
std::string Compose(const std::vector<std::string>& lines, std::size_t replaceAt, const std::string* replacement,
                    const std::vector<std::size_t>* removed, const std::string* appended) {
  // The sum is an upper bound for the reserve: replaced and removed lines are counted as well.
  std::size_t size = 0;
  for (const auto& l : lines) size += l.size() + 1;
  if (replacement) size += replacement->size();
  if (appended) size += appended->size() + 1;
  std::string out;
  out.reserve(size);
  std::size_t next = 0;  // into *removed
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // One forward walk over both lists, which is why the removed indices must be ascending; an
    // index out of order would never match.
    if (removed && next < removed->size() && (*removed)[next] == i) {
      ++next;
      continue;
    }
    out += (i == replaceAt && replacement) ? *replacement : lines[i];
    // Every line gets a newline, so a rewritten file ends with one and loses any carriage returns
    // that SplitLines stripped.
    out += '\n';
  }
  if (appended) {
    out += *appended;
    out += '\n';
  }
  return out;
}

// Used as a line to replace, it matches no line. In a Record it marks a value that has no file
// behind it.
constexpr std::size_t kNone = static_cast<std::size_t>(-1);

// Well-formed UTF-8: the only text a data-file line can hold and read back unchanged.
bool IsUtf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    // The lead byte gives the sequence length; a stray continuation byte gives 0 and is refused.
    std::size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    if (n == 0 || i + n > s.size()) return false;
    std::uint32_t cp = n == 1 ? c : n == 2 ? (c & 0x1Fu) : n == 3 ? (c & 0x0Fu) : (c & 0x07u);
    for (std::size_t k = 1; k < n; ++k) {
      const auto cc = static_cast<unsigned char>(s[i + k]);
      if ((cc >> 6) != 0x2) return false;
      // Each continuation byte adds six bits: C3 A9 starts as 3 and becomes 3 * 64 + 41 = 233, or
      // U+00E9.
      cp = (cp << 6) | (cc & 0x3Fu);
    }
    static constexpr std::uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    // Refuses code points written longer than needed, such as C0 80 for zero, as well as
    // surrogates and values above U+10FFFF.
    if (cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += n;
  }
  return true;
}

}  // namespace

KeyValueStore::KeyValueStore(std::string folder, kx::PreferenceStore& prefs, int maxLinesPerFile)
    : folder_(kx::files::Absolute(folder)), prefs_(prefs), maxLines_(maxLinesPerFile > 0 ? maxLinesPerFile : kMaxLinePerFile) {
  writer_ = [](const std::string& path, const std::string& content, std::string* error) {
    return kx::files::WriteTextAtomic(path, content, error);
  };
  Load();
}

void KeyValueStore::SetFileWriter(FileWriter writer) {
  // An empty function is ignored, so writer_ can always be called.
  if (writer) writer_ = std::move(writer);
}

std::string KeyValueStore::PathFor(int number) const { return folder_ + "/" + kvformat::DataFileName(number); }

bool KeyValueStore::IsOwnPath(const std::string& path, int* number) const {
  fs::path p(path);
  auto n = kvformat::DataFileNumber(p.filename().string());
  if (!n) return false;
  // The plain text comparison settles the usual case. Only when it fails are both folders resolved
  // on disk, so that a path through a link or another spelling is still recognised.
  if (kx::files::Absolute(p.parent_path().string()) != folder_) {
    std::error_code a, b;
    auto parent = fs::weakly_canonical(p.parent_path(), a);
    auto own = fs::weakly_canonical(folder_, b);
    if (a || b || parent != own) return false;
  }
  *number = *n;
  return true;
}

void KeyValueStore::Load() {
  std::lock_guard lock(StoreMutex());
  files_.clear();
  index_.clear();
  if (folder_.empty()) return;

  // Kept unchanged until the end of Load, where it shows whether the stored list needs rewriting.
  const std::string listText = prefs_.GetString(kFilePathKey, "");
  std::vector<std::string> listed;
  if (auto decoded = kvformat::DecodeFilePaths(listText)) {
    listed = std::move(*decoded);
  } else {
    kx::Log::Warning("Data store: the preference entry \"file_path\" is damaged; the data folder is scanned instead");
  }

  // Text order is not number order: data_10_file.json comes before data_1_file.json, because '0'
  // sorts before '_'.
  std::set<std::string> paths;  // ascending text order: the first file holding a key wins
  for (const auto& entry : listed) {
    int n = 0;
    if (!IsOwnPath(entry, &n)) {
      kx::Log::Warning("Data store: ignored \"" + entry + "\" in \"file_path\": not a data file of " + folder_);
      continue;
    }
    // Rebuilt from the number, so different spellings of one file become a single entry in the
    // set.
    std::string own = PathFor(n);
    if (!kx::files::EntryExists(own)) {
      kx::Log::Warning("Data store: listed data file " + own + " is missing");
      continue;
    }
    paths.insert(own);
  }
  // The scan finds files the list lacks, for example after the list could not be saved. Using
  // error codes, a missing folder simply yields nothing instead of throwing.
  std::error_code ec;
  for (fs::directory_iterator it(folder_, ec), end; !ec && it != end; it.increment(ec)) {
    auto n = kvformat::DataFileNumber(it->path().filename().string());
    if (!n) continue;
    std::string own = PathFor(*n);
    if (paths.insert(own).second) kx::Log::Info("Data store: found " + own + ", which \"file_path\" does not list");
  }

  for (const auto& path : paths) {
    DataFile file;
    file.path = path;
    IsOwnPath(path, &file.number);
    // Anything but a regular file (a link, a folder) keeps its name taken and is never written.
    kx::files::OwnRead read = kx::files::ReadOwnFile(path);
    if (read.status == kx::files::OwnRead::Status::Ok) {
      file.lines = kvformat::SplitLines(read.text);
      kx::files::RemoveLeftoverTemporaries(path);
    } else if (read.status == kx::files::OwnRead::Status::Missing) {
      continue;
    } else {
      kx::Log::Error("Data store: " + read.error + "; its records are not read and it is left untouched");
      file.writable = false;
    }
    // This is the position the file takes at the push_back below; nothing may be added to files_
    // in between.
    const std::size_t fileIndex = files_.size();
    for (std::size_t i = 0; i < file.lines.size(); ++i) {
      bool damaged = false;
      auto record = kvformat::DecodeLine(file.lines[i], &damaged);
      if (!record) {
        // The line stays in file.lines, so later positions still match the file and a rewrite
        // keeps it.
        kx::Log::Warning("Data store: " + path + " line " + std::to_string(i + 1) +
                         (damaged ? " is damaged" : " is blank") + "; skipped and kept as it is");
        continue;
      }
      // Does not replace an existing entry, so the first copy of a key wins. Later copies remain
      // as lines, and Delete has to look for them.
      index_.try_emplace(record->key, Record{std::move(record->value), fileIndex, i});
    }
    files_.push_back(std::move(file));
  }

  // Writes the list only when it differs from the stored text, and leaves it alone when no data
  // file was found.
  if (!files_.empty() && kvformat::EncodeFilePaths(FilePaths()) != listText) WriteFileList("repaired");
}

std::vector<std::string> KeyValueStore::FilePaths() const {
  std::vector<std::string> out;
  out.reserve(files_.size());
  for (const auto& f : files_) out.push_back(f.path);
  return out;
}

void KeyValueStore::NoteWriteFailure(const std::string& error) {
  ++failedWrites_;
  lastWriteError_ = error;
}

bool KeyValueStore::HasKey(const std::string& key) const { return index_.count(key) > 0; }

const std::string* KeyValueStore::Find(const std::string& key) const {
  auto it = index_.find(key);
  // The pointer leads into the index, so a later Set can change the text behind it, and a Delete
  // or Load can end it.
  return it == index_.end() ? nullptr : &it->second.value;
}

bool KeyValueStore::WriteFile(const std::string& path, const std::vector<std::string>& lines) {
  return writer_(path, Compose(lines, kNone, nullptr, nullptr, nullptr), nullptr);
}

bool KeyValueStore::WriteFileList(const std::string& reason) {
  prefs_.SetString(kFilePathKey, kvformat::EncodeFilePaths(FilePaths()));
  if (!prefs_.Save()) {
    kx::Log::Error("Data store: cannot save the file list (" + reason + "); the data files are found by scanning");
    return false;
  }
  return true;
}

int KeyValueStore::FreeFileNumber() const {
  for (int n = 0;; ++n) {
    // Checks both the loaded files and the disk, so an entry of that name which Load did not take
    // in is not overwritten. Gaps are reused: with 0 and 2 taken, the result is 1.
    bool taken = std::any_of(files_.begin(), files_.end(), [n](const DataFile& f) { return f.number == n; });
    if (!taken && !kx::files::EntryExists(PathFor(n))) return n;
  }
}

bool KeyValueStore::Set(const std::string& key, const std::string& value) {
  std::lock_guard lock(StoreMutex());
  // Without this check Quote would replace the malformed bytes, and the value would come back
  // different after a reload.
  if (!IsUtf8(key) || !IsUtf8(value)) {
    kx::Log::Error("Data store: \"" + key + "\" was not stored: keys and values must be UTF-8 text");
    return false;
  }
  auto it = index_.find(key);
  if (folder_.empty()) {
    index_[key] = Record{value, kNone, kNone};
    return true;
  }
  const std::string line = kvformat::EncodeLine(key, value);
  std::string error;
  // Captures `error` by reference, so it reports what the writer put there just before.
  auto failed = [&](const std::string& path) {
    NoteWriteFailure(error);
    kx::Log::Error("Data store: cannot write " + path + " (" + error + "); \"" + key + "\" keeps its stored value");
    return false;
  };

  if (it != index_.end()) {
    Record& record = it->second;
    // Storing the same value again costs no file write.
    if (record.value == value) return true;
    DataFile& file = files_[record.file];
    // The file goes first: if the write fails, both the line and the value in memory keep their
    // old state.
    if (!writer_(file.path, Compose(file.lines, record.line, &line, nullptr, nullptr), &error)) return failed(file.path);
    file.lines[record.line] = line;
    record.value = value;
    return true;
  }

  for (std::size_t i = 0; i < files_.size(); ++i) {
    DataFile& file = files_[i];
    // The limit counts all lines, blank and damaged ones included. With a limit of 100, a file of
    // 99 lines takes one more and a file of 100 is passed over.
    if (!file.writable || static_cast<int>(file.lines.size()) >= maxLines_) continue;
    // A failed write ends the call; the next file is not tried.
    if (!writer_(file.path, Compose(file.lines, kNone, nullptr, nullptr, &line), &error)) return failed(file.path);
    file.lines.push_back(line);
    index_.emplace(key, Record{value, i, file.lines.size() - 1});
    return true;
  }

  DataFile file;
  file.number = FreeFileNumber();
  file.path = PathFor(file.number);
  file.lines.push_back(line);
  kx::files::EnsureDirectory(folder_);
  // The file joins files_ only after it was written, so a failure leaves no entry without a file
  // behind it.
  if (!writer_(file.path, Compose(file.lines, kNone, nullptr, nullptr, nullptr), &error)) return failed(file.path);
  files_.push_back(std::move(file));
  index_.emplace(key, Record{value, files_.size() - 1, 0});
  // The result is not passed on because the record is already on disk, and the folder scan in Load
  // finds the file without the list.
  WriteFileList("new data file");
  return true;
}

std::vector<std::string> KeyValueStore::Keys() const {
  std::lock_guard lock(StoreMutex());
  std::vector<std::string> keys;
  keys.reserve(index_.size());
  // Copies the keys, so a caller can delete records while walking the result.
  for (const auto& [key, record] : index_) keys.push_back(key);
  std::sort(keys.begin(), keys.end());
  return keys;
}

bool KeyValueStore::Delete(const std::string& key) {
  std::lock_guard lock(StoreMutex());
  auto it = index_.find(key);
  // A key that is absent counts as deleted.
  if (it == index_.end()) return true;
  if (folder_.empty()) {
    index_.erase(it);
    return true;
  }
  const std::size_t home = it->second.file;
  // Every line of the key goes, not only the indexed one: a later copy would come back on the
  // next load. The copies go first, so a failure leaves the key at its current value.
  std::vector<std::size_t> order;
  for (std::size_t i = 0; i < files_.size(); ++i)
    if (i != home) order.push_back(i);
  order.push_back(home);
  for (std::size_t fi : order) {
    DataFile& file = files_[fi];
    std::vector<std::size_t> removed;
    for (std::size_t li = 0; li < file.lines.size(); ++li) {
      // The lines are decoded again because the index knows only the first copy of a key.
      auto record = kvformat::DecodeLine(file.lines[li]);
      if (record && record->key == key) removed.push_back(li);
    }
    if (removed.empty()) continue;
    std::string error;
    if (!writer_(file.path, Compose(file.lines, kNone, nullptr, &removed, nullptr), &error)) {
      NoteWriteFailure(error);
      kx::Log::Error("Data store: cannot write " + file.path + " (" + error + "); \"" + key + "\" is kept");
      return false;
    }
    // Erases from the back, so the smaller indices still to come stay valid.
    for (auto r = removed.rbegin(); r != removed.rend(); ++r)
      file.lines.erase(file.lines.begin() + static_cast<std::ptrdiff_t>(*r));
    for (auto& [k, rec] : index_) {
      if (rec.file != fi) continue;
      rec.line -= static_cast<std::size_t>(std::lower_bound(removed.begin(), removed.end(), rec.line) - removed.begin());
    }
  }
  index_.erase(key);
  return true;
}

bool KeyValueStore::DeleteAll() {
  std::lock_guard lock(StoreMutex());
  bool ok = true;
  if (!folder_.empty()) {
    std::set<std::string> doomed;
    for (const auto& f : files_) doomed.insert(f.path);
    std::error_code ec;
    // Adds files that appeared in the folder since the last Load, which would otherwise be picked
    // up again by the Load below.
    for (fs::directory_iterator it(folder_, ec), end; !ec && it != end; it.increment(ec))
      if (auto n = kvformat::DataFileNumber(it->path().filename().string())) doomed.insert(PathFor(*n));
    for (const auto& path : doomed) {
      std::error_code rm;
      // symlink_status does not follow links, so a link to a folder is not skipped; remove then
      // takes the link and not its target.
      if (fs::is_directory(fs::symlink_status(path, rm))) continue;  // not a data file, whatever its name
      fs::remove(path, rm);
      // A file that is already gone sets no error and counts as deleted.
      if (rm) {
        NoteWriteFailure("cannot delete " + path + ": " + rm.message());
        kx::Log::Error("Data store: cannot delete " + path + " (" + rm.message() + ")");
        ok = false;
      }
    }
    prefs_.DeleteKey(kFilePathKey);
    if (!prefs_.Save()) kx::Log::Error("Data store: cannot save the preferences after deleting the data files");
  }
  if (folder_.empty()) {
    index_.clear();
    return true;
  }
  // Rebuilds from what is really on disk, so a file that could not be deleted stays loaded and
  // returns to the list.
  Load();
  return ok;
}

}  // namespace storage
