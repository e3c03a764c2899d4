/*
 * Writes rows through ConfigTable and then reads the database file directly, so that what is
 * stored and what the table returns are checked apart. Encryption depends on a key source passed
 * to the constructor; with none given, the device id is used. Failures show as false or an empty
 * optional, never as an exception in these cases. The link test also switches the process's
 * elevation and reads the log, so its steps depend on their order.
 */
#include "config_table/config_table.h"

#include "platform/encoding.h"
#include "platform/install_logger.h"
#include "platform/windows_helpers.h"
#include "report/vantor_client.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

namespace {

using config_table::ConfigRecord;
using config_table::ConfigTable;

constexpr char kDeviceId[] = "0123456789abcdef0123456789abcdef";

// The id is captured by value, so the source stays usable after the argument is gone.
config_table::EncryptionKeySource Key(const std::string& id) {
  return [id] { return id; };
}

// The rows as stored, read past the table class.
std::vector<std::tuple<int64_t, std::string, int, std::string>> StoredRows(
    const std::filesystem::path& path) {
  // A connection of its own sees only committed rows, so it also shows that Set has committed by
  // the time it returns.
  SQLite::Database db(WideToUtf8(path.wstring()), SQLite::OPEN_READONLY);
  SQLite::Statement rows(db, "SELECT id,key,encrypt,json_data FROM configs ORDER BY id");
  std::vector<std::tuple<int64_t, std::string, int, std::string>> out;
  while (rows.executeStep())
    out.emplace_back(rows.getColumn(0).getInt64(), rows.getColumn(1).getString(),
                     rows.getColumn(2).getInt(), rows.getColumn(3).getString());
  return out;
}

}  // namespace

TEST(ConfigTable, EncryptedJsonIsStoredAsBase64AndReadBackPlain) {
  // Declared before the tables, so it is destroyed after them, when their database files are
  // closed.
  testsupport::TempDir dir;
  const auto path = dir / L"Configs.db";
  const std::string json = R"({"components":[{"name":"a","md5":"00ff"}],"exp_id":"x"})";
  {
    ConfigTable table(path.wstring(), Key(kDeviceId));
    ASSERT_TRUE(table.Set({"update_2000", "v", true, json}));
    ASSERT_TRUE(table.Set({"plain", "p", false, json}));
    const auto back = table.Get("update_2000");
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->key, "update_2000");
    EXPECT_EQ(back->value, "v");
    EXPECT_TRUE(back->encrypt);
    EXPECT_EQ(back->json_data, json);
    EXPECT_EQ(table.Get("plain")->json_data, json);
  }
  const auto rows = StoredRows(path);
  ASSERT_EQ(rows.size(), 2u);
  // The rows come in id order, so index 0 is the encrypted one, which was written first.
  const std::string& stored = std::get<3>(rows[0]);
  EXPECT_EQ(std::get<2>(rows[0]), 1);
  EXPECT_EQ(stored.find("components"), std::string::npos);
  // Base64 writes three bytes as four characters and pads the last group, so the length is a
  // multiple of four.
  EXPECT_EQ(stored.size() % 4, 0u);
  EXPECT_EQ(stored.find_first_not_of(
                "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
            std::string::npos);
  EXPECT_EQ(std::get<3>(rows[1]), json);

  // Another machine's id cannot read the row; without any id nothing is
  // encrypted or decrypted.
  ConfigTable other(path.wstring(), Key("fedcba9876543210fedcba9876543210"));
  // A wrong key does not hide the row: Get still returns it, only with other text in json_data.
  EXPECT_NE(other.Get("update_2000")->json_data, json);
  ConfigTable keyless(path.wstring(), {});
  // Without a key the row is found but its JSON comes back empty.
  EXPECT_EQ(keyless.Get("update_2000")->json_data, "");
  // Refused as a whole: the row is not stored in plain text instead, as the next line shows.
  EXPECT_FALSE(keyless.Set({"k", "", true, json}));
  EXPECT_FALSE(keyless.Get("k").has_value());
}

TEST(ConfigTable, ReplaceKeepsOneRowPerKeyWithANewId) {
  testsupport::TempDir dir;
  const auto path = dir / L"OTable.db";
  ConfigTable table(path.wstring(), Key(kDeviceId));
  ASSERT_TRUE(table.Set({"k", "first", false, "{}"}));
  ASSERT_TRUE(table.Set({"other", "x", false, ""}));
  // Only "k" and "other" exist and "k" was written first, so its id is at index 0.
  const int64_t first_id = std::get<0>(StoredRows(path)[0]);
  ASSERT_TRUE(table.Set({"k", "second", true, "[1]"}));
  const auto rows = StoredRows(path);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(std::get<1>(rows[1]), "k");
  // Replacing gives the row a new, larger id, so "k" now sorts behind "other"; an update in place
  // would have left it at index 0.
  EXPECT_GT(std::get<0>(rows[1]), first_id);
  EXPECT_EQ(table.Get("k")->value, "second");
  EXPECT_EQ(table.Get("k")->json_data, "[1]");
}

