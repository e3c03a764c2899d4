// The trust provider's verdicts on the signing fixtures (copies of the
// stand-in installer signed at build time) and the signer read from each.
#include "tool/installer_signature.h"

#include "common/remote/tls_peer_check.h"
#include "platform/scoped_handle.h"
#include "service_standin.h"
#include "support/test_support.h"

#include <gtest/gtest.h>
#include <softpub.h>
#include <wintrust.h>

#include <string>

namespace {

std::filesystem::path Fixture(const char* name) { return testsupport::FixturesDir() / "self_update" / name; }

LONG Verdict(const char* name) {
  const std::wstring path = Fixture(name).wstring();
  const platform::ScopedHandle file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  EXPECT_TRUE(file) << name;
  return VerifyAuthenticode(path, file.Get());
}

std::string SignerName(const char* name) {
  const EmbeddedSigner signer(Fixture(name).wstring());
  if (!signer.get()) return "";
  char text[256] = {};
  CertGetNameStringA(signer.get(), CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, text, sizeof(text));
  return text;
}

// What the trust provider says of each file. Wine's checks the signature and
// the file's digest but not the chain's root (it passes rogue_a.exe, whose
// CA nobody trusts), hence the signer's chain is checked on its own below.
TEST(InstallerSignature, TrustProviderVerdicts) {
  remote_test::TrustedRoot root(testsupport::ReadFile(Fixture("ca.crt")));
  ASSERT_TRUE(root.ok());
  struct Case {
    const char* file;
    LONG verdict;
  };
  const Case cases[] = {
      {"signed_a.exe", 0},
      {"signed_b.exe", 0},
      {"unsigned.exe", TRUST_E_NOSIGNATURE},
      {"tampered_a.exe", TRUST_E_BAD_DIGEST},
  };
  for (const Case& c : cases) EXPECT_EQ(Verdict(c.file), c.verdict) << c.file;
}

// The signer's chain must end in a trusted root: the test CA once it is an
// anchor, never the rogue CA.
TEST(InstallerSignature, SignerChainEndsInATrustedRoot) {
  const auto chain_ok = [](const char* name) {
    const EmbeddedSigner signer(Fixture(name).wstring());
    EXPECT_NE(signer.get(), nullptr) << name;
    if (!signer.get()) return false;
    DWORD error = 0;
    return VerifyCodeSigningChain(signer.get(), error);
  };
  EXPECT_FALSE(chain_ok("signed_a.exe"));  // the test CA is no anchor yet
  remote_test::TrustedRoot root(testsupport::ReadFile(Fixture("ca.crt")));
  ASSERT_TRUE(root.ok());
  EXPECT_TRUE(chain_ok("signed_a.exe"));
  EXPECT_TRUE(chain_ok("signed_b.exe"));
  EXPECT_FALSE(chain_ok("rogue_a.exe"));
}

TEST(InstallerSignature, SignerIsReadWhetherTrustedOrNot) {
  EXPECT_EQ(SignerName("signed_a.exe"), "Quorvex Test Publisher A");
  EXPECT_EQ(SignerName("signed_b.exe"), "Quorvex Test Publisher B");
  EXPECT_EQ(SignerName("rogue_a.exe"), "Quorvex Test Publisher A");
  EXPECT_EQ(SignerName("unsigned.exe"), "");
}

}  // namespace
