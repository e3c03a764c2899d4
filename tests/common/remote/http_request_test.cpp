/*
 * Drives the libcurl and WinHttp request helpers against a scripted local server. A test registers
 * an answer, makes the request, and then compares up to three views of it: the HttpResponse
 * returned, the request as the server saw it, and the cgi_monitor event recorded by the fake SDK
 * client. Answers have to be registered before the request is made. Events and server records add
 * up within a test, so later checks use indexes or differences. Tests with silent servers shorten
 * the time limits or run the request on a thread of its own.
 */
#include "common/remote/http_request.h"

#include "common/remote/request_bound.h"
#include "platform/client_paths.h"
#include "platform/encoding.h"
#include "platform/scoped_handle.h"
#include "recording_sdk_client.h"
#include "service_standin.h"
#include "support/silent_listener.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <winhttp.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <thread>
#include <set>
#include <filesystem>

namespace {

using remote_test::HeaderCount;
using remote_test::HeaderValue;
using telemetry_test::RecordedEvent;

// Other telemetry may be recorded too, so only the request events are picked. They keep their
// order, which lets tests address the latest or the second one.
std::vector<RecordedEvent> CgiEvents(const telemetry_test::RecordingSdkClient& sdk) {
  std::vector<RecordedEvent> out;
  for (const auto& event : sdk.events())
    if (event.code == "cgi_monitor") out.push_back(event);
  return out;
}

// Drops the values so that the exact set of reported fields can be compared: an extra field fails
// a test just as an absent one does.
std::set<std::string> Keys(const StringMap& params) {
  std::set<std::string> keys;
  for (const auto& [key, value] : params) keys.insert(key);
  return keys;
}

// A success reports these four fields and nothing of the request's or the answer's content.
const std::set<std::string> kSuccessKeys = {"cgi_request_url", "cgi_request_method",
                                            "cgi_request_comsume", "cgi_request_result"};
// A failure adds the request body, both codes and the complete answer to the four fields of a
// success.
const std::set<std::string> kFailureKeys = {
    "cgi_request_url",         "cgi_request_method",        "cgi_request_comsume",
    "cgi_request_result",      "cgi_request_body",          "cgi_request_http_code",
    "cgi_request_error_code",  "cgi_request_response_body", "cgi_request_response_header"};

class HttpRequestTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A product name of its own: debug-mode switches other tests set on the
    // real product key must not reach these requests.
    ClientPaths::Instance().Init(L"QuorvexRemoteTests");
    ASSERT_TRUE(standin.available());
  }
  // The stall limit outlives a test object, so a test that lowers it must not leave the short
  // limit to the next one.
  void TearDown() override { SetStallSecondsForTesting(60); }

  telemetry_test::RecordingSdkClient sdk;
  remote_test::ServiceStandIn standin;
};

TEST_F(HttpRequestTest, CurlPostJsonSendsBodyAndHeadersAndReportsSuccess) {
  standin.Respond("/echo", {{{"status", 200}, {"json", {{"ok", 1}}}}});
  const std::string body = R"({"a":"\u00e9t\u00e9","b":1})";
  const HttpResponse response = CurlPostJson(standin.Origin() + "/echo", body);
  EXPECT_EQ(response.http_code, 200);
  EXPECT_EQ(response.error_code, 0);
  EXPECT_EQ(response.body, R"({"ok":1})");
  // The header text starts from the status line and keeps its CRLF line ends.
  EXPECT_NE(response.header.find("HTTP/1.1 200"), std::string::npos);
  EXPECT_NE(response.header.find("\r\n"), std::string::npos);

  const auto requests = standin.RequestsTo("/echo");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0]["method"], "POST");
  EXPECT_EQ(requests[0]["body"], body);
  EXPECT_EQ(HeaderValue(requests[0], "Ual-Access-Businessid"), "pc_kvq");
  EXPECT_EQ(HeaderValue(requests[0], "Content-Length"), std::to_string(body.size()));
  // libcurl adds a form Content-Type to a post of its own accord, so its absence shows that the
  // helper suppresses it.
  EXPECT_EQ(HeaderCount(requests[0], "Content-Type"), 0);
  EXPECT_EQ(HeaderCount(requests[0], "User-Agent"), 0);

  const auto events = CgiEvents(sdk);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(Keys(events[0].params), kSuccessKeys);
  EXPECT_EQ(events[0].params.at("cgi_request_url"), standin.Origin() + "/echo");
  EXPECT_EQ(events[0].params.at("cgi_request_method"), "Post");
  EXPECT_EQ(events[0].params.at("cgi_request_result"), "0");
  // The duration must be a bare run of digits, with no sign, fraction or unit.
  const std::string& consumed = events[0].params.at("cgi_request_comsume");
  EXPECT_FALSE(consumed.empty());
  EXPECT_EQ(consumed.find_first_not_of("0123456789"), std::string::npos);
}

