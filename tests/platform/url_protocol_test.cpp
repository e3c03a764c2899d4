#include "platform/url_protocol.h"

#include "platform/client_paths.h"
#include "platform/encoding.h"
#include "platform/registry.h"
#include "support/product_registry_fixture.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

namespace {

using testsupport::kProductKey;
const std::wstring kApk = L"Software\\Classes\\.apk";
const std::wstring kProgIdKey = L"Software\\Classes\\Quorvex.apk";
// A second verb beside "open"; the tests expect the same command under both.
const std::wstring kVerb2 =
    kProgIdKey + L"\\shell\\\u4F7F\u7528MorvathPellory\u6253\u5F00\\command";

// The association's keys are gone before and after each test, as the
// product key is.
class ApkAssociationTest : public testsupport::ProductRegistryTest {
 protected:
  void SetUp() override {
    ProductRegistryTest::SetUp();
    RemoveAssociation();
  }
  void TearDown() override {
    ProductRegistryTest::TearDown();
    RemoveAssociation();
  }
  // Hides the base's static Clean, so that calling it between loop passes also drops the
  // association keys.
  static void Clean() {
    ProductRegistryTest::Clean();
    RemoveAssociation();
  }
  static void RemoveAssociation() {
    for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
      RegDeleteTreeRecursive(root, kApk);
      RegDeleteTreeRecursive(root, kProgIdKey);
    }
  }
  static std::wstring Read(HKEY root, const std::wstring& key) {
    return RegReadString(root, key, L"", L"<none>");
  }
  static std::wstring Launcher() {
    return ClientPaths::Instance().GetInstallPath() + L"\\Application\\QuorvexLauncher.exe";
  }
};

}  // namespace

TEST(UrlProtocol, WritesTheSchemeKeys) {
  // The scheme goes into the real classes root, so it gets a unique name and is deleted at the
  // end.
  const std::wstring scheme = Utf8ToWide(testsupport::UniqueName("QuorvexTest"));
  const std::wstring program = L"C:\\Program Files\\Morvath\\Quorvex\\Application\\L.exe";
  ASSERT_TRUE(RegisterUrlProtocol(scheme, L"Quorvex class", program));
  const auto read = [&](const std::wstring& key, const std::wstring& name) {
    return RegReadString(HKEY_CLASSES_ROOT, key, name, L"<none>");
  };
  EXPECT_EQ(read(scheme, L""), L"Quorvex class");
  EXPECT_EQ(read(scheme, L"URL Protocol"), program);
  // The suffix after the comma is the icon's index within the program file.
  EXPECT_EQ(read(scheme + L"\\DefaultIcon", L""), program + L",1");
  EXPECT_EQ(read(scheme + L"\\shell", L""), L"<none>");  // the key only
  EXPECT_EQ(read(scheme + L"\\shell\\open", L""), L"<none>");
  HKEY open = nullptr;
  // The reads above cannot tell a missing key from one without a value, so the key is opened to
  // prove that it exists.
  ASSERT_EQ(::RegOpenKeyExW(HKEY_CLASSES_ROOT, (scheme + L"\\shell\\open").c_str(), 0, KEY_READ,
                            &open),
            ERROR_SUCCESS);
  ::RegCloseKey(open);
  // The program path contains blanks and must be quoted, as must the link that replaces %1.
  EXPECT_EQ(read(scheme + L"\\shell\\open\\command", L""), L"\"" + program + L"\" \"%1\"");
  RegDeleteTreeRecursive(HKEY_CLASSES_ROOT, scheme);
}

TEST_F(ApkAssociationTest, OnlyClientTypes0And2AreAssociated) {
  for (int64_t type : {1, 3, 4, -1}) {
    if (type == -1) {
      // -1 means that no type is stored. The key has to be deleted, as the pass before left type 4
      // in it.
      RegDeleteTreeRecursive(HKEY_CURRENT_USER, kProductKey);
    } else {
      ASSERT_TRUE(RegWriteQword(HKEY_CURRENT_USER, kProductKey, L"ClientType", type));
    }
    bool notified = false;
    // Refusal must have no effect at all: false is returned, the callback stays silent and no key
    // is written.
    EXPECT_FALSE(RegisterApkAssociation([&] { notified = true; })) << type;
    EXPECT_FALSE(notified);
    EXPECT_EQ(Read(HKEY_CURRENT_USER, kApk), L"<none>");
    EXPECT_EQ(Read(HKEY_LOCAL_MACHINE, kProgIdKey + L"\\DefaultIcon"), L"<none>");
  }
}

