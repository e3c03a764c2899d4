#pragma once
// The distribution channel the device-identifier code works for. The
// installer always runs for the maker's own channel, "Morvath".
#include <memory>
#include <string>

namespace sdk_channel {

struct IdInfo {
  int kind = 0;  // 1: the maker's channel, 0: the partner channel
  std::string value;
};

class BrixChannelInterface {
 public:
  virtual IdInfo GetIdInfo() = 0;
  virtual std::string GetChannelName() = 0;

  // The channel registered under the id (letter case ignored), or empty.
  static std::shared_ptr<BrixChannelInterface> createInterfaceFromId(const std::string& id);

 protected:
  // Owned through shared_ptr, which destroys the concrete type.
  ~BrixChannelInterface() = default;
};

struct MorvathBrixChannel {
  static constexpr int kKind = 1;
  static constexpr const char* kName = "Morvath";
};

struct Davov60BrixChannel {
  static constexpr int kKind = 0;
  static constexpr const char* kName = "360";
};

template <typename Channel>
class BrixChannelInterfaceImpl final : public BrixChannelInterface {
 public:
  IdInfo GetIdInfo() override;
  std::string GetChannelName() override { return Channel::kName; }
};

}  // namespace sdk_channel

// The channel of this process, chosen once.
sdk_channel::BrixChannelInterface* GetSdkChannel();
