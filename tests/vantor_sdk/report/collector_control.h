#pragma once
// Talks to the loopback test collector (tools/vantor_collector.py): each test
// opens an upload port of its own with the behaviour it needs.
#include <nlohmann/json.hpp>

#include <chrono>
#include <string>

namespace collector {

// A new upload port answering in `mode` (ok, fail, silent, garbage, slow:MS,
// hang, refuse, flood:BYTES, trickle:MS); 0 when the collector cannot be
// reached.
int Listen(const std::string& mode);
void SetMode(int port, const std::string& mode);
// Everything the port received, one record per connection.
nlohmann::json Records(int port);
// Waits until the port holds at least `count` records.
nlohmann::json WaitForRecords(int port, size_t count,
                              std::chrono::milliseconds timeout = std::chrono::seconds(15));

}  // namespace collector
