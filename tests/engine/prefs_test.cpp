// Hostile and damaged preference files, and the player-file writes beneath them: nothing the
// player saved is lost, nothing outside the data folder is touched.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <set>

#include "engine/core/files.h"
#include "engine/core/log.h"
#include "engine/prefs/preference_store.h"
#include "support/test_world.h"

using kxtest::TempDir;
namespace fs = std::filesystem;

namespace {

// Every entry of a folder, links not followed: kind and content.
std::map<std::string, std::string> Snapshot(const std::string& folder) {
  std::map<std::string, std::string> out;
  std::error_code ec;
  // The error_code forms end the loop on a failure instead of throwing out of the test.
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    // Looks at the entry itself, so a link is recorded by its target and not by what it points to.
    // Permissions are part of a file's entry, so a changed mode shows as a difference too.
    const auto status = it->symlink_status();
    std::string& entry = out[it->path().string()];
    // The special kinds are sorted out before the last branch reads content, since opening a FIFO
    // to read it waits for a writer.
    if (fs::is_symlink(status)) entry = "link to " + fs::read_symlink(it->path()).string();
    else if (fs::is_directory(status)) entry = "folder";
    else if (fs::is_fifo(status)) entry = "fifo";
    else entry = "file " + std::to_string(static_cast<int>(status.permissions())) + ": " +
                 kx::files::ReadText(it->path().string()).value_or("<unreadable>");
  }
  return out;
}

// Drops paths and permissions, so a file that was renamed still matches: "file 420: mine" becomes
// "mine". The first ": " is the one after the mode, so one inside the content does no harm. A
// multiset keeps equal contents apart, which lets Check count them.
std::multiset<std::string> FileContents(const std::map<std::string, std::string>& snapshot) {
  std::multiset<std::string> out;
  for (const auto& [path, entry] : snapshot)
    if (entry.starts_with("file ")) out.insert(entry.substr(entry.find(": ") + 2));
  return out;
}

const std::string kRatedFile = R"({"values": {"Rated": {"t": "i", "v": 1}}})";

// One case for Check. The savable flag picks what is expected afterwards: an untouched folder, or
// a rewritten file with the damaged original kept.
struct HostileFile {
  const char* name;
  std::function<void(const TempDir& data, const TempDir& outside)> plant;
  std::string message;  // logged while loading; empty: nothing above an info is logged
  bool savable;         // a later change may be written over it
  // Runs after loading and before the store is changed. Null where the common checks are enough.
  std::function<void(const kx::PreferenceStore&, const TempDir&)> loaded = nullptr;
  std::function<void(const TempDir&)> saved = nullptr;  // after the store wrote its change
};

