#pragma once
// One component archive of the client as the update answer lists it.
#include <cstdint>
#include <string>

namespace flow {

struct Component {
  uint64_t size = 0;
  int32_t type = 0;
  std::string name;
  std::string url;
  std::string md5;
  std::string version;
};

// Component names become folder names that are deleted recursively and parts
// of archive paths: anything that could leave the download folder, or that
// Windows would read as another name or a device, is refused (the rule of
// archive item paths, arc::IsSafePathComponent).
bool IsSafeComponentName(const std::string& name);

}  // namespace flow
