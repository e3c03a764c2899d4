#include "installer_harness.h"

#include "platform/md5.h"
#include "platform/registry.h"
#include "support/install_config_trailer.h"
#include "support/test_support.h"

#include <curl/curl.h>
#include <winsock2.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>

namespace e2e {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Converts in two calls: the first only measures, the second fills a string of that size. The
// explicit length means no terminator is counted, so L"é" becomes exactly two bytes.
std::string Utf8(const std::wstring& w) {
  // The API fails on a source length of zero, so empty text has to leave before it.
  if (w.empty()) return std::string();
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0,
                                      nullptr, nullptr);
  std::string s(static_cast<size_t>(n), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr,
                        nullptr);
  return s;
}

// Inverse of Utf8, with the same measure-then-fill pair and the same early exit for empty text.
std::wstring Wide(const std::string& s) {
  if (s.empty()) return std::wstring();
  const int n = ::MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring w(static_cast<size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
  return w;
}

// libcurl may call this several times for one response, so it appends. Returning any number other
// than the bytes offered would make libcurl abort the transfer.
size_t Collect(char* data, size_t size, size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

// One control request to the stand-in; throws on a transport failure so a
// broken harness shows as a test error, not as an installer fault.
std::string Http(const std::string& method, const std::string& url, const std::string& body = "") {
  // The global set-up has to come before the first easy handle and run once per process, even if
  // several threads make requests.
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_ALL); });
  CURL* curl = curl_easy_init();
  std::string answer;
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  // This replaces only the method word; a request body is sent because of the POSTFIELDS options
  // below.
  curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, 20L);
  curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
  if (method != "GET") {
    // libcurl keeps this pointer without copying, so body must live until the transfer ends. The
    // explicit size lets archives with zero bytes through, where libcurl would otherwise stop at
    // the first one.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
  }
  const CURLcode rc = curl_easy_perform(curl);
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_cleanup(curl);
  // libcurl reports an HTTP error page as CURLE_OK, so the status needs its own test.
  if (rc != CURLE_OK || status >= 400) {
    throw std::runtime_error("stand-in request failed: " + method + " " + url);
  }
  return answer;
}

// One line to the collector's control port, the whole answer back.
std::string CollectorControl(int port, const std::string& line) {
  static std::once_flag once;
  std::call_once(once, [] {
    WSADATA data;
    ::WSAStartup(MAKEWORD(2, 2), &data);
  });
  SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<u_short>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string answer;
  // A refused connection is not thrown but leaves the answer empty; OpenCollector turns that into
  // port 0 and CollectorRequests into an empty list.
  if (::connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0) {
    const std::string text = line + "\n";
    ::send(s, text.data(), static_cast<int>(text.size()), 0);
    char buffer[65536];
    int n = 0;
    while ((n = ::recv(s, buffer, sizeof(buffer), 0)) > 0) {
      answer.append(buffer, static_cast<size_t>(n));
      // A "listen" answer is complete at its first newline, so the loop stops there. Any other
      // command is read until the peer closes the connection or an error occurs.
      if (line.rfind("listen", 0) == 0 && answer.find('\n') != std::string::npos) break;
    }
  }
  ::closesocket(s);
  return answer;
}

// A missing file counts as size 0, so the first run on a machine reads its log from the start.
uintmax_t FileSize(const fs::path& path) {
  std::error_code ec;
  const uintmax_t size = fs::file_size(path, ec);
  return ec ? 0 : size;
}

// Binary mode keeps the offset equal to the byte count from FileSize. A missing file, or one with
// nothing after the offset, gives an empty string.
std::string ReadFrom(const fs::path& path, uintmax_t offset) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::string();
  in.seekg(static_cast<std::streamoff>(offset));
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Keeps a path with spaces together as one command-line argument.
std::wstring Quote(const fs::path& path) { return L"\"" + path.wstring() + L"\""; }

}  // namespace

