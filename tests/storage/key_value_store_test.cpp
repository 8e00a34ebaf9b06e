// The data files: exact formats, rewrites, rollover, damaged input and failed writes.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "engine/core/log.h"
#include "store_fixture.h"

using storagetest::StoreFolder;
namespace kvformat = storage::kvformat;

namespace {

// A single Set writes both the data file and the file list in the preferences. The store is then
// reopened, so the second Get reads from disk and not from memory.
TEST(DataFileFormat, FreshInstallWritesOneLineAndTheFileList) {
  StoreFolder f;
  ASSERT_TRUE(f.store->Set("locked_A", "1"));
  EXPECT_EQ(f.ReadData(0), "{\"key\":\"locked_A\",\"value\":\"1\"}\n");
  // The odd spelling of "filePtahs" is part of the saved format. Correcting it in the code would
  // make lists that are already on devices unreadable.
  EXPECT_EQ(f.SavedFileList(), "{\"filePtahs\":[\"" + f.DataPath(0) + "\"]}");
  EXPECT_FALSE(kx::files::Exists(f.DataPath(1)));
  EXPECT_EQ(f.Get("locked_A"), "1");
  f.Open();
  EXPECT_EQ(f.Get("locked_A"), "1");
}

// A changed value keeps its line number, and the other lines keep their order. The count of 3
// after reopening shows that no second record for "b" was appended.
TEST(DataFileFormat, RewriteReplacesTheLineInPlace) {
  StoreFolder f;
  for (const char* k : {"a", "b", "c"}) ASSERT_TRUE(f.store->Set(k, "1"));
  ASSERT_TRUE(f.store->Set("b", "9"));
  EXPECT_EQ(f.ReadData(0),
            "{\"key\":\"a\",\"value\":\"1\"}\n{\"key\":\"b\",\"value\":\"9\"}\n{\"key\":\"c\",\"value\":\"1\"}\n");
  f.Open();
  EXPECT_EQ(f.Get("b"), "9");
  EXPECT_EQ(f.store->Count(), 3u);
}

// The newline that ends the file must not be taken for a sixth, blank line. Otherwise k5 would be
// written behind an empty line, and the file would have seven lines.
TEST(DataFileFormat, ReloadAfterTheTrailingTerminatorKeepsAppending) {
  StoreFolder f;
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(f.store->Set("k" + std::to_string(i), std::to_string(i)));
  f.Open();
  EXPECT_EQ(f.store->Count(), 5u);
  ASSERT_TRUE(f.store->Set("k5", "5"));
  f.Open();
  EXPECT_EQ(f.store->Count(), 6u);
  EXPECT_EQ(kvformat::SplitLines(f.ReadData(0)).size(), 6u) << "no blank line in between";
}

TEST(DataFileFormat, The10001stKeyStartsTheSecondFile) {
  StoreFolder f;
  // A full first file, as 10000 earlier writes leave it.
  std::string full;
  // Composed as text, because 10000 calls of Set would write to disk that many times. EncodeLine
  // returns the record without its line end, so the newline is added here.
  for (int i = 0; i < 10000; ++i) full += kvformat::EncodeLine("k" + std::to_string(i), "1") + "\n";
  f.dir.Write("data_0_file.json", full);
  f.SaveFileList(kvformat::EncodeFilePaths({f.DataPath(0)}));
  f.Open();
  ASSERT_EQ(f.store->Count(), 10000u);
  ASSERT_TRUE(f.store->Set("k10000", "1"));
  EXPECT_EQ(f.ReadData(0), full) << "the full file is left as it was";
  EXPECT_EQ(f.ReadData(1), "{\"key\":\"k10000\",\"value\":\"1\"}\n");
  EXPECT_EQ(f.SavedFileList(), "{\"filePtahs\":[\"" + f.DataPath(0) + "\",\"" + f.DataPath(1) + "\"]}");
  // A full file still accepts rewrites, since they add no line. Keys start at k0, so k5 is at
  // index 5.
  ASSERT_TRUE(f.store->Set("k5", "0"));
  EXPECT_EQ(kvformat::SplitLines(f.ReadData(0))[5], "{\"key\":\"k5\",\"value\":\"0\"}");
}

// With two lines per file, five keys fill files 0 and 1 and leave one record in file 2.
TEST(DataFileFormat, SmallFilesRollOverInCreationOrder) {
  StoreFolder f(2);
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(f.store->Set("k" + std::to_string(i), "v"));
  EXPECT_EQ(kvformat::SplitLines(f.ReadData(0)).size(), 2u);
  EXPECT_EQ(kvformat::SplitLines(f.ReadData(1)).size(), 2u);
  EXPECT_EQ(f.ReadData(2), "{\"key\":\"k4\",\"value\":\"v\"}\n");
  EXPECT_EQ(f.SavedFileList(), kvformat::EncodeFilePaths({f.DataPath(0), f.DataPath(1), f.DataPath(2)}));
}

// A key that occurs several times takes the value of its first line, in the order of the sorted
// files. Here x has three lines, and the first line of data_0 wins although data_1 is listed
// first.
TEST(DataFileFormat, FirstOccurrenceWinsAcrossAndWithinFiles) {
  StoreFolder f;
  f.dir.Write("data_0_file.json", "{\"key\":\"x\",\"value\":\"first\"}\n{\"key\":\"x\",\"value\":\"second\"}\n");
  f.dir.Write("data_1_file.json", "{\"key\":\"x\",\"value\":\"other file\"}\n{\"key\":\"y\",\"value\":\"y1\"}\n");
  // Listed in the other order: the paths are sorted before loading.
  f.SaveFileList(kvformat::EncodeFilePaths({f.DataPath(1), f.DataPath(0)}));
  f.Open();
  EXPECT_EQ(f.Get("x"), "first");
  EXPECT_EQ(f.Get("y"), "y1");
  // Only the winning line is rewritten. The older copy below it may stay, because the first
  // occurrence hides it again on the next load.
  ASSERT_TRUE(f.store->Set("x", "new"));
  EXPECT_EQ(f.ReadData(0), "{\"key\":\"x\",\"value\":\"new\"}\n{\"key\":\"x\",\"value\":\"second\"}\n");
}

// A record must stay on one line whatever its text holds, so a line break inside a value has to be
// stored as an escape. The empty string is a valid key.
TEST(DataFileFormat, AwkwardKeysAndValuesRoundTrip) {
  StoreFolder f;
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"quote\"d", "back\\slash"}, {"a/b", "line\nbreak"}, {"tab\tkey", "\x01"}, {"Größe", "ünïcødé ✓"}, {"", "empty key"}};
  for (const auto& [k, v] : cases) ASSERT_TRUE(f.store->Set(k, v));
  EXPECT_NE(f.ReadData(0).find("{\"key\":\"quote\\\"d\",\"value\":\"back\\\\slash\"}\n"), std::string::npos);
  // The slash is written without an escape, although the reader below also accepts the escaped
  // form.
  EXPECT_NE(f.ReadData(0).find("{\"key\":\"a/b\",\"value\":\"line\\nbreak\"}\n"), std::string::npos);
  f.Open();
  for (const auto& [k, v] : cases) EXPECT_EQ(f.Get(k), v) << k;
  // The reader accepts an escaped slash and other members.
  auto r = kvformat::DecodeLine(R"({"extra":3,"key":"a\/b","value":"1"})");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->key, "a/b");
}