TEST_F(HttpRequestTest, ServerErrorReportsRequestAndResponseInFull) {
  standin.Respond("/fail", {{{"status", 500}, {"json", {{"code", 9}}}}});
  const HttpResponse response = CurlPostJson(standin.Origin() + "/fail", "{\"x\":2}");
  EXPECT_EQ(response.http_code, 500);
  // The two codes answer different questions: error_code is 0 because the transfer worked, while
  // the status of 500 alone makes the event a failure.
  EXPECT_EQ(response.error_code, 0);
  const auto events = CgiEvents(sdk);
  ASSERT_EQ(events.size(), 1u);
  const StringMap& p = events[0].params;
  EXPECT_EQ(Keys(p), kFailureKeys);
  EXPECT_EQ(p.at("cgi_request_result"), "-1");
  EXPECT_EQ(p.at("cgi_request_body"), "{\"x\":2}");
  EXPECT_EQ(p.at("cgi_request_http_code"), "500");
  EXPECT_EQ(p.at("cgi_request_error_code"), "0");
  EXPECT_EQ(p.at("cgi_request_response_body"), "{\"code\":9}");
  // The event carries the same header text that the caller gets, not a shortened form.
  EXPECT_EQ(p.at("cgi_request_response_header"), response.header);
}

TEST_F(HttpRequestTest, EmptyAnswerIsATransportSuccess) {
  standin.Respond("/empty", {{{"status", 200}, {"body", ""}}});
  const HttpResponse response = CurlPostJson(standin.Origin() + "/empty", "{}");
  EXPECT_EQ(response.http_code, 200);
  // A status of 200 without a body counts as success; judging the content is left to the caller.
  EXPECT_TRUE(response.body.empty());
  const auto events = CgiEvents(sdk);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].params.at("cgi_request_result"), "0");
}

TEST_F(HttpRequestTest, CurlDownloadFileWritesTheFile) {
  testsupport::TempDir dir;
  // The NUL and the 0xFF byte would expose any handling of the data as text. The explicit length
  // of 11 is needed because the literal contains a NUL near its start.
  const std::string content = std::string("\0\x01\xff archive", 11) + std::string(100000, 'z');
  standin.PutFile("engine.7z", content);
  const auto target = dir / "engine.7z";
  const HttpResponse response = CurlDownloadFile(standin.Origin() + "/files/engine.7z", target.wstring());
  EXPECT_EQ(response.http_code, 200);
  EXPECT_EQ(response.error_code, 0);
  // The content goes to the file alone and is not also held in the response.
  EXPECT_TRUE(response.body.empty());
  EXPECT_EQ(testsupport::ReadFile(target), content);
  const auto events = CgiEvents(sdk);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].params.at("cgi_request_method"), "Download");

  // A missing file: failure event with body "null".
  const HttpResponse missing = CurlDownloadFile(standin.Origin() + "/files/none", target.wstring());
  EXPECT_EQ(missing.http_code, 404);
  const auto after = CgiEvents(sdk);
  // The first download's event is still in the record, so the new one is at index 1.
  ASSERT_EQ(after.size(), 2u);
  // A download has no request body, and the event says so with the literal text null.
  EXPECT_EQ(after[1].params.at("cgi_request_body"), "null");
  EXPECT_EQ(after[1].params.at("cgi_request_result"), "-1");
}

