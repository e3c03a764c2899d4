/*
 * Checks how update answers are cached per numeric channel, in a table file and in a registry key
 * under the machine hive, and how a front cache picks one of the two by whether the process is
 * elevated. SampleInfo supplies the answers that are written, read back and compared. The tests of
 * a single store mostly work in a temporary folder or key, while the fixtures use the real
 * per-user table and machine keys and so clean up after themselves. The last test covers a
 * separate registry counter that collects one bit per channel name.
 */
#include "common/remote/oem_table.h"

#include "platform/client_paths.h"
#include "platform/encoding.h"
#include "platform/registry.h"
#include "platform/windows_helpers.h"
#include "support/cached_update_answer.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

namespace {

// The braces fill a component in the order size, type, name, url, md5, version. Without
// with_exp_id the field keeps its default, and the stored JSON then has no exp_id key at all.
data::ClientUpdateInfo SampleInfo(bool with_exp_id) {
  data::ClientUpdateInfo info;
  info.version = "5.1.0.7";
  if (with_exp_id) info.exp_id = "exp_a";
  info.components.push_back({2048, 1, "engine", "https://h/engine.7z", "AA11", "5.1.0"});
  info.components.push_back({4096, 3, "image", "https://h/image.7z", "BB22", "2.0"});
  return info;
}

TEST(OemTable, KeepsOneAnswerPerChannel) {
  testsupport::TempDir dir;
  oem::OemTable table((dir / "OTable.db").wstring());
  EXPECT_FALSE(table.GetClientUpdateInfo(2000));
  table.SetClientUpdateInfo(2000, SampleInfo(true));
  table.SetClientUpdateInfo(2001, SampleInfo(false));
  EXPECT_EQ(table.GetClientUpdateInfo(2000), std::optional<data::ClientUpdateInfo>(SampleInfo(true)));
  EXPECT_EQ(table.GetClientUpdateInfo(2001), std::optional<data::ClientUpdateInfo>(SampleInfo(false)));

  // The key is written out to pin the stored format. Deleting through ClientUpdateInfoKey(2000)
  // further down must hit this same row.
  const auto row = table.Get("oem.channel.client_update_info.2000");
  ASSERT_TRUE(row);
  // The text is compared byte for byte: compact JSON with the keys of each object in alphabetical
  // order, whatever order the fields were set in.
  EXPECT_EQ(row->value,
            R"({"components":[{"md5":"AA11","name":"engine","size":2048,"type":1,"url":"https://h/engine.7z","version":"5.1.0"},)"
            R"({"md5":"BB22","name":"image","size":4096,"type":3,"url":"https://h/image.7z","version":"2.0"}],)"
            R"("exp_id":"exp_a","version":"5.1.0.7"})");
  EXPECT_FALSE(row->encrypt);
  EXPECT_TRUE(row->json_data.empty());
  const auto plain = table.Get("oem.channel.client_update_info.2001");
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->value.find("exp_id"), std::string::npos);

  table.Delete(oem::ClientUpdateInfoKey(2000));
  EXPECT_FALSE(table.GetClientUpdateInfo(2000));
  EXPECT_TRUE(table.GetClientUpdateInfo(2001));
}

TEST(OemTable, UnreadableRowCountsAsNoEntryUntilReplaced) {
  testsupport::TempDir dir;
  oem::OemTable table((dir / "OTable.db").wstring());
  // Well-formed JSON, but with a version and no components it does not count as an answer.
  table.Set({oem::ClientUpdateInfoKey(9), R"({"version":"1"})", false, ""});
  EXPECT_FALSE(table.GetClientUpdateInfo(9));
  EXPECT_TRUE(table.Get(oem::ClientUpdateInfoKey(9)));  // left in place
  table.SetClientUpdateInfo(9, SampleInfo(false));
  EXPECT_TRUE(table.GetClientUpdateInfo(9));
}

