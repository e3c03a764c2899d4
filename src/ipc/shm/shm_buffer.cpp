/*
 * Owns a byte range through a release callback, so heap memory and borrowed chunks are given back
 * the same way.
 */
#include "ipc/shm/shm_buffer.h"

#include <utility>

namespace ipc::shm {

ShmBuffer::ShmBuffer(size_t size) : data_(new uint8_t[size]()), size_(size) {
  uint8_t* p = data_;
  // Captures the pointer, not this, so the callback stays right after a move.
  release_ = [p] { delete[] p; };
}

ShmBuffer::ShmBuffer(uint8_t* data, size_t size, std::function<void()> release)
    : data_(data), size_(size), release_(std::move(release)) {}

ShmBuffer::ShmBuffer(ShmBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      release_(std::exchange(other.release_, nullptr)) {}

ShmBuffer& ShmBuffer::operator=(ShmBuffer&& other) noexcept {
  if (this != &other) {
    reset();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    release_ = std::exchange(other.release_, nullptr);
  }
  return *this;
}

void ShmBuffer::reset() {
  // Emptied before the call, so the release runs at most once.
  if (release_) std::exchange(release_, nullptr)();
  data_ = nullptr;
  size_ = 0;
}

}  // namespace ipc::shm
