#pragma once
// The 36-character id of the maker's device-identifier library ("o36") and
// the two ids of the environment record sent to the maker's services.
#include <mutex>
#include <string>

class OstraLibrary;

// Starts the library unless that was done; true once it is started.
bool EnsureOstra36Init();
// The library's first id, or an empty text while it has none.
std::string GetOstra36();
std::string GetEnvOstraId();
std::string GetEnvGuid();
std::string GetGuidParam();

// The same over a given library copy and its own cached text, for callers
// that keep their own copy.
class Ostra36Source {
 public:
  explicit Ostra36Source(OstraLibrary& library) : library_(library) {}
  bool EnsureInit();
  std::string Get();

 private:
  OstraLibrary& library_;
  bool started_ = false;
  std::string ostra36_;
  std::mutex start_mutex_;
  std::mutex read_mutex_;
};
