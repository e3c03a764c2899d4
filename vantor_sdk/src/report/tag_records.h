/*
 * Holds the protocol records as plain structs, with free WriteFields and ReadFields overloads
 * chosen by the record's type. The member initializers matter on the wire, because a writer sends
 * a field's default when nobody has set it. RequestPackage and SocketRequestPackage have a writer
 * only.
 */
#pragma once
// The records exchanged with the collector, with their initial values.
#include "report/tag_codec.h"

#include <cstdint>
#include <string>

namespace event {
// A record that nobody fills in still sends field8 as 1 and field9 as 1, while field4 and
// event_time go out as 0.
struct EventRecord {
  std::string field0, field1, field2;
  std::string event_code;  // 3
  int32_t field4 = 0;
  TagMap params{"string"};  // 5
  // Raw bytes kept in a std::string may contain zeros, so take the length from size() and not from
  // c_str().
  std::string field6;       // 6, byte list
  int64_t event_time = 0;   // 7, milliseconds
  bool field8 = true;
  int16_t field9 = 1;
  std::string field10;
};
int WriteFields(const EventRecord& record, TagOutputStream& out);
int ReadFields(EventRecord& record, TagInputStream& in);
}  // namespace event

namespace common {
struct RequestPackage {
  int32_t field0 = 0;
  std::string app_key;   // 1
  std::string field2;
  std::string version;   // 3
  TagArray events{"event.EventRecord"};  // 4, each element a whole struct field
  std::string field5;
  TagMap field6{"string"};
  std::string field7, field8, field9;
  std::string platform;  // 10
};
int WriteFields(const RequestPackage& record, TagOutputStream& out);

struct SocketRequestPackage {
  TagMap attributes{"string"};  // 0
  std::string body;             // 1, byte list
};
int WriteFields(const SocketRequestPackage& record, TagOutputStream& out);

struct SocketResponsePackage {
  int32_t field0 = 0;
  TagMap field1{"string"};
  std::string body;  // 2, byte list
  std::string field3;
};
int WriteFields(const SocketResponsePackage& record, TagOutputStream& out);
int ReadFields(SocketResponsePackage& record, TagInputStream& in);

struct ResponsePackage {
  int32_t result_code = 0;  // 0
  std::string field1;
  int64_t field2 = 0;
  std::string field3;
};
int WriteFields(const ResponsePackage& record, TagOutputStream& out);
int ReadFields(ResponsePackage& record, TagInputStream& in);
}  // namespace common

struct ResponseEnvelope {
  uint32_t length = 0;  // from the four bytes before the fields
  int16_t field1 = 2;
  int8_t field2 = 0;
  int32_t field3 = 0;
  int32_t field4 = 0;
  std::string field5, field6;
  std::string attribute_bytes;  // 7
  int32_t field8 = 0;
  TagMap field9{"string"}, field10{"string"};
  // Neither WriteFields nor ReadFields touches this map; attribute_bytes is what crosses the wire.
  // A change made only here is therefore not sent by WriteFields.
  TagMap attributes{"map<string,list<char>>"};
};
int WriteFields(const ResponseEnvelope& record, TagOutputStream& out);
int ReadFields(ResponseEnvelope& record, TagInputStream& in);