// Without a low-speed limit a server that accepts and stalls blocks for ever.
TEST_F(HttpRequestTest, StalledServerEndsThePostAndTheDownload) {
  struct Case {
    const char* name;
    bool download;  // else a JSON post
    nlohmann::json response;
    // Left empty where the status is not checked, which is the case for both downloads.
    std::optional<long> http_code;
    std::string kept;  // what the downloaded file holds afterwards
  };
  // The server sends the first 100 of these bytes and then pauses, so exactly those 100 are
  // expected in the file.
  const std::string body(5000, 'b');
  const Case cases[] = {
      {"post, silent after the request", false, {{"stall", 20}}, 0, ""},
      {"download, silent after the request", true, {{"stall", 20}}, {}, ""},
      {"download, silent in the body", true, {{"body", body}, {"split", 100}, {"pause", 20}}, {},
       body.substr(0, 100)},
  };
  // Two seconds is well below the server's silence of 20, so the client must be the one that gives
  // up.
  SetStallSecondsForTesting(2);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TempDir dir;
    const auto target = dir / "installer.exe";
    // The explicit array call makes sure of a list with one answer; braces around a single JSON
    // value can also be taken as a copy of it.
    standin.Respond("/stall", nlohmann::json::array({c.response}));
    // The cases share one recorder, so each compares against the count before its own request.
    const size_t events_before = CgiEvents(sdk).size();
    const HttpResponse response = c.download
                                      ? CurlDownloadFile(standin.Origin() + "/stall", target.wstring())
                                      : CurlPostJson(standin.Origin() + "/stall", "{}");
    EXPECT_EQ(response.error_code, CURLE_OPERATION_TIMEDOUT);
    if (c.http_code) EXPECT_EQ(response.http_code, *c.http_code);
    // What arrived before the stall stays in the file, so a caller must go by the error code and
    // not by the file's presence.
    if (c.download) EXPECT_EQ(testsupport::ReadFile(target), c.kept);
    const auto events = CgiEvents(sdk);
    ASSERT_EQ(events.size(), events_before + 1);
    EXPECT_EQ(events.back().params.at("cgi_request_result"), "-1");
    // The event gives the libcurl code as decimal text: CURLE_OPERATION_TIMEDOUT is 28.
    EXPECT_EQ(events.back().params.at("cgi_request_error_code"), "28");
  }
}