// A blank line in the middle is kept as an empty entry, so that later line numbers in the log stay
// correct, while a final line end adds no entry.
TEST(DataFileFormat, LinesAndFileListParsing) {
  EXPECT_EQ(kvformat::SplitLines("a\r\nb\n"), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(kvformat::SplitLines("a\n\nb"), (std::vector<std::string>{"a", "", "b"}));
  EXPECT_TRUE(kvformat::SplitLines("").empty());
  bool damaged = false;
  // A blank line and a damaged one both give no record. Only the flag separates them, which lets
  // the log name the right cause.
  EXPECT_FALSE(kvformat::DecodeLine("", &damaged));
  EXPECT_FALSE(damaged) << "blank";
  EXPECT_FALSE(kvformat::DecodeLine("{\"key\":\"a\",\"val", &damaged));
  EXPECT_TRUE(damaged);
  EXPECT_FALSE(kvformat::DecodeLine("{\"key\":5,\"value\":\"1\"}", &damaged));
  EXPECT_TRUE(damaged);
  // A missing value is read as empty text and not as damage, unlike a key of the wrong type.
  auto missing = kvformat::DecodeLine("{\"key\":\"k\"}");
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->value, "");
  // No list at all is a valid empty list, as on a fresh install, whereas a list that is cut off
  // gives no result.
  EXPECT_EQ(kvformat::DecodeFilePaths("")->size(), 0u);
  EXPECT_FALSE(kvformat::DecodeFilePaths("{\"filePtahs\":"));
  EXPECT_EQ(kvformat::DataFileNumber("data_12_file.json"), 12);
  // Only the exact names the store writes are accepted. If "data_01_file.json" passed, two
  // different files would both have the number 1.
  for (const char* bad : {"data__file.json", "data_01_file.json", "data_1_file.json.tmp", "data_x_file.json", "../data_1_file.json"})
    EXPECT_FALSE(kvformat::DataFileNumber(bad)) << bad;
}

