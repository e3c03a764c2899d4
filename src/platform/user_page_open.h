#pragma once
// Opening a web page for the user. Links come from servers (the support
// group's) as well as from our own settings, and the shell runs whatever a
// link names: a local or network program as well as a page. So a link is
// opened only when it is an https URL. An elevated installer then asks the
// desktop's own shell to open it, so that the browser runs in the user's
// session with the user's rights and not with the installer's; only when the
// desktop's shell cannot be reached does it open the page itself, and says
// why in the log.
#include <windows.h>

#include <functional>
#include <string>
#include <string_view>

namespace platform {

// "https://", a host, and nothing that ends a URL early or starts a second
// argument: no blank, control character, quote or angle bracket.
bool IsHttpsLink(std::wstring_view link);

enum class PageRoad {
  kNone,          // refused, or no road could start it
  kDesktopShell,  // started by the desktop's shell, as the user
  kThisProcess,   // started by this process's shell call
};

// Opens `link` in the user's browser and says how.
PageRoad OpenPageAsUser(const std::wstring& link);

// Starts `file` with `parameters` through the shell of the desktop (the
// desktop folder view's IShellDispatch2::ShellExecute), so that it runs as a
// child of the desktop's process. S_OK when the desktop took it; otherwise
// the error, with the step that failed in `step`.
HRESULT ShellExecuteFromDesktop(const std::wstring& file, const std::wstring& parameters,
                                std::string& step);

// Tests stand in for the two roads; an empty member keeps the real one.
struct PageRoads {
  std::function<HRESULT(const std::wstring& link, std::string& step)> desktop;
  std::function<uint32_t(const std::wstring& link)> this_process;
};
void SetPageRoadsForTesting(PageRoads roads);

}  // namespace platform