// The libcurl helpers speak http and https only: libcurl would also copy a
// local file, one that only administrators may read say, wherever it is
// asked to, or hand it over as an answer.
TEST_F(HttpRequestTest, LibcurlHelpersFetchNothingButHttpAndHttps) {
  testsupport::TempDir dir;
  const std::string secret = "for administrators only";
  testsupport::WriteFile(dir / "secret.txt", secret);
  testsupport::WriteFile(dir / "bundle.7z", "bundle");
  // A file URL needs forward slashes, while the path comes with the backslashes of Windows.
  std::string url = "file:///" + WideToUtf8((dir / "secret.txt").wstring());
  std::replace(url.begin(), url.end(), '\\', '/');
  const auto copy = dir / "copy.bin";
  struct Case {
    const char* helper;
    // Gives all helpers one shape, so the same search for the secret covers files written and
    // answers returned.
    std::function<std::string()> call;  // what the helper kept: a file or the answer's body
  };
  // The lambdas store their response here by reference, so the loop can check the error code after
  // each call. It is cleared before each case to keep an earlier error from passing for a new one.
  HttpResponse response;
  const Case cases[] = {
      {"CurlDownloadFile",
       [&] {
         response = CurlDownloadFile(url, copy.wstring());
         return testsupport::ReadFile(copy);
       }},
      {"CurlDownloadToFile",
       [&] {
         {
           // The inner block closes this handle before the file is read back. It is open for
           // writing, which could otherwise clash with the sharing mode of the reader.
           const platform::ScopedHandle file(::CreateFileW(copy.c_str(), GENERIC_READ | GENERIC_WRITE,
                                                           FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                                           FILE_ATTRIBUTE_NORMAL, nullptr));
           response = CurlDownloadToFile(url, file.Get());
         }
         return testsupport::ReadFile(copy);
       }},
      {"CurlPostJson",
       [&] {
         response = CurlPostJson(url, "{}");
         return response.body;
       }},
      {"CurlUploadFile",
       [&] {
         // The uploaded file holds other text than the secret, so finding the secret in the answer
         // would mean that the URL was read.
         response = CurlUploadFile(url, (dir / "bundle.7z").wstring());
         return response.body;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.helper);
    response = {};
    const std::string kept = c.call();
    // libcurl returns this code when the protocol is not allowed, before any data moves.
    EXPECT_EQ(response.error_code, CURLE_UNSUPPORTED_PROTOCOL);
    // Checked apart from the error code: a helper could report an error and still have kept the
    // content.
    EXPECT_EQ(kept.find(secret), std::string::npos) << kept;
  }
}

// Runs the request on a thread of its own; none when it has not ended within
// `limit` (the thread is then left to finish alone).
std::optional<HttpResponse> EndsWithin(std::function<HttpResponse()> request,
                                       std::chrono::seconds limit) {
  // Shared with the thread, because after a timeout the thread goes on and must still have a
  // promise to set when this function has returned.
  auto result = std::make_shared<std::promise<HttpResponse>>();
  std::future<HttpResponse> done = result->get_future();
  // Detached and not joined, since waiting for a hung request is just what this helper avoids. A
  // future from std::async would block in its destructor for the same reason.
  std::thread([request = std::move(request), result] { result->set_value(request()); }).detach();
  if (done.wait_for(limit) != std::future_status::ready) return std::nullopt;
  return done.get();
}

// A host that drops every packet, and one that accepts and then says
// nothing: no request waits for minutes. Connecting gives up after a few
// seconds; a bound on the thread ends the whole request, over either
// transport, at its deadline.
TEST_F(HttpRequestTest, SilentHostsEndEveryRequestWithinItsTimeLimits) {
  testsupport::SilentListener silent;
  // The test means nothing if connecting is answered, even by a refusal, so this is settled first.
  ASSERT_TRUE(silent.silent()) << "the loopback port still answers";
  const std::string nowhere = "http://127.0.0.1:" + std::to_string(silent.port()) + "/x";
  // The server stays silent for 60 seconds and the loop below waits 40, so a request can end in
  // time only through a limit on the client's side.
  standin.Respond("/quiet", {{{"stall", 60}}});
  const std::string quiet = standin.Origin() + "/quiet";
  testsupport::TempDir dir;
  const std::wstring target = (dir / "x.bin").wstring();
  struct Case {
    const char* what;
    std::function<HttpResponse()> request;
    int32_t error_code;  // 0: any error
  };
  // Wraps a request in a two-second bound. The bound is made inside the returned lambda because it
  // applies to the thread it is made on, and EndsWithin runs the request on another thread than
  // the test's.
  const auto bounded = [](std::function<HttpResponse()> request) {
    return [request] {
      const remote::ScopedRequestBound bound(std::chrono::seconds(2));
      return request();
    };
  };
  const Case cases[] = {
      {"libcurl post, no answer to connecting", [&] { return CurlPostJson(nowhere, "{}"); },
       CURLE_OPERATION_TIMEDOUT},
      {"libcurl download, no answer to connecting",
       [&] { return CurlDownloadFile(nowhere, target); }, CURLE_OPERATION_TIMEDOUT},
      {"WinHttp post, no answer to connecting", [&] { return HttpPost(nowhere, "{}", ""); },
       ERROR_WINHTTP_TIMEOUT},
      {"libcurl post in a bound, silent after the request",
       bounded([&] { return CurlPostJson(quiet, "{}"); }), CURLE_OPERATION_TIMEDOUT},
      {"WinHttp post in a bound, silent after the request",
       bounded([&] { return HttpPost(quiet, "{}", ""); }), ERROR_WINHTTP_TIMEOUT},
      {"WinHttp post in a bound, no answer to connecting",
       bounded([&] { return HttpPost(nowhere, "{}", ""); }), ERROR_WINHTTP_TIMEOUT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Far above the limits expected to end the requests, so a slow machine does not fail the test,
    // yet finite so that a hung request is reported.
    const std::optional<HttpResponse> response = EndsWithin(c.request, std::chrono::seconds(40));
    ASSERT_TRUE(response.has_value()) << "still waiting";
    // Both transports must report their own timeout code, which callers can tell from a refused
    // connection.
    EXPECT_EQ(response->error_code, c.error_code);
  }
}

TEST_F(HttpRequestTest, DownloadToUnopenableTargetSendsNothing) {
  testsupport::TempDir dir;
  // The parent folder does not exist, so the file cannot be created.
  const auto target = dir / "no-such-folder" / "file.bin";
  const HttpResponse curl = CurlDownloadFile(standin.Origin() + "/files/x", target.wstring());
  // error_code holds a C runtime errno here, not a libcurl code. The target is opened before the
  // request, so nothing is sent, the status stays 0 and no event is reported.
  EXPECT_EQ(curl.error_code, ENOENT);
  EXPECT_EQ(curl.http_code, 0);
  EXPECT_TRUE(standin.RequestsTo("/files/x").empty());
  EXPECT_TRUE(CgiEvents(sdk).empty());
}

TEST_F(HttpRequestTest, WinHttpDownloadToUnopenableTargetIsAFailure) {
  testsupport::TempDir dir;
  standin.PutFile("blob", "0123456789");
  const auto target = dir / "no-such-folder" / "file.bin";
  const HttpResponse response = HttpDownloadFile(standin.Origin() + "/files/blob", target.wstring());
  // Unlike the libcurl helper, this one has already had its answer when opening the file fails.
  // The status is therefore 200 beside an error of ENOENT, and the request is reported as a
  // failure.
  EXPECT_EQ(response.http_code, 200);
  EXPECT_EQ(response.error_code, ENOENT);
  const auto events = CgiEvents(sdk);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].params.at("cgi_request_result"), "-1");
}