// Each damaged input gives its log message and keeps every valid record.
struct DamageCase {
  const char* name;
  std::string data0;       // content of data_0_file.json ("" = absent)
  bool listFile0;          // "file_path" lists data_0
  std::string extraList;   // another path listed (relative to the folder when starting with '/')
  std::string message;     // expected log fragment
};

TEST(DataFileDamage, DamagedInputIsLoggedAndValidRecordsSurvive) {
  const std::string good = "{\"key\":\"keep1\",\"value\":\"1\"}\n";
  const std::string good2 = "{\"key\":\"keep2\",\"value\":\"2\"}\n";
  const std::vector<DamageCase> cases = {
      {"truncated last line", good + good2 + "{\"key\":\"cut\",\"va", true, "", "line 3 is damaged"},
      {"blank line", good + "\n" + good2, true, "", "line 2 is blank"},
      {"garbage", good + "\x7f\x01garbage]]\n" + good2, true, "", "line 2 is damaged"},
      {"missing listed file", good + good2, true, "/data_7_file.json", "data_7_file.json is missing"},
      {"lost file list", good + good2, false, "", "does not list"},
      {"path outside the folder", good + good2, true, "/tmp/elsewhere/data_0_file.json", "ignored \"/tmp/elsewhere"},
      {"foreign file listed", good + good2, true, "/etc/passwd", "ignored \"/etc/passwd\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StoreFolder f;
    f.dir.Write("data_0_file.json", c.data0);
    std::vector<std::string> list;
    if (c.listFile0) list.push_back(f.DataPath(0));
    // Only paths beginning with "/data_" are placed in the test folder. "/tmp/elsewhere/..." and
    // "/etc/passwd" stay absolute and so lie outside it.
    if (!c.extraList.empty())
      list.push_back(c.extraList.rfind("/data_", 0) == 0 ? f.dir.path + c.extraList : c.extraList);
    // In the "lost file list" case nothing is saved, so the store has to find data_0 by looking
    // through the folder.
    if (!list.empty()) f.SaveFileList(kvformat::EncodeFilePaths(list));
    // Capturing starts before Open, because the messages are logged while the files are loaded.
    kx::LogCapture log;
    f.Open();
    EXPECT_TRUE(log.Contains(c.message)) << c.message;
    EXPECT_EQ(f.Get("keep1"), "1");
    EXPECT_EQ(f.Get("keep2"), "2");
    // A new record is added without losing anything, damaged lines stay as they were.
    ASSERT_TRUE(f.store->Set("new", "3"));
    // Calling rfind with position 0 and comparing with 0 tests for a prefix. When the old text has
    // no final newline, as after a cut record, one must be added first, or the new record would be
    // joined to the damaged line.
    EXPECT_EQ(f.ReadData(0).rfind(c.data0.back() == '\n' ? c.data0 : c.data0 + "\n", 0), 0u) << "old lines kept verbatim";
    EXPECT_EQ(f.SavedFileList(), kvformat::EncodeFilePaths({f.DataPath(0)})) << "only own files are listed";
    f.Open();
    EXPECT_EQ(f.Get("keep1"), "1");
    EXPECT_EQ(f.Get("keep2"), "2");
    EXPECT_EQ(f.Get("new"), "3");
  }
}

// The list is cut in the middle of its JSON, so the folder's own content decides. The gap between
// the numbers 0 and 3 does no harm, and notes.txt is left out because its name is not that of a
// data file.
TEST(DataFileDamage, DamagedFileListFallsBackToTheFolder) {
  StoreFolder f;
  f.dir.Write("data_0_file.json", "{\"key\":\"a\",\"value\":\"1\"}\n");
  f.dir.Write("data_3_file.json", "{\"key\":\"b\",\"value\":\"1\"}\n");
  f.dir.Write("notes.txt", "not mine");
  f.SaveFileList("{\"filePtahs\":[\"" + f.DataPath(0));
  kx::LogCapture log;
  f.Open();
  EXPECT_TRUE(log.Contains("\"file_path\" is damaged"));
  EXPECT_EQ(f.Get("a"), "1");
  EXPECT_EQ(f.Get("b"), "1");
  // Opening alone saves the corrected list, before any record is written.
  EXPECT_EQ(f.SavedFileList(), kvformat::EncodeFilePaths({f.DataPath(0), f.DataPath(3)})) << "the list is repaired";
}

// File numbers may only be reused when nothing on disk has that name. Counting the loaded files
// instead would give number 1 here and replace the full data_1.
TEST(DataFileDamage, AnUnloadedFileIsNeverReplaced) {
  // data_0 is gone, data_1 is listed and full: the new file takes the first free number.
  StoreFolder f(2);
  const std::string full = "{\"key\":\"p\",\"value\":\"1\"}\n{\"key\":\"q\",\"value\":\"1\"}\n";
  f.dir.Write("data_1_file.json", full);
  f.SaveFileList(kvformat::EncodeFilePaths({f.DataPath(0), f.DataPath(1)}));
  f.Open();
  ASSERT_TRUE(f.store->Set("r", "1"));
  EXPECT_EQ(f.ReadData(1), full);
  EXPECT_EQ(f.ReadData(0), "{\"key\":\"r\",\"value\":\"1\"}\n");
  // A file that appears behind the store's back is not overwritten either.
  ASSERT_TRUE(f.store->Set("s", "1"));
  f.dir.Write("data_2_file.json", "{\"key\":\"late\",\"value\":\"1\"}\n");
  // Number 2 would be next, but a file the store has not loaded now has it, so the record must go
  // elsewhere. After reopening, both that file's record and the new ones are found.
  ASSERT_TRUE(f.store->Set("t", "1"));
  ASSERT_TRUE(f.store->Set("u", "1"));
  EXPECT_EQ(f.ReadData(2), "{\"key\":\"late\",\"value\":\"1\"}\n");
  f.Open();
  for (const char* k : {"p", "q", "r", "s", "t", "u", "late"}) EXPECT_EQ(f.Get(k), "1") << k;
}

// Memory may change only once the write has succeeded. Otherwise the running game would see values
// that are gone after a restart.
TEST(DataFileFailure, AFailedWriteLeavesMemoryAndDiskAsTheyWere) {
  StoreFolder f(2);
  ASSERT_TRUE(f.store->Set("a", "1"));
  ASSERT_TRUE(f.store->Set("b", "1"));
  const std::string before = f.ReadData(0);
  // This writer fails on each call and touches nothing, which stands for a full disk. The first
  // file already holds its two lines, so "c" also tests the start of a new file.
  f.store->SetFileWriter([](const std::string&, const std::string&, std::string* error) {
    if (error) *error = "disk full";
    return false;
  });
  kx::LogCapture log;
  EXPECT_FALSE(f.store->Set("a", "0")) << "rewrite";
  EXPECT_FALSE(f.store->Set("c", "1")) << "new file";
  EXPECT_FALSE(f.store->Delete("b"));
  EXPECT_TRUE(log.Contains("disk full"));
  EXPECT_EQ(f.Get("a"), "1");
  EXPECT_EQ(f.Get("c"), "<absent>");
  EXPECT_EQ(f.Get("b"), "1");
  EXPECT_EQ(f.ReadData(0), before);
  EXPECT_FALSE(kx::files::Exists(f.DataPath(1)));
  // The file that could not be written must not be listed, or the next start would report it as
  // missing.
  EXPECT_EQ(f.SavedFileList(), kvformat::EncodeFilePaths({f.DataPath(0)}));
}

TEST(DataFileFailure, TextThatCannotBeReadBackIsRefused) {
  StoreFolder f;
  ASSERT_TRUE(f.store->Set("locked_a", "1"));
  const std::string before = f.ReadData(0);
  kx::LogCapture log;
  // Invalid UTF-8 would be written as replacement characters and read back as another key.
  for (const std::string& bad : {std::string("locked_\xff"), std::string("\xc3"), std::string("\xed\xa0\x80"),
                                 std::string("\xc0\xaf")}) {
    // The samples are invalid in different ways: a byte that UTF-8 does not use, a lead byte
    // without its continuation, an encoded surrogate and an overlong form.
    EXPECT_FALSE(f.store->Set(bad, "1")) << "key";
    // The key is valid and already stored here, so the refusal must also leave its old value "1"
    // alone.
    EXPECT_FALSE(f.store->Set("locked_a", bad)) << "value";
    EXPECT_FALSE(f.store->HasKey(bad));
  }
  EXPECT_TRUE(log.Contains("must be UTF-8"));
  EXPECT_EQ(f.Get("locked_a"), "1");
  EXPECT_EQ(f.ReadData(0), before);
  // The counterpart to the refused samples: a two-byte and a four-byte sequence are both accepted
  // in a key.
  EXPECT_TRUE(f.store->Set("locked_\xc3\xa9\xf0\x9f\x94\x92", "1")) << "well-formed text is stored";
  f.Open();
  EXPECT_EQ(f.Get("locked_\xc3\xa9\xf0\x9f\x94\x92"), "1");
}

// A directory has the name of the first data file. It can neither be read nor replaced by a file,
// so the store counts number 0 as taken and writes to data_1.
TEST(DataFileFailure, AnUnreadableFolderEntryIsLeftAlone) {
  StoreFolder f;
  std::filesystem::create_directories(f.DataPath(0));  // a folder with a data file's name
  kx::LogCapture log;
  f.Open();
  EXPECT_TRUE(f.store->Set("a", "1"));
  EXPECT_TRUE(std::filesystem::is_directory(f.DataPath(0)));
  EXPECT_EQ(f.ReadData(1), "{\"key\":\"a\",\"value\":\"1\"}\n");
}

TEST(DataFileHostilePaths, ALinkedDataFileOrFIFOIsRefusedAndWhatALinkPointsAtIsUntouched) {
  StoreFolder f;
  kxtest::TempDir outside;
  const std::string theirs = "{\"key\":\"locked_X\",\"value\":\"1\"}\n";
  outside.Write("theirs.json", theirs);
  // The target is a well-formed data file. Following the link would therefore succeed quietly:
  // locked_X would appear in the store, and a later write could change a file outside the folder.
  std::filesystem::create_symlink(outside.File("theirs.json"), f.DataPath(0));
  // A check that follows links sees nothing here and would call the number free. Writing through
  // the link would then create gone.json outside the folder, which is checked at the end.
  std::filesystem::create_symlink(outside.File("gone.json"), f.DataPath(1));  // dangling
  // Opening a FIFO for reading normally blocks until someone writes to it, so a store that tried
  // to load this entry would hang.
  ASSERT_EQ(::mkfifo(f.DataPath(2).c_str(), 0644), 0);
  kx::LogCapture log;
  f.Open();
  EXPECT_TRUE(log.Contains("is a symbolic link"));
  EXPECT_EQ(f.Get("locked_X"), "<absent>") << "not read through the link";
  ASSERT_TRUE(f.store->Set("locked_A", "1"));
  EXPECT_EQ(f.ReadData(3), "{\"key\":\"locked_A\",\"value\":\"1\"}\n") << "the linked names and the FIFO stay taken";
  EXPECT_TRUE(std::filesystem::is_fifo(f.DataPath(2)));
  EXPECT_TRUE(std::filesystem::is_symlink(f.DataPath(0)));
  EXPECT_TRUE(std::filesystem::is_symlink(f.DataPath(1)));
  EXPECT_EQ(f.Read(outside.File("theirs.json")), theirs);
  EXPECT_FALSE(kx::files::EntryExists(outside.File("gone.json")));
  f.Open();
  EXPECT_EQ(f.Get("locked_A"), "1");
}

// A writer that used the fixed name data_0_file.json.tmp would write through this link into
// victim.txt. The two calls of Set cover both the first write of a file and the rewrite of an
// existing one.
TEST(DataFileHostilePaths, ALinkAtTheOldTemporaryNameIsNotFollowed) {
  StoreFolder f;
  kxtest::TempDir outside;
  outside.Write("victim.txt", "keep me");
  std::filesystem::create_symlink(outside.File("victim.txt"), f.DataPath(0) + ".tmp");
  ASSERT_TRUE(f.store->Set("locked_A", "1"));
  ASSERT_TRUE(f.store->Set("locked_A", "0"));
  EXPECT_EQ(f.Read(outside.File("victim.txt")), "keep me");
  f.Open();
  EXPECT_EQ(f.Get("locked_A"), "0") << "the data file is the store's own, not the link";
}

// Runs in a scratch current folder and goes back afterwards.
struct InFolder {
  // The old folder is stored by the member initializer, which runs before the body changes it.
  explicit InFolder(const std::string& path) : previous(std::filesystem::current_path()) { std::filesystem::current_path(path); }
  // The current folder belongs to the whole process, so it must go back even when a failed
  // assertion leaves the test early, or later tests would resolve relative paths against it.
  ~InFolder() { std::filesystem::current_path(previous); }
  std::filesystem::path previous;
};

TEST(DataFileHostilePaths, ARelativeDataFolderListsFullPathsAndReadsOldRelativeOnes) {
  kxtest::TempDir root;
  // Declared after root and thus destroyed before it, so the process has left the scratch folder
  // by the time that folder's own object is destroyed.
  InFolder here(root.path);
  // Taken from the system after the change of folder and not from root.path, because the two texts
  // can differ when the temporary path contains a symbolic link.
  const std::string absolute = std::filesystem::current_path().string() + "/data";
  {
    kx::PreferenceStore prefs("data/prefs.json");
    storage::KeyValueStore store("data", prefs);
    ASSERT_TRUE(store.Set("locked_A", "1"));
    EXPECT_EQ(store.Folder(), absolute);
    // A second preference store reads the file anew, which shows that the full path was saved to
    // disk and not just set in memory.
    EXPECT_EQ(kx::PreferenceStore("data/prefs.json").GetString("file_path"),
              kvformat::EncodeFilePaths({absolute + "/data_0_file.json"}));
  }
  {
    kx::PreferenceStore prefs("data/prefs.json");
    prefs.SetString("file_path", kvformat::EncodeFilePaths({"data/data_0_file.json"}));  // as written before
    ASSERT_TRUE(prefs.Save());
  }
  kx::PreferenceStore prefs("data/prefs.json");
  kx::LogCapture log;
  // The trailing slash must not matter: "data/" and "data" have to lead to the same full folder
  // path.
  storage::KeyValueStore store("data/", prefs);
  EXPECT_EQ(store.Find("locked_A") ? *store.Find("locked_A") : "<absent>", "1");
  // The relative entry is the store's own file in an older notation, so it must not be logged as a
  // path outside the folder.
  for (const auto& e : log.Entries()) EXPECT_LT(e.level, kx::LogLevel::Warning) << e.message;
  // Loading replaces the relative entry with the full path.
  EXPECT_EQ(prefs.GetString("file_path"), kvformat::EncodeFilePaths({absolute + "/data_0_file.json"}));
}

// Delete has to remove each line with the key, in both files. If only the winning line went, the
// next load would find "second" and the key would be back.
TEST(DataFileDelete, DeletedKeysStayDeletedWhenOlderCopiesExist) {
  StoreFolder f;
  // Files written by two stores of earlier versions can hold a key more than once.
  f.dir.Write("data_0_file.json",
              "{\"key\":\"x\",\"value\":\"first\"}\n{\"key\":\"y\",\"value\":\"y\"}\n"
              "{\"key\":\"x\",\"value\":\"second\"}\n{\"key\":\"z\",\"value\":\"z\"}\n");
  f.dir.Write("data_1_file.json", "{\"key\":\"x\",\"value\":\"other file\"}\n{\"key\":\"w\",\"value\":\"w\"}\n");
  f.Open();
  ASSERT_EQ(f.Get("x"), "first");
  ASSERT_TRUE(f.store->Delete("x"));
  EXPECT_EQ(f.Get("x"), "<absent>");
  EXPECT_EQ(f.ReadData(0), "{\"key\":\"y\",\"value\":\"y\"}\n{\"key\":\"z\",\"value\":\"z\"}\n");
  EXPECT_EQ(f.ReadData(1), "{\"key\":\"w\",\"value\":\"w\"}\n");
  // The records after the removed lines keep their places for later rewrites.
  ASSERT_TRUE(f.store->Set("z", "Z"));
  ASSERT_TRUE(f.store->Set("w", "W"));
  f.Open();
  EXPECT_EQ(f.Get("x"), "<absent>");
  EXPECT_EQ(f.Get("y"), "y");
  EXPECT_EQ(f.Get("z"), "Z");
  EXPECT_EQ(f.Get("w"), "W");
}

// After "a" is removed, "c" moves from the third line to the second, and the following Set must
// find it there without touching "b".
TEST(DataFileDelete, DeleteKeyShiftsLaterLinesAndDeleteAllKeepsOtherFiles) {
  StoreFolder f;
  for (const char* k : {"a", "b", "c"}) ASSERT_TRUE(f.store->Set(k, k));
  ASSERT_TRUE(f.store->Delete("a"));
  ASSERT_TRUE(f.store->Set("c", "C"));
  EXPECT_EQ(f.ReadData(0), "{\"key\":\"b\",\"value\":\"b\"}\n{\"key\":\"c\",\"value\":\"C\"}\n");
  f.dir.Write("other_subsystem.json", "{}");
  // Removes the store's data files and its list entry in the preferences, but neither the
  // preferences file nor files of others in the same folder.
  ASSERT_TRUE(f.store->DeleteAll());
  EXPECT_EQ(f.store->Count(), 0u);
  EXPECT_FALSE(kx::files::Exists(f.DataPath(0)));
  EXPECT_TRUE(kx::files::Exists(f.dir.File("other_subsystem.json")));
  EXPECT_TRUE(kx::files::Exists(f.PrefsPath()));
  EXPECT_EQ(f.SavedFileList(), "<absent>");
  // With no files left, numbering starts again at 0.
  ASSERT_TRUE(f.store->Set("z", "1"));
  EXPECT_EQ(f.ReadData(0), "{\"key\":\"z\",\"value\":\"1\"}\n");
}

}  // namespace