// Things at the path that are not a regular file must stay as they are and make saving fail. Files
// that can be read but are wrong in part or in whole keep what is usable and can be saved over.
std::vector<HostileFile> HostileFiles() {
  return {
      {"a folder named prefs.json",
       [](const TempDir& d, const TempDir&) { d.Write("prefs.json/inside.txt", "mine"); },
       "is a folder", false},
      {"a FIFO named prefs.json",
       [](const TempDir& d, const TempDir&) { ASSERT_EQ(::mkfifo(d.File("prefs.json").c_str(), 0644), 0); },
       "is not a regular file", false},
      {"a link to a file outside the data folder",
       [](const TempDir& d, const TempDir& outside) {
         // Valid content on purpose: if the link were followed, "Rated" would load and the check
         // below would fail.
         outside.Write("elsewhere.json", kRatedFile);
         fs::create_symlink(outside.File("elsewhere.json"), d.File("prefs.json"));
       },
       "is a symbolic link", false,
       [](const kx::PreferenceStore& p, const TempDir&) { EXPECT_FALSE(p.HasKey("Rated")) << "read through the link"; }},
      {"wrong-typed entries",
       [](const TempDir& d, const TempDir&) {
         // Three ways to be wrong: text under an integer type, a bare number instead of an entry,
         // and 2^64 - 1, which no signed 64-bit integer holds. The message lists the names in
         // alphabetical order, not in file order.
         d.Write("prefs.json", R"({"values": {"good": {"t": "i", "v": 3}, "bad": {"t": "i", "v": "x"}, "odd": 5,
                                              "huge": {"t": "i", "v": 18446744073709551615}}})");
       },
       "were skipped: 'bad', 'huge', 'odd'; the original is kept aside as ", true,
       [](const kx::PreferenceStore& p, const TempDir& d) {
         EXPECT_EQ(p.GetInt("good"), 3);
         EXPECT_TRUE(kx::files::Exists(d.File("prefs.json.damaged-1")));
       },
       [](const TempDir& d) { EXPECT_EQ(kx::PreferenceStore(d.File("prefs.json")).GetInt("good"), 3); }},
      {"integers beyond 32 bits",
       [](const TempDir& d, const TempDir&) {
         // 2^40 and 2^63 - 1 fit 64 bits but not an int. GetInt answers with the default for
         // "big", yet nothing counts as damaged, and a later save must write the digits back
         // unchanged.
         d.Write("prefs.json", R"({"values": {"big": {"t": "i", "v": 1099511627776},
                                              "max": {"t": "i", "v": 9223372036854775807}, "small": {"t": "i", "v": -5}}})");
       },
       "", true,
       [](const kx::PreferenceStore& p, const TempDir&) {
         EXPECT_EQ(p.GetInt("big", 7), 7) << "out of int range reads as the default";
         EXPECT_EQ(p.GetInt("small"), -5);
       },
       [](const TempDir& d) {
         const std::string text = kx::files::ReadText(d.File("prefs.json")).value_or("");
         EXPECT_NE(text.find("1099511627776"), std::string::npos) << text;
         EXPECT_NE(text.find("9223372036854775807"), std::string::npos) << text;
       }},
      {"a float of 1e300",
       [](const TempDir& d, const TempDir&) {
         // The largest float is about 3.4e38, so this value cannot be held as one.
         d.Write("prefs.json", R"({"values": {"far": {"t": "f", "v": 1e300}, "speed": {"t": "f", "v": 0.5}}})");
       },
       "were skipped: 'far'", true,
       [](const kx::PreferenceStore& p, const TempDir&) { EXPECT_EQ(p.GetFloat("speed"), 0.5f); },
       [](const TempDir& d) {
         // JSON has no way to write infinity, so a value that overflowed could end up in the file
         // as null.
         const std::string text = kx::files::ReadText(d.File("prefs.json")).value_or("");
         EXPECT_EQ(text.find("null"), std::string::npos) << text;
       }},
      {"a damaged file with 999 copies aside already",
       [](const TempDir& d, const TempDir&) {
         d.Write("prefs.json", "{\"values\": {");
         // Each copy has its own text, so Check would notice if one were overwritten. The next
         // free number has four digits.
         for (int n = 1; n <= 999; ++n) d.Write("prefs.json.damaged-" + std::to_string(n), "copy " + std::to_string(n));
       },
       "kept aside as ", true,
       [](const kx::PreferenceStore&, const TempDir& d) {
         EXPECT_EQ(kx::files::ReadText(d.File("prefs.json.damaged-1000")).value_or(""), "{\"values\": {");
       }},
  };
}

