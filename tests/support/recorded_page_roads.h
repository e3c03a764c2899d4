#pragma once
// Stands in for both roads by which a page opens as the user
// (platform/user_page_open.h) and keeps the links each was given: the
// desktop's shell always succeeds, this process's shell is never needed. The
// real roads are back when the guard ends.
#include "platform/user_page_open.h"

#include <string>
#include <vector>

namespace testsupport {

class RecordedPageRoads {
 public:
  RecordedPageRoads() {
    platform::SetPageRoadsForTesting({[this](const std::wstring& link, std::string&) {
                                        desktop.push_back(link);
                                        return S_OK;
                                      },
                                      [this](const std::wstring& link) {
                                        own.push_back(link);
                                        return 0u;
                                      }});
  }
  ~RecordedPageRoads() { platform::SetPageRoadsForTesting({}); }
  RecordedPageRoads(const RecordedPageRoads&) = delete;
  RecordedPageRoads& operator=(const RecordedPageRoads&) = delete;

  std::vector<std::wstring> desktop;  // handed to the desktop's shell
  std::vector<std::wstring> own;      // opened by this process's shell
};

}  // namespace testsupport
