/*
 * Stores install reports through InstallStateTable and reads the rows back over a separate
 * connection. Each package has one row, and a newer report replaces the older one under a new id.
 * A report that cannot be stored gives false and changes nothing.
 */
#include "config_table/install_state_table.h"

#include "platform/client_paths.h"
#include "platform/encoding.h"
#include "support/test_support.h"

#include <SQLiteCpp/Statement.h>
#include <gtest/gtest.h>

namespace {

std::vector<std::pair<std::string, std::string>> StoredStates(const std::filesystem::path& path) {
  SQLite::Database db(WideToUtf8(path.wstring()), SQLite::OPEN_READONLY);
  SQLite::Statement rows(db, "SELECT package_name,install_state FROM install_states ORDER BY id");
  std::vector<std::pair<std::string, std::string>> out;
  while (rows.executeStep())
    out.emplace_back(rows.getColumn(0).getString(), rows.getColumn(1).getString());
  return out;
}

// Fields not set here keep their defaults and still appear in the stored document.
InstallStateReport Report(const std::string& package, const std::string& status) {
  InstallStateReport report;
  report.pkgname = package;
  report.status = status;
  return report;
}

}  // namespace

TEST(InstallStateTable, OneRowPerPackageHoldingTheLatestCompactDocument) {
  testsupport::TempDir dir;
  const auto path = dir / L"install_states.db";
  InstallStateTable table(path.wstring());
  ASSERT_TRUE(table.SetInstallState(Report("com.a", "paused")));
  ASSERT_TRUE(table.SetInstallState(Report("com.b", "paused")));
  ASSERT_TRUE(table.SetInstallState(Report("com.a", "Installed")));
  const auto rows = StoredStates(path);
  ASSERT_EQ(rows.size(), 2u);
  // "com.a" was written again after "com.b", so it now comes second in id order.
  EXPECT_EQ(rows[1].first, "com.a");
  // The JSON library keeps object keys sorted and its compact form has no blanks, so the text can
  // be compared exactly.
  EXPECT_EQ(rows[1].second,
            R"({"actualPkgname":"","completedLength":"","downloadSpeed":"","engineProgress":false,)"
            R"("gameType":0,"installing_market":false,"percent":"","pkgname":"com.a",)"
            R"("status":"Installed","totalLength":""})");

  // A report whose text is not UTF-8 cannot become JSON text: refused, nothing kept.
  EXPECT_FALSE(table.SetInstallState(Report("com.c", "bad\xff")));
  EXPECT_EQ(StoredStates(path).size(), 2u);
}

TEST(InstallStateTable, LivesInTheUsersDbFolderAndFailsQuietlyWithoutAFile) {
  // A product name of its own keeps this test out of the folders of a real installation.
  const std::wstring product = Utf8ToWide(testsupport::UniqueName("QuorvexTables"));
  ClientPaths::Instance().Init(product);
  const std::wstring db_dir = ClientPaths::Instance().GetUserDataDir(UserDataDirKind::kDb);
  {
    // The default constructor takes its folder from ClientPaths, so Init must have run before.
    InstallStateTable table;
    EXPECT_TRUE(table.SetInstallState(Report("com.a", "paused")));
  }
  // Read after the block has closed the table.
  EXPECT_EQ(StoredStates(db_dir + L"\\install_states.db").size(), 1u);
  std::error_code ec;
  // With an error code, a folder that cannot be removed does not throw and fail the test.
  std::filesystem::remove_all(ClientPaths::Instance().appdata_dir(), ec);

  testsupport::TempDir dir;
  testsupport::WriteFile(dir / L"a_file", "x");
  // As the parent is a plain file, the database cannot be made; the constructor must not throw,
  // and Set reports the failure.
  InstallStateTable broken((dir / L"a_file" / L"install_states.db").wstring());
  EXPECT_FALSE(broken.SetInstallState(Report("com.a", "paused")));
}
