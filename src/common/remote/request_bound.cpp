/*
 * Keeps one steady-clock deadline per thread, which ScopedRequestBound sets and puts back and
 * RemainingRequestTime reads.
 */
#include "common/remote/request_bound.h"

#include <algorithm>

namespace remote {

namespace {

using Clock = std::chrono::steady_clock;

thread_local std::optional<Clock::time_point> t_deadline;

}  // namespace

ScopedRequestBound::ScopedRequestBound(std::chrono::milliseconds budget)
    : deadline_(Clock::now() + budget), outer_(t_deadline) {
  // With 2 s left outside, an inner budget of 10 s also ends after 2 s.
  if (outer_) deadline_ = std::min(deadline_, *outer_);
  t_deadline = deadline_;
}

// Nested bounds must end in reverse order, on the thread that made them.
ScopedRequestBound::~ScopedRequestBound() { t_deadline = outer_; }

bool ScopedRequestBound::Expired() const { return Clock::now() >= deadline_; }

std::optional<std::chrono::milliseconds> RemainingRequestTime() {
  if (!t_deadline) return std::nullopt;
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*t_deadline - Clock::now());
  return std::max(left, std::chrono::milliseconds(0));
}

}  // namespace remote