LoopbackServices::LoopbackServices()
    : port_(testsupport::ServerPort("install_e2e")), ns_(testsupport::UniqueName("e2e")) {
  if (port_ == 0) throw std::runtime_error("the install_e2e stand-in is not running");
  const json info = json::parse(Http("GET", "http://127.0.0.1:" + std::to_string(port_) +
                                                "/_control/info"));
  // Without this field the port stays 0.
  collector_control_port_ = info.value("collector_port", 0);
  manifest_ =
      json::parse(testsupport::ReadFile(testsupport::FixturesDir() / "install" / "manifest.json"));
}

// With port 8123 and namespace "abc" this gives "8123/t/abc", the same prefix FileUrl puts after
// the host, so service calls and downloads meet in one namespace.
std::string LoopbackServices::ServicesValue() const {
  return std::to_string(port_) + "/t/" + ns_;
}

// Neither part is escaped, so both must already be valid URL text: "a.7z" with "throttle=5" ends
// in "/files/a.7z?throttle=5".
std::string LoopbackServices::FileUrl(const std::string& file, const std::string& query) const {
  return "http://127.0.0.1:" + std::to_string(port_) + "/t/" + ns_ + "/files/" + file +
         (query.empty() ? "" : "?" + query);
}

namespace {
// Leaves url empty, since it depends on the namespace; the callers add it. The entry must hold all
// four fields, because operator[] on a const object does not check for a missing one.
Component FromManifest(const json& entry) {
  Component c;
  c.name = entry["name"];
  c.type = entry["type"];
  c.size = entry["size"];
  c.md5 = entry["md5"];
  return c;
}
}  // namespace

// Keeps the manifest's order, which ServeClient then passes on unchanged.
std::vector<Component> LoopbackServices::SampleClient(const std::string& query) const {
  std::vector<Component> list;
  for (const auto& entry : manifest_["components"]) {
    Component c = FromManifest(entry);
    c.url = FileUrl(c.name + ".7z", query);
    list.push_back(c);
  }
  return list;
}

// at() throws for a key the manifest lacks.
Component LoopbackServices::Fixture(const std::string& key, const std::string& query) const {
  Component c = FromManifest(manifest_.at(key));
  c.url = FileUrl(c.name + ".7z", query);
  return c;
}

void LoopbackServices::ServeClient(const std::vector<Component>& components, uint64_t channel,
                                   const std::string& version) {
  // Made an array explicitly so that an empty component list is sent as [] and not as null.
  json list = json::array();
  for (const auto& c : components) {
    list.push_back({{"size", c.size}, {"type", c.type}, {"name", c.name}, {"url", c.url},
                    {"md5", c.md5}, {"version", "1.0.0"}});
  }
  // The channel number becomes a text key, as in {"channels": {"2000": {...}}}. The whole scenario
  // is replaced, so channels served earlier disappear.
  SetScenario({{"channels",
                {{std::to_string(channel),
                  {{"version", version}, {"exp_id", "e2e"}, {"components", list}}}}}});
}

void LoopbackServices::PutFile(const std::string& name, const std::string& bytes) {
  Http("PUT", "http://127.0.0.1:" + std::to_string(port_) + "/_control/" + ns_ + "/files/" + name,
       bytes);
}

// The local copy is stored before the request, so LastScenario shows the new value even if the
// request throws.
void LoopbackServices::SetScenario(const json& scenario) {
  scenario_ = scenario;
  Http("POST", "http://127.0.0.1:" + std::to_string(port_) + "/_control/" + ns_ + "/scenario",
       scenario.dump());
}

json LoopbackServices::Requests() const {
  return json::parse(
      Http("GET", "http://127.0.0.1:" + std::to_string(port_) + "/_control/" + ns_ + "/requests"));
}

std::vector<std::string> LoopbackServices::RangesOf(const std::string& file) const {
  std::vector<std::string> ranges;
  for (const auto& request : Requests()) {
    // The recorded path is compared whole, without the "/t/<ns>" prefix that FileUrl adds.
    if (request["method"] != "GET" || request["path"] != "/files/" + file) continue;
    std::string range;
    // Each header is a [name, value] pair, and the name must match in case.
    for (const auto& header : request["headers"]) {
      if (header[0] == "Range") range = header[1];
    }
    ranges.push_back(range);
  }
  return ranges;
}

