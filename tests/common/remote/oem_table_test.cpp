#include "common/remote/oem_table.h"

#include "platform/client_paths.h"
#include "platform/registry.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

namespace {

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

  const auto row = table.Get("oem.channel.client_update_info.2000");
  ASSERT_TRUE(row);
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
  table.Set({oem::ClientUpdateInfoKey(9), R"({"version":"1"})", false, ""});
  EXPECT_FALSE(table.GetClientUpdateInfo(9));
  EXPECT_TRUE(table.Get(oem::ClientUpdateInfoKey(9)));  // left in place
  table.SetClientUpdateInfo(9, SampleInfo(false));
  EXPECT_TRUE(table.GetClientUpdateInfo(9));
}

TEST(OemTable, UnopenableFileBehavesAsAnEmptyCache) {
  testsupport::TempDir dir;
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

class OemChannelMarkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ClientPaths::Instance().Init(L"Quorvex");
    key = ClientPaths::Instance().GetRegistryKey(ComponentKind::kData);
    RegDeleteKeyValueW(HKEY_LOCAL_MACHINE, key.c_str(), L"OemCounter");
  }
  void TearDown() override { RegDeleteKeyValueW(HKEY_LOCAL_MACHINE, key.c_str(), L"OemCounter"); }
  int64_t Counter() { return RegReadQword(HKEY_LOCAL_MACHINE, key, L"OemCounter", -1); }
  std::wstring key;
};

TEST_F(OemChannelMarkTest, OrsTheChannelBitOncePerProcess) {
  struct Case {
    int64_t before;  // -1: absent
    const char* name;
    int64_t after;
  };
  const Case cases[] = {
      {-1, "kvq", 1}, {6, "kvq", 7}, {1, "kvq", 1}, {0, "wumogame", 8},
      {3, "selo", 7}, {-1, "other", -1}, {5, "rask", 7},
  };
  for (const Case& c : cases) {
    RegDeleteKeyValueW(HKEY_LOCAL_MACHINE, key.c_str(), L"OemCounter");
    if (c.before >= 0) ASSERT_TRUE(RegWriteQword(HKEY_LOCAL_MACHINE, key, L"OemCounter", c.before));
    OemChannelMark mark;
    mark.MarkOemChannel(c.name);
    EXPECT_EQ(Counter(), c.after) << c.name << " over " << c.before;
    mark.MarkOemChannel("wumogame");  // a second call does nothing
    EXPECT_EQ(Counter(), c.after) << c.name;
  }
}

}  // namespace