// Plants the case, records both folders, then loads, changes and saves through a store and
// compares the folders afterwards. The store is destroyed before the comparison, so anything it
// writes on the way out counts too.
void Check(const HostileFile& c) {
  // All the cases in the table run inside one test, so the name has to be added to each failure.
  SCOPED_TRACE(c.name);
  TempDir data, outside;
  c.plant(data, outside);
  const auto before = Snapshot(data.path), beforeOutside = Snapshot(outside.path);
  kx::LogCapture log;
  {
    kx::PreferenceStore prefs(data.File("prefs.json"));
    if (c.message.empty()) {
      for (const auto& e : log.Entries()) EXPECT_LT(e.level, kx::LogLevel::Warning) << e.message;
    } else {
      EXPECT_TRUE(log.Contains(c.message)) << (log.Entries().empty() ? "" : log.Entries().back().message);
    }
    if (c.loaded) c.loaded(prefs, data);
    // Gives Save something to write; without a change, a file that must not be replaced would not
    // be put to the test.
    prefs.SetInt("EnableVibration", 0);
    EXPECT_EQ(prefs.Save(), c.savable);
    // A second failure must still be reported to the caller, but the log below holds one message
    // for both.
    EXPECT_EQ(prefs.Save(), c.savable) << "a retry";
    EXPECT_EQ(prefs.SaveFailing(), !c.savable);
    EXPECT_EQ(log.Count("Preferences not saved"), c.savable ? 0u : 1u) << "a failed save is logged once";
  }
  EXPECT_EQ(Snapshot(outside.path), beforeOutside);
  if (!c.savable) {
    EXPECT_EQ(Snapshot(data.path), before) << "the file is left exactly as it was";
  } else {
    // Every other file is still there; a damaged original is kept aside, byte for byte.
    auto previous = before;
    // Taken out of the comparison because the save replaces this file. Its content is looked up on
    // its own below if the case counts as damaged.
    const std::string original = previous[data.File("prefs.json")];
    previous.erase(data.File("prefs.json"));
    const auto after = FileContents(Snapshot(data.path));
    // Expects exactly one match, so a case must not plant two files with the same content.
    for (const auto& content : FileContents(previous)) EXPECT_EQ(after.count(content), 1u) << content;
    if (!c.message.empty()) {
      EXPECT_EQ(after.count(original.substr(original.find(": ") + 2)), 1u) << "kept aside";
    }
    // A separate capture, so that only messages from loading the newly saved file are judged.
    kx::LogCapture reopen;
    kx::PreferenceStore again(data.File("prefs.json"));
    EXPECT_EQ(again.GetInt("EnableVibration", 1), 0);
    for (const auto& e : reopen.Entries()) EXPECT_LT(e.level, kx::LogLevel::Warning) << "saved clean: " << e.message;
    if (c.saved) c.saved(data);
  }
}

TEST(HostilePreferenceFiles, NothingSavedIsLostAndNothingOutsideIsTouched) {
  for (const HostileFile& c : HostileFiles()) Check(c);
}

TEST(HostilePreferenceFiles, AnUnreadableFileIsLeftAlone) {
  // Root reads the file whatever its mode, so the expected failure could not occur.
  if (::geteuid() == 0) GTEST_SKIP() << "running as root: permissions deny nothing (a folder named prefs.json covers the I/O error)";
  Check({"permission denied",
         [](const TempDir& d, const TempDir&) {
           d.Write("prefs.json", kRatedFile);
           ::chmod(d.File("prefs.json").c_str(), 0);
         },
         "Permission denied", false});
}

// A refused value leaves things as they were: "speed" keeps its earlier 0.25, in memory and on
// disk, and "other" is not created at all.
TEST(HostilePreferenceFiles, NonFiniteFloatsAreNeverStored) {
  TempDir dir;
  kx::LogCapture log;
  kx::PreferenceStore prefs(dir.File("prefs.json"));
  prefs.SetFloat("speed", 0.25f);
  prefs.SetFloat("speed", std::numeric_limits<float>::infinity());
  prefs.SetFloat("other", std::numeric_limits<float>::quiet_NaN());
  EXPECT_TRUE(log.Contains("is not a finite number"));
  ASSERT_TRUE(prefs.Save());
  EXPECT_EQ(kx::PreferenceStore(dir.File("prefs.json")).GetFloat("speed"), 0.25f);
  EXPECT_FALSE(prefs.HasKey("other"));
}