int LoopbackServices::OpenCollector(const std::string& mode) const {
  const std::string answer = CollectorControl(collector_control_port_, "listen " + mode);
  // An empty or non-numeric answer becomes 0, the value InstallerOptions::collector_port uses for
  // no collector.
  return std::atoi(answer.c_str());
}

json LoopbackServices::CollectorRequests(int upload_port) const {
  const std::string answer =
      CollectorControl(collector_control_port_, "events " + std::to_string(upload_port));
  return answer.empty() ? json::array() : json::parse(answer);
}

InstallerOptions::InstallerOptions(const LoopbackServices& services)
    : services_value(services.ServicesValue()) {
  config = {{"install_mode", 2},         {"channel_id", kChannel},
            {"pullup_type", 0},          {"create_desktop_link", 0},
            {"create_start_menu_link", 0}};
  args = {L"--disable-self-update=1", L"--engine-type=1"};
  wchar_t temp[MAX_PATH + 1] = {};
  ::GetTempPathW(MAX_PATH + 1, temp);
  // Only a unique path is chosen here; the folder is not created.
  download_dir = fs::path(temp) / Wide(testsupport::UniqueName("e2e-dl"));
}

// The child inherits this process's environment and so resolves the same temp folder.
fs::path InstallLogPath() {
  wchar_t temp[MAX_PATH + 1] = {};
  ::GetTempPathW(MAX_PATH + 1, temp);
  return fs::path(temp) / L"Morvath" / L"Quorvex" / L"quorvex_install.log";
}

fs::path MakeInstallerCopy(const json& config, const fs::path& folder) {
  std::string program = testsupport::ReadFile(testsupport::BuildDir() / "bin" / "quorvex_install.exe");
  // Checked before the folder is created, so a missing build leaves nothing behind.
  if (program.empty()) throw std::runtime_error("bin/quorvex_install.exe is missing");
  fs::create_directories(folder);
  const fs::path copy = folder / L"quorvex_install.exe";
  testsupport::WriteFile(copy, testsupport::WithInstallConfig(program, config.dump()));
  return copy;
}

// The copy gets a folder of its own because the destructor deletes that whole folder.
InstallerProcess::InstallerProcess(const InstallerOptions& options) {
  wchar_t temp[MAX_PATH + 1] = {};
  ::GetTempPathW(MAX_PATH + 1, temp);
  program_ = MakeInstallerCopy(options.config,
                               fs::path(temp) / Wide(testsupport::UniqueName("e2e-program")));
  // These must be in place before the child starts. copy_file throws when the name already exists,
  // so an entry cannot replace the program copy.
  for (const auto& [source, name] : options.beside_program) {
    fs::copy_file(source, program_.parent_path() / name);
  }
  std::wstring command = Quote(program_);
  // Options are joined as they are; one that contains a space must bring its own quotes.
  for (const auto& arg : options.args) command += L" " + arg;
  if (!options.download_dir.empty()) {
    command += L" --download-directory=" + Quote(options.download_dir);
  }
  // Taken before the start, or the child's first lines could be missed. If the log already holds
  // 5000 bytes, LogSoFar reads from byte 5000.
  log_offset_ = FileSize(InstallLogPath());
  // The variables the installer reads are set in this process while it
  // starts, so the child inherits them.
  testsupport::ScopedEnvironment env;
  env.Set(L"QUORVEX_LOOPBACK_SERVICES", Wide(options.services_value));
  env.Set(L"QUORVEX_LOOPBACK_COLLECTOR",
          options.collector_port ? std::to_wstring(options.collector_port) : std::wstring());
  child_ = std::make_unique<testsupport::ChildProcess>(command);
  // A run that did not start ends with -1 and an empty log, as a timed-out
  // one does.
}

InstallerProcess::~InstallerProcess() {
  // The child has to go first, since Windows does not delete the image of a running program.
  child_.reset();  // killed when still running
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  fs::remove_all(program_.parent_path(), ec);
}

bool InstallerProcess::started() const { return child_ && child_->started(); }

DWORD InstallerProcess::pid() const { return child_ ? child_->pid() : 0; }

int InstallerProcess::Wait(std::chrono::milliseconds timeout) {
  return child_ ? child_->Wait(static_cast<unsigned>(timeout.count())) : -1;
}