TEST(ConfigTable, MissingAndEmptyKeysAndDelete) {
  testsupport::TempDir dir;
  const auto path = dir / L"sub" / L"deeper" / L"Configs.db";  // folders are made
  {
    ConfigTable table(path.wstring(), Key(kDeviceId));
    ASSERT_TRUE(table.Set({"k", "v", false, ""}));
    // Set accepts an empty key, but Get and Delete take it as no key at all, so this row stays and
    // the count below is still 2.
    ASSERT_TRUE(table.Set({"", "empty key", false, ""}));
    EXPECT_FALSE(table.Get("missing").has_value());
    EXPECT_FALSE(table.Get("").has_value());
    table.Delete("");
    EXPECT_EQ(StoredRows(path).size(), 2u);
    // Deleting a key that is not there is no error.
    table.Delete("missing");
    table.Delete("k");
    EXPECT_FALSE(table.Get("k").has_value());
    ASSERT_TRUE(table.Set({"kept", "v", false, "{}"}));
  }
  // Reopening keeps the rows.
  ConfigTable again(path.wstring(), Key(kDeviceId));
  EXPECT_EQ(again.Get("kept")->json_data, "{}");
}

TEST(ConfigTable, FileThatCannotBeCreatedGivesATableThatFailsQuietly) {
  testsupport::TempDir dir;
  testsupport::WriteFile(dir / L"a_file", "x");
  // A plain file stands where the folder would have to be, so no database can be made; the
  // constructor must still return a usable object.
  ConfigTable table((dir / L"a_file" / L"Configs.db").wstring(), Key(kDeviceId));
  EXPECT_FALSE(table.Set({"k", "v", false, "{}"}));
  EXPECT_FALSE(table.Get("k").has_value());
  table.Delete("k");
}

// A folder of the user's that leads elsewhere through a link (a junction on
// Windows): the elevated installer neither creates a database there nor
// writes into one that is there, and says so in its log; without elevation
// the user's own link is the user's business.
TEST(ConfigTable, DatabaseBehindALinkIsLeftAloneWhenElevated) {
  auto& log = InstallLogger::Instance();
  // Truncated at the start, so that the messages searched at the end come from this run.
  log.Start(testsupport::UniqueName("config_table"), std::ios::trunc);
  testsupport::LinkedTempDir linked;
  ASSERT_TRUE(linked.made());
  {
    ConfigTable table((linked / L"db" / L"Configs.db").wstring(), Key(kDeviceId));
    EXPECT_FALSE(table.Set({"k", "v", false, "{}"}));
    EXPECT_FALSE(table.Get("k").has_value());
  }
  EXPECT_FALSE(std::filesystem::exists(linked.target() / L"db" / L"Configs.db"));

  // One that is already there keeps its rows as they were.
  const auto existing = linked.target() / L"db" / L"Old.db";
  // The old database is filled through its real path with elevation switched off, before the
  // elevated attempt through the link.
  SetProcessElevatedForTesting(false);
  {
    ConfigTable direct(existing.wstring(), Key(kDeviceId));
    ASSERT_TRUE(direct.Set({"k", "before", false, "{}"}));
  }
  // An empty optional ends the override.
  SetProcessElevatedForTesting(std::nullopt);
  {
    ConfigTable table((linked / L"db" / L"Old.db").wstring(), Key(kDeviceId));
    // Reading is refused along with writing: the row "before" exists, yet Get finds nothing
    // through the link.
    EXPECT_FALSE(table.Set({"k", "after", false, "{}"}));
    EXPECT_FALSE(table.Get("k").has_value());
  }
  ASSERT_EQ(StoredRows(existing).size(), 1u);
  // The same file opens by its real path, so it was the link that was refused and not the
  // database.
  EXPECT_EQ(ConfigTable(existing.wstring(), Key(kDeviceId)).Get("k")->value, "before");

  SetProcessElevatedForTesting(false);
  {
    // The very path that was refused at the start; only the elevation differs.
    ConfigTable table((linked / L"db" / L"Configs.db").wstring(), Key(kDeviceId));
    EXPECT_TRUE(table.Set({"k", "v", false, "{}"}));
  }
  SetProcessElevatedForTesting(std::nullopt);
  EXPECT_TRUE(std::filesystem::exists(linked.target() / L"db" / L"Configs.db"));

  // Stopped before the file is read, so that the log is complete.
  log.Stop();
  const std::string text = testsupport::ReadFile(log.path());
  ::DeleteFileW(log.path().c_str());
  EXPECT_NE(text.find("Configs.db not written: the folder "), std::string::npos) << text;
  EXPECT_NE(text.find("Old.db not written: the folder "), std::string::npos) << text;
}

TEST(ConfigTable, RowsAreEncryptedWithThisMachinesDeviceIdByDefault) {
  testsupport::TempDir dir;
  const auto path = dir / L"Configs.db";
  const std::string json = R"({"version":"5.0.1.0"})";
  ConfigTable table(path.wstring());
  ASSERT_TRUE(table.Set({"k", "", true, json}));
  EXPECT_EQ(table.Get("k")->json_data, json);
  EXPECT_NE(std::get<3>(StoredRows(path)[0]), json);
  // A table given the device id explicitly can read the row, which shows what key the default
  // constructor used.
  ConfigTable explicit_key(path.wstring(), Key(VantorClient::VantorDeviceId()));
  EXPECT_EQ(explicit_key.Get("k")->json_data, json);
}
