// DataManager and DataManagerGS in a running world: one shared store, singleton objects.
#include <gtest/gtest.h>

#include <clocale>
#include <locale>

#include "engine/core/files.h"
#include "storage/data_manager.h"
#include "storage/key_value_store.h"
#include "storage/storage_context.h"
#include "support/test_world.h"

using kxtest::TempDir;
using kxtest::TestWorld;

namespace {

// Both classes must work on one store. The file shows their records in the order of the calls,
// which two stores with separate indexes could not keep up without overwriting each other's lines.
TEST(DataManagers, InterleavedWritesOfBothStoresSurviveARestart) {
  TempDir dir;
  {
    TestWorld w(dir.path);
    StorageContext::Of(*w);
    ASSERT_TRUE(DataManager::SetInt("locked_X", 1));
    ASSERT_TRUE(DataManagerGS::SetInt("Gp1Lvl2", 1));
    ASSERT_TRUE(DataManager::SetInt("locked_Y", 1));
    ASSERT_TRUE(DataManagerGS::SetFloat("vsr1", 0.25f));
    EXPECT_EQ(DataManagerGS::GetInt("locked_X", 0), 1) << "one index";
    w.Step();
  }
  EXPECT_EQ(kx::files::ReadText(dir.File("data_0_file.json")).value_or(""),
            "{\"key\":\"locked_X\",\"value\":\"1\"}\n{\"key\":\"Gp1Lvl2\",\"value\":\"1\"}\n"
            "{\"key\":\"locked_Y\",\"value\":\"1\"}\n{\"key\":\"vsr1\",\"value\":\"0.25\"}\n");
  // The first world has been destroyed with its block, so these values can only come from the
  // files in the folder.
  TestWorld w(dir.path);
  StorageContext::Of(*w);
  EXPECT_EQ(DataManager::GetInt("locked_X", 0), 1);
  EXPECT_EQ(DataManager::GetInt("locked_Y", 0), 1);
  EXPECT_EQ(DataManagerGS::GetInt("Gp1Lvl2", 0), 1);
  EXPECT_EQ(DataManagerGS::GetFloat("vsr1", 0.0f), 0.25f);
}

// The static calls reach whichever storage context is current. A newer world takes that place, and
// when it goes the older world's context must return instead of leaving a pointer to a destroyed
// one.
TEST(DataManagers, AWorldKeepsItsStorageWhenALaterWorldGoes) {
  TempDir first, second;
  TestWorld a(first.path);
  StorageContext::Of(*a);
  {
    TestWorld b(second.path);
    StorageContext::Of(*b);
    ASSERT_TRUE(DataManager::SetInt("locked_B", 1));
  }
  // Without being asked again, the first world's storage serves once more.
  EXPECT_EQ(StorageContext::Current(), a->FindSystem<StorageContext>());
  EXPECT_TRUE(DataManager::SetInt("locked_A", 1));
  EXPECT_EQ(DataManager::GetInt("locked_A", 0), 1);
  EXPECT_EQ(DataManager::GetInt("locked_B", 0), 0) << "the first world's own store";
  EXPECT_TRUE(kx::files::Exists(first.File("data_0_file.json")));
}

// The default stands for a missing key only. Text that is present but is not a valid integer gives
// 0, so "12abc" yields neither 12 nor the default 7.
TEST(DataManagers, ValuesParseStrictlyAndDefaultsOnlyWhenAbsent) {
  TestWorld w;  // no data folder: memory only
  StorageContext::Of(*w);
  DataManager::SetString("text", "abc");
  DataManager::SetString("partial", "12abc");
  DataManager::SetString("comma", "0,5");
  // Larger than the 32-bit maximum of 2147483647; it reads as 0 and is not clamped.
  DataManager::SetString("big", "99999999999");
  EXPECT_EQ(DataManager::GetInt("text", 7), 0);
  EXPECT_EQ(DataManager::GetInt("partial", 7), 0);
  EXPECT_EQ(DataManager::GetInt("big", 7), 0);
  EXPECT_EQ(DataManager::GetInt("absent", 7), 7);
  EXPECT_EQ(DataManager::GetFloat("comma", 1.0f), 0.5f) << "text from a decimal-comma device";
  EXPECT_EQ(DataManager::GetFloat("text", 1.0f), 0.0f);
  EXPECT_TRUE(DataManager::HasKey("text"));
  EXPECT_TRUE(DataManager::DeleteKey("text"));
  EXPECT_FALSE(DataManager::HasKey("text"));
  DataManager::SetInt("neg", -42);
  EXPECT_EQ(DataManager::GetString("neg"), "-42");
}

// A device language with a decimal comma and digit grouping.
struct CommaNumbers : std::numpunct<char> {
  char do_decimal_point() const override { return ','; }
  char do_thousands_sep() const override { return '.'; }
  // The character with value 3 means groups of three digits, so a stream using this locale would
  // print 1234567 as 1.234.567.
  std::string do_grouping() const override { return "\3"; }
};

TEST(DataManagers, NumbersAreTheSameInEveryLanguage) {
  TestWorld w;
  StorageContext::Of(*w);
  // The locale owns the facet through its reference count, so the new needs no delete.
  std::locale previous = std::locale::global(std::locale(std::locale::classic(), new CommaNumbers));
  std::setlocale(LC_ALL, "C.UTF-8");
  DataManager::SetFloat("f", 0.5f);
  DataManager::SetInt("i", 1234567);
  // Fixed notation with six decimals would turn this value into 0.000000, so it checks that small
  // numbers keep their digits.
  DataManager::SetFloat("tiny", 1e-7f);
  // Restored before the checks, so only the writes run under the comma format.
  std::locale::global(previous);
  EXPECT_EQ(DataManager::GetString("f"), "0.5");
  EXPECT_EQ(DataManager::GetString("i"), "1234567");
  EXPECT_EQ(DataManager::GetFloat("tiny"), 1e-7f) << "round-trips exactly";
  std::setlocale(LC_ALL, "C");
}

TEST(DataManagers, SingletonObjectsPersistAndCopiesDestroyThemselves) {
  TestWorld w;
  StorageContext::Of(*w);
  DataManager* first = DataManager::Instance();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->Owner().Name(), "DataManager");
  EXPECT_EQ(DataManagerGS::Instance()->Owner().Name(), "DataManagerGS");
  // The two classes are different types, so their addresses are compared as void pointers.
  EXPECT_NE(static_cast<void*>(DataManagerGS::Instance()), static_cast<void*>(first));
  kx::SceneObject* copy = w->CreateObject("Copy");
  copy->AddComponent<DataManager>();
  // Written while the copy still exists: its removal in the next step must not take the stored
  // value along.
  DataManager::SetInt("a", 1);
  w.Step();
  EXPECT_EQ(w->FindObject("Copy"), nullptr);
  w->RegisterScene("Next", [](kx::World&, kx::Scene&) {});
  w->LoadScene("Next");
  w.Step();
  // Same pointer as before the load, so the object itself survived and was not created again.
  EXPECT_EQ(DataManager::Instance(), first) << "kept across the scene load";
  EXPECT_EQ(DataManager::GetInt("a", 0), 1);
}

}  // namespace
