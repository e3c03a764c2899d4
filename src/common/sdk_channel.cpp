/*
 * Maps a channel name to an object that reports the channel's kind and the device identifier.
 * GetSdkChannel creates the process's single channel through createInterfaceFromId, which looks
 * the name up in a fixed table of factories and builds a new object on each call.
 */
#include "common/sdk_channel.h"

#include "common/inspect_host.h"

#include <cctype>
#include <functional>
#include <mutex>
#include <unordered_map>

namespace sdk_channel {
namespace {

std::string Lowered(const std::string& text) {
  std::string lowered = text;
  // The cast to unsigned char matters: std::tolower is undefined for negative values, which a
  // plain char can hold.
  for (char& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lowered;
}

// Hash and equality must agree, or a key in another letter case compares
// equal but lands in another bucket and is found only by chance.
struct NoCaseHash {
  size_t operator()(const std::string& key) const { return std::hash<std::string>()(Lowered(key)); }
};
struct NoCaseEqual {
  bool operator()(const std::string& a, const std::string& b) const {
    return Lowered(a) == Lowered(b);
  }
};

using Factory = std::function<std::shared_ptr<BrixChannelInterface>()>;
using FactoryMap = std::unordered_map<std::string, Factory, NoCaseHash, NoCaseEqual>;

const FactoryMap& Factories() {
  static const FactoryMap factories = {
      {Davov60BrixChannel::kName,
       [] { return std::make_shared<BrixChannelInterfaceImpl<Davov60BrixChannel>>(); }},
      {MorvathBrixChannel::kName,
       [] { return std::make_shared<BrixChannelInterfaceImpl<MorvathBrixChannel>>(); }},
  };
  return factories;
}

}  // namespace

template <typename Channel>
IdInfo BrixChannelInterfaceImpl<Channel>::GetIdInfo() {
  // When the host has no stored identifier, the kind is still set and the value is empty.
  return IdInfo{Channel::kKind, inspect::Host().DeviceIdChannelValue().value_or(std::string())};
}

// The member is defined in this source file, so other files can link to it only through these
// instantiations. A new channel needs one here and an entry in Factories.
template class BrixChannelInterfaceImpl<MorvathBrixChannel>;
template class BrixChannelInterfaceImpl<Davov60BrixChannel>;

std::shared_ptr<BrixChannelInterface> BrixChannelInterface::createInterfaceFromId(
    const std::string& id) {
  const FactoryMap& factories = Factories();
  const auto found = factories.find(id);
  // "morvath" finds "Morvath"; an unregistered id gives an empty pointer.
  if (found == factories.end() || !found->second) return nullptr;
  return found->second();
}

}  // namespace sdk_channel

sdk_channel::BrixChannelInterface* GetSdkChannel() {
  static std::shared_ptr<sdk_channel::BrixChannelInterface> channel;
  static std::once_flag chosen;
  std::call_once(chosen, [] {
    channel = sdk_channel::BrixChannelInterface::createInterfaceFromId(
        sdk_channel::MorvathBrixChannel::kName);
    if (!channel)
      channel = std::make_shared<
          sdk_channel::BrixChannelInterfaceImpl<sdk_channel::MorvathBrixChannel>>();
  });
  // The static pointer keeps ownership; callers only borrow the object.
  return channel.get();
}