TEST_F(HttpRequestTest, UploadCollectsTheAnswerAndSendsTheForm) {
  testsupport::TempDir dir;
  // The file starts with ten bytes that include a NUL and a line end, which handling as text would
  // cut or change.
  const std::string content = std::string("log\0data\r\n", 10) + std::string(5000, 'L');
  testsupport::WriteFile(dir / "bundle.7z", content);
  standin.Respond("/upload/callback_log", {{{"status", 200}, {"json", {{"code", 0}}}}});
  const HttpResponse response =
      CurlUploadFile(standin.Origin() + "/upload/callback_log", (dir / "bundle.7z").wstring());
  EXPECT_EQ(response.http_code, 200);
  EXPECT_EQ(response.error_code, 0);
  EXPECT_EQ(response.body, R"({"code":0})");
  const auto requests = standin.RequestsTo("/upload/callback_log");
  ASSERT_EQ(requests.size(), 1u);
  // The boundary is chosen for each request, so the check stops in front of it.
  EXPECT_NE(HeaderValue(requests[0], "Content-Type").find("multipart/form-data; boundary="),
            std::string::npos);
  const std::string sent = requests[0]["body"];
  // The colon is part of the field name. These look like headers but travel as ordinary fields of
  // the form.
  EXPECT_NE(sent.find("name=\"cache-control:\"\r\n\r\nno-cache"), std::string::npos);
  EXPECT_NE(sent.find("name=\"content-type:\"\r\n\r\nmultipart/form-data"), std::string::npos);
  // The server is told the fixed name data, not the name of the file on disk.
  EXPECT_NE(sent.find("name=\"file\"; filename=\"data\""), std::string::npos);
  EXPECT_NE(sent.find(std::string(5000, 'L')), std::string::npos);
  // The form's boundaries and other fields come on top of the file, so the body must be larger
  // than the file alone.
  EXPECT_GT(requests[0]["body_size"].get<size_t>(), content.size());

  // On failure the event carries the whole file.
  standin.Respond("/upload/callback_log", {{{"status", 503}, {"body", "busy"}}});
  const HttpResponse failed =
      CurlUploadFile(standin.Origin() + "/upload/callback_log", (dir / "bundle.7z").wstring());
  EXPECT_EQ(failed.http_code, 503);
  // The server's answer is returned on a failure status too.
  EXPECT_EQ(failed.body, "busy");
  const auto events = CgiEvents(sdk);
  ASSERT_EQ(events.size(), 2u);
  // The comparison is with the full content, so the NUL near the start must not cut the event's
  // copy short.
  EXPECT_EQ(events[1].params.at("cgi_request_body"), content);
  EXPECT_EQ(events[1].params.at("cgi_request_method"), "Post");
}