TEST(PlayerFileWrites, LinksAtTheTargetOrTheOldTemporaryNameAreNeverFollowed) {
  TempDir data, outside;
  outside.Write("victim.txt", "keep me");
  const std::string target = data.File("data_0_file.json");
  // First the link sits at the plain ".tmp" name, where a writer with a fixed temporary name would
  // write through it into the victim. Further down it sits at the target itself.
  fs::create_symlink(outside.File("victim.txt"), target + ".tmp");
  ASSERT_TRUE(kx::files::WriteTextAtomic(target, "one\n"));
  fs::remove(target);
  fs::create_symlink(outside.File("victim.txt"), target);
  ASSERT_TRUE(kx::files::WriteTextAtomic(target, "two\n"));

  EXPECT_EQ(kx::files::ReadText(outside.File("victim.txt")).value_or(""), "keep me");
  // Asks about the entry itself, as following a link would report a regular file in either case.
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(target))) << "the link itself was replaced";
  EXPECT_EQ(kx::files::ReadText(target).value_or(""), "two\n");
  // The first link is still in place, and ReadOwnFile refuses it instead of returning the victim's
  // text.
  EXPECT_EQ(kx::files::ReadOwnFile(target + ".tmp").status, kx::files::OwnRead::Status::NotRegular);
}

// A folder that is not empty cannot be replaced by a file, so the write fails at its last step.
// The temporary file must be gone by then, or the snapshot would hold a third entry.
TEST(PlayerFileWrites, AFailedWriteLeavesNoTemporaryFile) {
  TempDir data;
  data.Write("prefs.json/inside.txt", "mine");
  std::string error;
  EXPECT_FALSE(kx::files::WriteTextAtomic(data.File("prefs.json"), "{}", &error));
  EXPECT_NE(error.find("cannot replace"), std::string::npos) << error;
  EXPECT_EQ(Snapshot(data.path).size(), 2u) << "only the folder and its file";
}

// With only number 7 taken, the next copy gets 8: numbers go on from the highest and gaps are not
// filled. CopyAside leaves the file in place, which is why KeepAside can still move it to 9.
TEST(PlayerFileWrites, CopiesAsideNeverReplaceOneAnother) {
  TempDir data;
  data.Write("f.json", "original");
  data.Write("f.json.damaged-7", "older copy");
  EXPECT_EQ(kx::files::CopyAside(data.File("f.json"), "original"), data.File("f.json.damaged-8"));
  EXPECT_EQ(kx::files::KeepAside(data.File("f.json")), data.File("f.json.damaged-9"));
  EXPECT_EQ(kx::files::ReadText(data.File("f.json.damaged-7")).value_or(""), "older copy");
  EXPECT_EQ(kx::files::ReadText(data.File("f.json.damaged-9")).value_or(""), "original");
  EXPECT_FALSE(kx::files::Exists(data.File("f.json")));
}

// A relative folder is fixed to the current directory, and the "." and the trailing slash are
// dropped. An absolute one comes back unchanged.
TEST(PlayerFileWrites, TheDataFolderIsAbsolute) {
  const std::string cwd = fs::current_path().string();
  EXPECT_EQ(kx::files::PlayerDataFolder("saves/./kalvex/"), cwd + "/saves/kalvex");
  EXPECT_EQ(kx::files::PlayerDataFolder("/var/kalvex"), "/var/kalvex");
}

}  // namespace

namespace {

// Clearing up must be narrow. Each of the two survivors differs from the removed file in one
// respect: the form of the suffix, or the file it belongs to.
TEST(PlayerFileWrites, TemporaryFilesACrashLeftAreRemovedOnLoad) {
  TempDir data;
  data.Write("prefs.json", kRatedFile);
  data.Write("prefs.json.tmp-0a1b2c3d4e", "half written");
  data.Write("prefs.json.tmp-mine", "not ours");
  data.Write("other.json.tmp-0a1b2c3d4e", "another file's");
  kx::PreferenceStore prefs(data.File("prefs.json"));
  EXPECT_EQ(prefs.GetInt("Rated"), 1);
  EXPECT_FALSE(kx::files::Exists(data.File("prefs.json.tmp-0a1b2c3d4e")));
  EXPECT_TRUE(kx::files::Exists(data.File("prefs.json.tmp-mine")));
  EXPECT_TRUE(kx::files::Exists(data.File("other.json.tmp-0a1b2c3d4e")));
}

}  // namespace