TEST(OemTable, UnopenableFileBehavesAsAnEmptyCache) {
  testsupport::TempDir dir;
  // A regular file stands where the path needs a folder, so the table can be neither opened nor
  // created. Writing to it must then be harmless and reading must find nothing.
  testsupport::WriteFile(dir / "file", "x");
  oem::OemTable table((dir / "file" / "OTable.db").wstring());
  table.SetClientUpdateInfo(1, SampleInfo(true));
  EXPECT_FALSE(table.GetClientUpdateInfo(1));
}

TEST(OemTable, DefaultFileLivesInTheDbFolder) {
  ClientPaths::Instance().Init(L"Quorvex");
  const std::wstring path = oem::DefaultOemTablePath();
  EXPECT_EQ(path, ClientPaths::Instance().GetUserDataDir(UserDataDirKind::kDb) + L"\\OTable.db");
}

TEST(MachineUpdateCache, KeepsOneAnswerPerChannelAsTheTableWouldWriteIt) {
  testsupport::TempRegKey key(HKEY_LOCAL_MACHINE);
  oem::MachineUpdateCache cache(key.path());
  EXPECT_FALSE(cache.GetClientUpdateInfo(2000));
  cache.SetClientUpdateInfo(2000, SampleInfo(true));
  cache.SetClientUpdateInfo(2001, SampleInfo(false));
  EXPECT_EQ(cache.GetClientUpdateInfo(2000), std::optional<data::ClientUpdateInfo>(SampleInfo(true)));
  EXPECT_EQ(cache.GetClientUpdateInfo(2001), std::optional<data::ClientUpdateInfo>(SampleInfo(false)));
  // The registry value carries the same name as the table's row and the same JSON text.
  EXPECT_EQ(WideToUtf8(RegReadString(HKEY_LOCAL_MACHINE, key.path(),
                                     L"oem.channel.client_update_info.2001", L"")),
            ClientUpdateInfoToJson(SampleInfo(false)).dump());
  cache.Delete(oem::ClientUpdateInfoKey(2000));
  EXPECT_FALSE(cache.GetClientUpdateInfo(2000));
  EXPECT_TRUE(cache.GetClientUpdateInfo(2001));
  // A value that is not an answer counts as none.
  RegWriteString(HKEY_LOCAL_MACHINE, key.path(), L"oem.channel.client_update_info.9", L"{\"version\":\"1\"}");
  EXPECT_FALSE(cache.GetClientUpdateInfo(9));
}

// The user's OTable.db is any of the user's programs' to rewrite: an elevated
// process neither reads nor writes it, and keeps its answers beside the
// product key (a failed install removes that key, not the answer).
class ChannelUpdateCacheTest : public ::testing::Test {
 protected:
  static constexpr uint64_t kChannel = 74001;
  void SetUp() override {
    ClientPaths::Instance().Init(L"Quorvex");
    planted_.version = "6.6.6.6";
    planted_.components.push_back({1, 1, "Planted", "https://elsewhere/p.7z", "CC33", "6.6"});
    oem::OemTable().SetClientUpdateInfo(kChannel, planted_);
  }
  // Runs even when a test body fails, so neither the elevation override nor the channel's cached
  // answer leaks into later tests.
  void TearDown() override {
    SetProcessElevatedForTesting(std::nullopt);
    testsupport::ForgetCachedUpdateAnswer(kChannel);
  }
  data::ClientUpdateInfo planted_;
};