TEST_F(ApkAssociationTest, WritesBothHivesAndNotifiesOnceWhenChanged) {
  for (int64_t type : {0, 2}) {
    // The first pass leaves Quorvex.apk in both hives. Without this the second would find nothing
    // to change and the count of notifications would be 0.
    Clean();
    // Stored in the machine hive here, while the other tests use the user hive, so a type found in
    // either place must count.
    ASSERT_TRUE(RegWriteQword(HKEY_LOCAL_MACHINE, kProductKey, L"ClientType", type));
    ASSERT_TRUE(RegWriteString(HKEY_CURRENT_USER, kApk, L"", L"Other.apk"));
    // Differs only in case: still rewritten.
    ASSERT_TRUE(RegWriteString(HKEY_LOCAL_MACHINE, kApk, L"", L"quorvex.apk"));
    int notified = 0;
    EXPECT_TRUE(RegisterApkAssociation([&] { ++notified; }));
    // Both hives held another ProgId and both are rewritten, yet the callback runs once for the
    // whole registration.
    EXPECT_EQ(notified, 1);

    const std::wstring command = L"\"" + Launcher() +
                                 L"\" --from \"13\" --launch-proc-name \"QuorvexStore.exe\" "
                                 L"--local-install \"%1\" ";
    EXPECT_EQ(BuildApkOpenCommand(), command);
    for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
      EXPECT_EQ(Read(root, kApk), L"Quorvex.apk");
      EXPECT_EQ(Read(root, kProgIdKey), L"<none>");  // no type name
      EXPECT_EQ(Read(root, kProgIdKey + L"\\DefaultIcon"),
                ClientPaths::Instance().GetInstallPath() + L"\\Application\\apk.ico");
      EXPECT_EQ(Read(root, kProgIdKey + L"\\shell\\open\\command"), command);
      EXPECT_EQ(Read(root, kVerb2), command);
      EXPECT_EQ(Read(root, kProgIdKey + L"\\shell"), L"<none>");  // no default verb
    }
  }
}

TEST_F(ApkAssociationTest, AlreadyAssociatedWritesAgainWithoutNotifying) {
  ASSERT_TRUE(RegWriteQword(HKEY_CURRENT_USER, kProductKey, L"ClientType", 0));
  for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE})
    ASSERT_TRUE(RegWriteString(root, kApk, L"", L"Quorvex.apk"));
  // With both defaults already right nothing counts as changed, but the command keys are still
  // written, which the read below confirms.
  int notified = 0;
  EXPECT_TRUE(RegisterApkAssociation([&] { ++notified; }));
  EXPECT_EQ(notified, 0);
  EXPECT_EQ(Read(HKEY_LOCAL_MACHINE, kProgIdKey + L"\\shell\\open\\command"),
            BuildApkOpenCommand());

  // A missing key reads as "DEFAULT_VALUE" and is written.
  bool changed = false;
  RegDeleteTreeRecursive(HKEY_CURRENT_USER, kApk);
  EXPECT_TRUE(SetApkDefaultProgId(HKEY_CURRENT_USER, L"Quorvex.apk", changed));
  EXPECT_TRUE(changed);
  // Cleared by hand, so that the check below shows the second call did not set it again.
  changed = false;
  EXPECT_TRUE(SetApkDefaultProgId(HKEY_CURRENT_USER, L"Quorvex.apk", changed));
  EXPECT_FALSE(changed);
  EXPECT_EQ(MakeLocalInstallOption(), std::make_pair(std::wstring(L"local-install"),
                                                     std::wstring(L"%1")));
}