TEST_F(HttpRequestTest, WinHttpGetWritesTheFile) {
  testsupport::TempDir dir;
  // Large enough that the content is unlikely to arrive in a single read, so the loop that writes
  // and reports progress gets exercised.
  const std::string content(300000, 'q');
  standin.PutFile("big.bin", content);
  std::vector<double> progress;
  const HttpResponse response = HttpDownloadFile(standin.Origin() + "/files/big.bin",
                                                 (dir / "big.bin").wstring(),
                                                 [&](double p) { progress.push_back(p); });
  EXPECT_EQ(response.http_code, 200);
  EXPECT_EQ(response.error_code, 0);
  EXPECT_EQ(testsupport::ReadFile(dir / "big.bin"), content);
  ASSERT_FALSE(progress.empty());
  // Progress is a percentage, and the last report must be the complete 100 even if earlier ones
  // are coarse.
  EXPECT_DOUBLE_EQ(progress.back(), 100.0);
  EXPECT_NE(response.header.find("Content-Length: 300000"), std::string::npos);
}

TEST_F(HttpRequestTest, WinHttpWithoutAnswerIs404AndWritesNoFile) {
  testsupport::TempDir dir;
  const HttpResponse response =
      HttpDownloadFile("http://127.0.0.1:1/files/x", (dir / "x.bin").wstring());
  // No server sent this 404: the WinHttp helpers report it when there was no answer at all. A
  // nonzero error_code tells it from a real 404.
  EXPECT_EQ(response.http_code, 404);
  EXPECT_NE(response.error_code, 0);
  // The target is not created before there is an answer, so a failed connection leaves no empty
  // file behind.
  EXPECT_FALSE(std::filesystem::exists(dir / "x.bin"));
  const auto events = CgiEvents(sdk);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].params.at("cgi_request_result"), "-1");
  EXPECT_EQ(events[0].params.at("cgi_request_http_code"), "404");
  EXPECT_EQ(events[0].params.at("cgi_request_method"), "Download");
}

TEST_F(HttpRequestTest, WinHttpPostSendsHeadersOnceAcrossRetries) {
  // Two attempts end without an answer; the third succeeds. Each attempt must
  // carry the headers once, and the earlier failures must not stick.
  standin.Respond("/retry", {{{"close", true}}, {{"close", true}},
                             {{"status", 200}, {"json", {{"code", 0}}}}});
  const std::string body = R"({"k":"v"})";
  const HttpResponse response = HttpPost(standin.Origin() + "/retry", body, "");
  EXPECT_EQ(response.http_code, 200);
  EXPECT_EQ(response.error_code, 0);
  EXPECT_EQ(response.body, R"({"code":0})");
  const auto requests = standin.RequestsTo("/retry");
  // Three requests at the server for one call of HttpPost: the retries happen inside the helper.
  ASSERT_EQ(requests.size(), 3u);
  for (const auto& request : requests) {
    // Headers added again to the same request on a retry would show up here as a count of 2 or 3.
    EXPECT_EQ(HeaderCount(request, "Content-Length"), 1);
    EXPECT_EQ(HeaderValue(request, "Content-Length"), std::to_string(body.size()));
    EXPECT_EQ(HeaderValue(request, "Ual-Access-Businessid"), "pc_kvq");
    EXPECT_EQ(HeaderValue(request, "User-Agent"), "quorvex_install");
    EXPECT_EQ(request["body"], body);
  }
  const auto events = CgiEvents(sdk);
  // The attempts are reported as one request, with the outcome of the last.
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].params.at("cgi_request_result"), "0");
}

TEST_F(HttpRequestTest, WinHttpPostFailureAfterThreeAttempts) {
  // One scripted answer is enough: the server closes the connection on all three attempts.
  standin.Respond("/down", {{{"close", true}}});
  const HttpResponse response = HttpPost(standin.Origin() + "/down", "{}", "");
  // As with the download, 404 stands for no answer, and error_code keeps the transport's error.
  EXPECT_EQ(response.http_code, 404);
  EXPECT_NE(response.error_code, 0);
  // The helper gives up after the third attempt, so a dead server is not asked without end.
  EXPECT_EQ(standin.RequestsTo("/down").size(), 3u);
  const auto events = CgiEvents(sdk);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].params.at("cgi_request_result"), "-1");
  // The body is reported once, as the caller passed it, however many attempts were made.
  EXPECT_EQ(events[0].params.at("cgi_request_body"), "{}");
}

}  // namespace