// No override is set here, unlike in the next test, so the process itself has to count as
// elevated.
TEST_F(ChannelUpdateCacheTest, ElevatedKeepsItsAnswersInTheMachineHiveOnly) {
  oem::ChannelUpdateCache cache;
  // A miss although the user's table holds the planted row: there is no fallback to that table.
  EXPECT_FALSE(cache.Get(kChannel));
  cache.Set(kChannel, SampleInfo(true));
  EXPECT_EQ(cache.Get(kChannel), std::optional<data::ClientUpdateInfo>(SampleInfo(true)));
  EXPECT_EQ(oem::OemTable().GetClientUpdateInfo(kChannel), std::optional(planted_));
  EXPECT_EQ(oem::MachineUpdateCache().key(), L"SOFTWARE\\Morvath\\QuorvexUpdateCache");

  // Does what a failed install does to the product key; the answer must survive it.
  RegDeleteTreeRecursive(HKEY_LOCAL_MACHINE, ClientPaths::Instance().GetRegistryKey(ComponentKind::kData));
  EXPECT_TRUE(cache.Get(kChannel));

  cache.Delete(kChannel);
  EXPECT_FALSE(cache.Get(kChannel));
  EXPECT_EQ(oem::OemTable().GetClientUpdateInfo(kChannel), std::optional(planted_));
}

TEST_F(ChannelUpdateCacheTest, UnelevatedKeepsUsingTheUsersTable) {
  // Set before the cache is built, so it holds whether elevation is read at construction or on
  // each call.
  SetProcessElevatedForTesting(false);
  oem::ChannelUpdateCache cache;
  EXPECT_EQ(cache.Get(kChannel), std::optional(planted_));
  cache.Set(kChannel, SampleInfo(false));
  EXPECT_EQ(oem::OemTable().GetClientUpdateInfo(kChannel),
            std::optional<data::ClientUpdateInfo>(SampleInfo(false)));
  EXPECT_FALSE(oem::MachineUpdateCache().GetClientUpdateInfo(kChannel));
  cache.Delete(kChannel);
  EXPECT_FALSE(oem::OemTable().GetClientUpdateInfo(kChannel));
}

class OemChannelMarkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ClientPaths::Instance().Init(L"Quorvex");
    key = ClientPaths::Instance().GetRegistryKey(ComponentKind::kData);
    RegDeleteKeyValueW(HKEY_LOCAL_MACHINE, key.c_str(), L"OemCounter");
  }
  void TearDown() override { RegDeleteKeyValueW(HKEY_LOCAL_MACHINE, key.c_str(), L"OemCounter"); }
  // Reads -1 when the value is absent, which matches the marker the cases use for "absent".
  int64_t Counter() { return RegReadQword(HKEY_LOCAL_MACHINE, key, L"OemCounter", -1); }
  std::wstring key;
};

TEST_F(OemChannelMarkTest, OrsTheChannelBitOncePerProcess) {
  struct Case {
    int64_t before;  // -1: absent
    const char* name;
    int64_t after;
  };
  // The rows imply the bits kvq 1, rask 2, selo 4 and wumogame 8. They are ORed, not added: 6 with
  // kvq gives 7, but 1 with kvq stays 1. An unknown name creates no value.
  const Case cases[] = {
      {-1, "kvq", 1}, {6, "kvq", 7}, {1, "kvq", 1}, {0, "wumogame", 8},
      {3, "selo", 7}, {-1, "other", -1}, {5, "rask", 7},
  };
  for (const Case& c : cases) {
    RegDeleteKeyValueW(HKEY_LOCAL_MACHINE, key.c_str(), L"OemCounter");
    if (c.before >= 0) ASSERT_TRUE(RegWriteQword(HKEY_LOCAL_MACHINE, key, L"OemCounter", c.before));
    // A new object for each row, because the "once" is remembered per object: later rows still
    // mark within the same process.
    OemChannelMark mark;
    mark.MarkOemChannel(c.name);
    EXPECT_EQ(Counter(), c.after) << c.name << " over " << c.before;
    // If this call counted, the rask row would end at 15 instead of 7. In the "other" row the
    // value stays absent, so an unknown name uses up the single call too.
    mark.MarkOemChannel("wumogame");  // a second call does nothing
    EXPECT_EQ(Counter(), c.after) << c.name;
  }
}

}  // namespace