void InstallerProcess::Kill() {
  // A run that has already ended keeps its own exit code; 255 marks one killed by the test.
  if (child_ && !child_->Ended()) child_->Kill(255);
}

std::string InstallerProcess::LogSoFar() const { return ReadFrom(InstallLogPath(), log_offset_); }

InstallerResult RunInstaller(const InstallerOptions& options) {
  InstallerResult result;
  // The clock starts before the constructor, so wall also includes writing the program copy.
  const auto started = std::chrono::steady_clock::now();
  InstallerProcess process(options);
  result.exit_code = process.Wait(options.timeout);
  result.wall = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - started);
  // Read after Wait, so the log covers the run up to its end, and before process is destroyed,
  // since it holds the offset.
  result.log = process.LogSoFar();
  return result;
}

void ClearProductState() {
  testsupport::ClearProductKeys();
  RegDeleteTreeRecursive(HKEY_CLASSES_ROOT, L"Quorvex");
  std::error_code ec;
  // Errors are ignored, so a folder that was never created is no problem.
  fs::remove_all(kDataComponentDir, ec);
}

std::optional<std::wstring> RegString(HKEY root, const std::wstring& key, const std::wstring& name) {
  // Passed as the default value, this marker tells an absent value from one that exists but is
  // empty.
  const std::wstring missing = L"\x01missing";
  std::wstring value = RegReadString(root, key, name, missing);
  if (value == missing) return std::nullopt;
  return value;
}

std::optional<int64_t> RegQword(HKEY root, const std::wstring& key, const std::wstring& name) {
  HKEY handle = nullptr;
  // Asks for the 64-bit registry view, whatever the bitness of the test program.
  if (::RegOpenKeyExW(root, key.c_str(), 0, KEY_READ | KEY_WOW64_64KEY, &handle) != ERROR_SUCCESS)
    return std::nullopt;
  int64_t value = 0;
  DWORD type = 0;
  DWORD size = sizeof(value);
  const LONG rc = ::RegQueryValueExW(handle, name.c_str(), nullptr, &type,
                                     reinterpret_cast<BYTE*>(&value), &size);
  ::RegCloseKey(handle);
  // The type test keeps a REG_DWORD from passing as a number; data longer than eight bytes already
  // fails in the query.
  if (rc != ERROR_SUCCESS || type != REG_QWORD) return std::nullopt;
  return value;
}

// Any failure to open counts as absent, including denied access.
bool RegKeyExists(HKEY root, const std::wstring& key) {
  HKEY handle = nullptr;
  if (::RegOpenKeyExW(root, key.c_str(), 0, KEY_READ | KEY_WOW64_64KEY, &handle) != ERROR_SUCCESS)
    return false;
  ::RegCloseKey(handle);
  return true;
}

std::string RegKeyContents(HKEY root, const std::wstring& key) {
  HKEY handle = nullptr;
  if (::RegOpenKeyExW(root, key.c_str(), 0, KEY_READ | KEY_WOW64_64KEY, &handle) != ERROR_SUCCESS)
    return "(no key)";
  std::string text;
  wchar_t name[512];
  for (DWORD i = 0;; ++i) {
    // The call overwrites length with the name's length without terminator, so the full capacity
    // must be set again on every turn.
    DWORD length = 512;
    if (::RegEnumValueW(handle, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
      break;
    text += Utf8(std::wstring(name, length)) + " ";
  }
  for (DWORD i = 0;; ++i) {
    DWORD length = 512;
    if (::RegEnumKeyExW(handle, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
      break;
    text += Utf8(std::wstring(name, length)) + "\\ ";
  }
  ::RegCloseKey(handle);
  return text;
}

// A missing folder gives an empty list, and an error half-way ends the walk with the names found
// so far. Sorting is needed because directory order is unspecified.
std::vector<std::string> FolderEntries(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    names.push_back(Utf8(it->path().filename().wstring()));
  }
  std::sort(names.begin(), names.end());
  return names;
}

// A plain substring search, case-sensitive; the returned lines come without their newline and in
// their original order.
std::vector<std::string> LinesWith(const std::string& text, const std::string& needle) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (line.find(needle) != std::string::npos) lines.push_back(line);
  }
  return lines;
}

}  // namespace e2e
