#include "common/remote/win_http_agent.h"

#include "platform/client_paths.h"
#include "platform/encoding.h"
#include "service_standin.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

// GoogleTest builds a new fixture for every test, so each gets its own namespace and request log.
// A failed assertion in SetUp keeps the test body from running.
class WinHttpAgentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ClientPaths::Instance().Init(L"QuorvexRemoteTests");
    ASSERT_TRUE(standin.available());
  }
  remote_test::ServiceStandIn standin;
};

// Gives the text expected for a charset other than UTF-8: the bytes read in the machine's ANSI
// code page, so the expectation follows the system setting instead of being fixed.
std::wstring AnsiToWide(const std::string& bytes) {
  const int n = MultiByteToWideChar(CP_ACP, MB_PRECOMPOSED, bytes.data(), static_cast<int>(bytes.size()),
                                    nullptr, 0);
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_ACP, MB_PRECOMPOSED, bytes.data(), static_cast<int>(bytes.size()), out.data(), n);
  return out;
}

// The stand-in's "body_latin1" sends one byte per character.
std::string AsLatin1Json(const std::string& bytes) {
  std::string out;
  // The loop variable must be unsigned: as a negative char, a byte such as 0xC3 would pass the
  // test for values below 0x80.
  for (unsigned char b : bytes) {
    if (b < 0x80) {
      out += static_cast<char>(b);
    } else {
      // JSON text has to be UTF-8, so a byte from 0x80 up is written as the two-byte form of the
      // character with that number. 0xC3 becomes C3 83 and 0xA9 becomes C2 A9; the server turns
      // each pair back into one byte.
      out += static_cast<char>(0xC0 | (b >> 6));
      out += static_cast<char>(0x80 | (b & 0x3F));
    }
  }
  return out;
}

TEST_F(WinHttpAgentTest, ConvertsTheBodyByItsCharset) {
  const std::string bytes = "caf\xc3\xa9";
  struct Case {
    const char* content_type;
    std::wstring expected;
  };
  const Case cases[] = {
      {"text/plain; charset=UTF-8", L"caf\u00e9"},
      {"text/plain; charset=utf-8", L"caf\u00e9"},
      {"text/plain; charset=GBK", AnsiToWide(bytes)},
  };
  for (const Case& c : cases) {
    standin.Respond("/text", {{{"status", 200}, {"body_latin1", AsLatin1Json(bytes)},
                               {"headers", {{"Content-Type", c.content_type}}}}});
    WinHttpAgent agent(Utf8ToWide(standin.Origin() + "/text"), {});
    EXPECT_TRUE(agent.Send(L"GET", false));
    EXPECT_EQ(agent.GetStatusCode(), L"200");
    EXPECT_EQ(agent.responseText, c.expected) << c.content_type;
    // The raw bytes must stay as received, whichever charset the text was converted with.
    EXPECT_EQ(std::string(agent.responseBytes.begin(), agent.responseBytes.end()), bytes);
  }
}

// The conversion takes the length as an int. A longer body must be refused
// before any byte is read: cut to an int it would come out short (2^32 + 3
// gives 3) or be read up to its first NUL and beyond (2^32 - 1 gives -1).
// Only the first bytes of these sizes exist here; the size alone decides.
TEST(WinHttpAgentBody, BodiesLongerThanAConversionTakesAreRefused) {
  const char bytes[] = "abc";
  const size_t too_long[] = {size_t{INT_MAX} + 1, size_t{UINT_MAX}, (size_t{1} << 32) + 3};
  for (size_t size : too_long) {
    WinHttpAgent agent(L"http://127.0.0.1/", {});
    // A marker text shows that a refusal leaves the earlier text alone instead of clearing it.
    agent.responseText = L"before";
    EXPECT_FALSE(agent.ConvertBody(bytes, size)) << size;
    EXPECT_EQ(agent.responseText, L"before") << size;
    EXPECT_EQ(agent.lastError, static_cast<uint32_t>(ERROR_NOT_ENOUGH_MEMORY)) << size;
  }
  // The same bytes with their real length convert, so the refusals above came from the size.
  WinHttpAgent agent(L"http://127.0.0.1/", {});
  EXPECT_TRUE(agent.ConvertBody(bytes, 3));
  EXPECT_EQ(agent.responseText, L"abc");
  EXPECT_EQ(agent.lastError, 0u);
}

TEST_F(WinHttpAgentTest, ProgressNeedsAContentLength) {
  standin.Respond("/nolength", {{{"status", 200}, {"body", std::string(5000, 'n')}, {"no_length", true}}});
  int calls = 0;
  WinHttpAgent agent(Utf8ToWide(standin.Origin() + "/nolength"), [&](double) { ++calls; });
  EXPECT_TRUE(agent.Send(L"GET", true));
  EXPECT_EQ(agent.responseBytes.size(), 5000u);
  EXPECT_EQ(calls, 0);

  // Two chunks of 100 bytes: one call before each read, one for the final
  // query that announces nothing more, one after the loop.
  standin.Respond("/length", {{{"status", 200}, {"body", std::string(200, 'l')}, {"split", 100}}});
  std::vector<double> seen;
  WinHttpAgent counted(Utf8ToWide(standin.Origin() + "/length"), [&](double p) { seen.push_back(p); });
  EXPECT_TRUE(counted.Send(L"GET", true));
  EXPECT_EQ(counted.contentLength, 200u);
  // The values are percentages of the 200 announced bytes: 0, 100 and 200 bytes read give 0, 50
  // and 100, and the call after the loop repeats 100.
  EXPECT_EQ(seen, (std::vector<double>{0.0, 50.0, 100.0, 100.0}));
}

TEST_F(WinHttpAgentTest, RejectsBadRequestsWithoutSending) {
  struct Case {
    std::wstring url;
    std::wstring verb;
    uint32_t error;
  };
  // "Post" is refused although "post" is accepted in the next test, so mixed case does not count.
  // The last case fails with error 0, so the return value, not lastError, tells failure.
  const Case cases[] = {
      {L"", L"GET", 3},
      {Utf8ToWide(standin.Origin() + "/x"), L"Post", 87},
      {Utf8ToWide(standin.Origin() + "/x"), L"PUT", 87},
      {L"not a url", L"GET", 0},
  };
  for (const Case& c : cases) {
    WinHttpAgent agent(c.url, {});
    EXPECT_FALSE(agent.Send(c.verb, false));
    EXPECT_EQ(agent.lastError, c.error);
    // No server sent this 404; it is what the agent reports when it has no response.
    EXPECT_EQ(agent.GetStatusCode(), L"404");
  }
  EXPECT_TRUE(standin.RequestsTo("/x").empty());
}

TEST_F(WinHttpAgentTest, LowerCaseVerbsAreAccepted) {
  standin.Respond("/v", {{{"status", 201}, {"body", "ok"}}});
  WinHttpAgent agent(Utf8ToWide(standin.Origin() + "/v?a=1&b=2"), {});
  agent.dataToSend = "payload";
  // The length must match the 7 bytes of "payload"; change both together.
  agent.extraHeaders = L"Content-Length: 7\r\n";
  EXPECT_TRUE(agent.Send(L"post", false));
  EXPECT_EQ(agent.GetStatusCode(), L"201");
  EXPECT_EQ(agent.lastError, 0u);
  // The log is searched by path without the query string, though the URL carries one.
  const auto requests = standin.RequestsTo("/v");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0]["method"], "POST");
  EXPECT_EQ(requests[0]["body"], "payload");
}

}  // namespace
