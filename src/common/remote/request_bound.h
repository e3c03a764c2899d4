#pragma once
// Time limits of the requests to the maker's services and their files. Every
// request gives up connecting after a few seconds: libcurl would wait five
// minutes by default and WinHttp a minute per attempt, while a network that
// drops the packets to a host answers nothing at all. A thread may also bound
// every request it makes for a while, as the checks before the first window
// and the short threads of the windows do.
#include <chrono>
#include <optional>

namespace remote {

inline constexpr std::chrono::milliseconds kConnectTimeout{3000};
// The requests of a short thread of the windows (the app icon, the support
// group, the carousel images) end within this, so that shut-down can wait
// for them.
inline constexpr std::chrono::seconds kBackgroundRequestBound{10};

// Bounds the requests of this thread while it lives: each one ends by the
// deadline, whatever its own time-outs allow. An inner bound never reaches
// past an outer one.
class ScopedRequestBound {
 public:
  explicit ScopedRequestBound(std::chrono::milliseconds budget);
  ~ScopedRequestBound();
  ScopedRequestBound(const ScopedRequestBound&) = delete;
  ScopedRequestBound& operator=(const ScopedRequestBound&) = delete;

  // True once the bound's time has run out.
  bool Expired() const;

 private:
  std::chrono::steady_clock::time_point deadline_;
  std::optional<std::chrono::steady_clock::time_point> outer_;
};

// What is left of this thread's bound (zero once it ran out); none when the
// thread has no bound.
std::optional<std::chrono::milliseconds> RemainingRequestTime();

}  // namespace remote
