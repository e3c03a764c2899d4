#pragma once
// One received message: either a heap copy or a view into a shared chunk that
// is handed back to its pool when the buffer goes.
#include <cstddef>
#include <cstdint>
#include <functional>

namespace ipc::shm {

class ShmBuffer {
 public:
  ShmBuffer() = default;
  // A heap buffer of size bytes.
  explicit ShmBuffer(size_t size);
  // A view whose release runs when the buffer is destroyed.
  ShmBuffer(uint8_t* data, size_t size, std::function<void()> release);
  ~ShmBuffer() { reset(); }
  ShmBuffer(ShmBuffer&& other) noexcept;
  ShmBuffer& operator=(ShmBuffer&& other) noexcept;
  ShmBuffer(const ShmBuffer&) = delete;
  ShmBuffer& operator=(const ShmBuffer&) = delete;

  bool empty() const { return data_ == nullptr || size_ == 0; }
  const uint8_t* data() const { return data_; }
  uint8_t* data() { return data_; }
  size_t size() const { return size_; }
  void reset();

 private:
  uint8_t* data_ = nullptr;
  size_t size_ = 0;
  std::function<void()> release_;
};

}  // namespace ipc::shm
