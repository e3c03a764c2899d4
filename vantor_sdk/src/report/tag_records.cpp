/*
 * Moves each record to or from a stream of numbered fields, one call per field. The number passed
 * with a field is its identity on the wire, so changing one side of a writer and reader pair means
 * changing the other. A failure status passes straight back to the caller, and since readers fill
 * the record in place, a failed read leaves the fields read before it already replaced.
 */
#include "report/tag_records.h"

using namespace tag;

// Fields go out in ascending tag order and stop at the first failure.
#define TRY(expr)                        \
  do {                                   \
    if (int s = (expr); s != kOk) return s; \
  } while (0)

namespace event {

int WriteFields(const EventRecord& r, TagOutputStream& out) {
  TRY(out.WriteString(r.field0, 0));
  TRY(out.WriteString(r.field1, 1));
  TRY(out.WriteString(r.field2, 2));
  TRY(out.WriteString(r.event_code, 3));
  TRY(out.WriteInt32(r.field4, 4));
  TRY(out.WriteStringMap(r.params, 5));
  TRY(out.WriteByteList(r.field6, 6));
  TRY(out.WriteInt64(r.event_time, 7));
  // The flag goes out as one byte, 1 or 0, and the reader takes it back with ReadBool under the
  // same tag.
  TRY(out.WriteInt8(r.field8 ? 1 : 0, 8));
  TRY(out.WriteInt32(r.field9, 9));
  return out.WriteString(r.field10, 10);
}

int ReadFields(EventRecord& r, TagInputStream& in) {
  TRY(in.ReadString(r.field0, 0, false));
  TRY(in.ReadString(r.field1, 1, false));
  TRY(in.ReadString(r.field2, 2, false));
  TRY(in.ReadString(r.event_code, 3, true));
  TRY(in.ReadInt32(r.field4, 4, false));
  TRY(in.ReadMap(r.params, 5, false));
  TRY(in.ReadInt64(r.event_time, 7));
  TRY(in.ReadBool(r.field8, 8));
  TRY(in.ReadInt16(r.field9, 9, false));
  return in.ReadString(r.field10, 10, false);
}

}  // namespace event

namespace common {

int WriteFields(const RequestPackage& r, TagOutputStream& out) {
  TRY(out.WriteInt32(r.field0, 0));
  TRY(out.WriteString(r.app_key, 1));
  TRY(out.WriteString(r.field2, 2));
  TRY(out.WriteString(r.version, 3));
  // The whole batch travels as a single list under tag 4, so one package can carry several events.
  TRY(out.WriteList(r.events, 4));
  TRY(out.WriteString(r.field5, 5));
  TRY(out.WriteStringMap(r.field6, 6));
  TRY(out.WriteString(r.field7, 7));
  TRY(out.WriteString(r.field8, 8));
  TRY(out.WriteString(r.field9, 9));
  return out.WriteString(r.platform, 10);
}

int WriteFields(const SocketRequestPackage& r, TagOutputStream& out) {
  TRY(out.WriteStringMap(r.attributes, 0));
  return out.WriteByteList(r.body, 1);
}

int WriteFields(const SocketResponsePackage& r, TagOutputStream& out) {
  TRY(out.WriteInt32(r.field0, 0));
  TRY(out.WriteStringMap(r.field1, 1));
  TRY(out.WriteByteList(r.body, 2));
  // An empty field3 puts no tag 3 in the stream, which then ends with the body at tag 2. The
  // reader has to cope with both forms.
  if (!r.field3.empty()) TRY(out.WriteString(r.field3, 3));
  return kOk;
}

int ReadFields(SocketResponsePackage& r, TagInputStream& in) {
  TRY(in.ReadInt32(r.field0, 0, true));
  TRY(in.ReadMap(r.field1, 1, true));
  TRY(in.ReadByteList(r.body, 2));
  return in.ReadString(r.field3, 3, false);
}

int WriteFields(const ResponsePackage& r, TagOutputStream& out) {
  TRY(out.WriteInt32(r.result_code, 0));
  TRY(out.WriteString(r.field1, 1));
  TRY(out.WriteInt64(r.field2, 2));
  return out.WriteString(r.field3, 3);
}

int ReadFields(ResponsePackage& r, TagInputStream& in) {
  TRY(in.ReadInt32(r.result_code, 0, true));
  TRY(in.ReadString(r.field1, 1, true));
  TRY(in.ReadInt64(r.field2, 2));
  return in.ReadString(r.field3, 3, true);
}

}  // namespace common

// Tags start at 1 here, not 0. The length member is left out of the tagged fields by this function
// and by its reader, so whoever frames the envelope has to handle it.
int WriteFields(const ResponseEnvelope& r, TagOutputStream& out) {
  TRY(out.WriteInt16(r.field1, 1));
  TRY(out.WriteInt8(r.field2, 2));
  TRY(out.WriteInt32(r.field3, 3));
  TRY(out.WriteInt32(r.field4, 4));
  TRY(out.WriteString(r.field5, 5));
  TRY(out.WriteString(r.field6, 6));
  TRY(out.WriteByteList(r.attribute_bytes, 7));
  TRY(out.WriteInt32(r.field8, 8));
  TRY(out.WriteStringMap(r.field9, 9));
  return out.WriteStringMap(r.field10, 10);
}

int ReadFields(ResponseEnvelope& r, TagInputStream& in) {
  TRY(in.ReadInt16(r.field1, 1, true));
  TRY(in.ReadInt8(r.field2, 2));
  TRY(in.ReadInt32(r.field3, 3, false));
  TRY(in.ReadInt32(r.field4, 4, true));
  TRY(in.ReadString(r.field5, 5, true));
  TRY(in.ReadString(r.field6, 6, true));
  // The attributes stay packed as bytes after this call. Unpacking them is a separate step that
  // can only follow a successful read.
  TRY(in.ReadByteList(r.attribute_bytes, 7));
  TRY(in.ReadInt32(r.field8, 8, false));
  TRY(in.ReadMap(r.field9, 9, false));
  return in.ReadMap(r.field10, 10, false);
}
