#include "common/opengl_demo.h"

#include "fake_inspect_host.h"
#include "support/product_registry_fixture.h"
#include "support/test_support.h"

#include <filesystem>

namespace fs = std::filesystem;
using testsupport::kProductKey;

namespace {

const std::wstring kEnvKey = kProductKey + L"\\Env";

class OpenglDemoTest : public testsupport::ProductRegistryTest {
 protected:
  void TearDown() override {
    std::error_code error;
    // The error code keeps a failed removal from throwing, so the base class still gets to clean
    // up.
    if (!demo_.empty()) fs::remove(demo_, error);
    ProductRegistryTest::TearDown();
  }
  void PlaceDemo() {
    const fs::path folder =
        ClientPaths::Instance().GetComponentVersionDir(ComponentKind::kApplication);
    demo_ = folder / "opengl_checker.exe";
    testsupport::CopyOver(testsupport::ProgramDir() / "standins" / "opengl_checker.exe", demo_);
  }
  static int64_t Stored() {
    return RegReadQword(HKEY_LOCAL_MACHINE, kEnvKey, L"OpenglDemoResult", kNoOpenglDemoResult);
  }

  fs::path demo_;
  testsupport::FakeInspectHost host_;
};

}  // namespace

TEST_F(OpenglDemoTest, FirstCallStartsTheDemoInTheBackground) {
  PlaceDemo();
  ::SetEnvironmentVariableW(L"QV_DEMO_EXIT", L"3");
  EXPECT_EQ(GetOpenglDemoResult(), kNoOpenglDemoResult);
  // The first call returns before the demo has ended, so the exit code has to be waited for.
  testsupport::WaitUntil([&] { return Stored() != kNoOpenglDemoResult; });
  EXPECT_EQ(Stored(), 3);
  EXPECT_EQ(GetOpenglDemoResult(), 3);
  EXPECT_EQ(host_.runs().size(), 1u);
  EXPECT_EQ(RunOpenglDemo(), 0);  // once per process
}

// Both 0 and -1 are real results and are handed back as stored; only the special "no result" value
// stands for none.
TEST_F(OpenglDemoTest, StoredResults) {
  RegWriteQword(HKEY_LOCAL_MACHINE, kEnvKey, L"OpenglDemoResult", 0);
  EXPECT_EQ(GetOpenglDemoResult(), 0);
  RegWriteQword(HKEY_LOCAL_MACHINE, kEnvKey, L"OpenglDemoResult", -1);
  EXPECT_EQ(GetOpenglDemoResult(), -1);
  // A stored 0 also keeps the demo from running.
  PlaceDemo();
  RegWriteQword(HKEY_LOCAL_MACHINE, kEnvKey, L"OpenglDemoResult", 0);
  EXPECT_EQ(RunOpenglDemo(), 0);
  EXPECT_TRUE(host_.runs().empty());
}

TEST_F(OpenglDemoTest, MissingDemoStoresNothing) {
  EXPECT_EQ(RunOpenglDemo(), 0);
  EXPECT_EQ(Stored(), kNoOpenglDemoResult);
  EXPECT_TRUE(host_.runs().empty());
}

TEST_F(OpenglDemoTest, DemoThatCannotStartStoresNothing) {
  PlaceDemo();
  // An empty exit code means the program did not start. The attempt is still recorded, but no
  // result is stored.
  host_.run_for_exit_code = [](const std::wstring&) { return std::optional<uint32_t>(); };
  EXPECT_EQ(RunOpenglDemo(), 0);
  EXPECT_EQ(host_.runs().size(), 1u);
  EXPECT_EQ(Stored(), kNoOpenglDemoResult);
}
