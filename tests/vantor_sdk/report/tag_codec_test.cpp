/*
 * Tests the tagged binary format that requests and answers are encoded in. A field starts with a
 * head whose upper four bits are the tag and whose lower four are the type; then comes the value,
 * with numbers in big-endian order. The tests write with TagOutputStream or spell out bytes by
 * hand, and read them with a fresh TagInputStream. A reader skips the fields in front of the one
 * asked for, so fields are written and read in ascending order of their tags.
 */
#include "report/tag_codec.h"
#include "report/tag_records.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Takes int values because a braced 0xFF does not fit a signed char without a narrowing error.
// Zero bytes are kept, where a string built from a plain literal would end at the first one.
std::string Bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s.push_back(static_cast<char>(v));
  return s;
}

// Makes the bytes readable when a comparison fails. The loop goes through unsigned char, since a
// negative char would give an index outside the table.
std::string Hex(const std::string& bytes) {
  static const char d[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) {
    out += d[c >> 4];
    out += d[c & 15];
    out += ' ';
  }
  return out;
}

}  // namespace

// Zero has a type of its own, C, and no value bytes. Tag 20 does not fit in four bits, so the head
// becomes F0 and the tag follows in a byte of its own.
TEST(TagCodec, IntegersTakeTheSmallestWidth) {
  struct Case {
    int64_t value;
    uint8_t tag;
    std::string expected;
  } cases[] = {
      {0, 4, Bytes({0x4C})},
      {100, 4, Bytes({0x40, 0x64})},
      {-1, 4, Bytes({0x40, 0xFF})},
      {300, 4, Bytes({0x41, 0x01, 0x2C})},
      {70000, 4, Bytes({0x42, 0x00, 0x01, 0x11, 0x70})},
      {1700000000123, 7, Bytes({0x73, 0x00, 0x00, 0x01, 0x8B, 0xCF, 0xE5, 0x68, 0x7B})},
      {5, 20, Bytes({0xF0, 20, 0x05})},
  };
  for (const auto& c : cases) {
    TagOutputStream out;
    ASSERT_EQ(out.WriteInt64(c.value, c.tag), tag::kOk);
    EXPECT_EQ(Hex(out.buffer()), Hex(c.expected)) << c.value;
    // Every width reads back, sign-extended.
    TagInputStream in(out.buffer());
    int64_t back = 0;
    ASSERT_EQ(in.ReadInt64(back, c.tag), tag::kOk) << in.error();
    EXPECT_EQ(back, c.value);
  }
}

TEST(TagCodec, StringsMapsListsAndStructs) {
  TagOutputStream s255, s256, empty;
  ASSERT_EQ(s255.WriteString(std::string(255, 'x'), 1), tag::kOk);
  // Head, one length byte and 255 characters make 257; the string after it has a four-byte length,
  // so 1 + 4 + 256 = 261.
  EXPECT_EQ(s255.buffer().substr(0, 2), Bytes({0x16, 0xFF}));
  EXPECT_EQ(s255.buffer().size(), 257u);
  ASSERT_EQ(s256.WriteString(std::string(256, 'y'), 1), tag::kOk);
  EXPECT_EQ(s256.buffer().substr(0, 5), Bytes({0x17, 0x00, 0x00, 0x01, 0x00}));
  EXPECT_EQ(s256.buffer().size(), 261u);
  ASSERT_EQ(empty.WriteString("", 0), tag::kOk);
  EXPECT_EQ(empty.buffer(), Bytes({0x06, 0x00}));

  TagOutputStream map, bytes;
  ASSERT_EQ(map.WriteStringMap(TagMap(), 6), tag::kOk);
  EXPECT_EQ(map.buffer(), Bytes({0x68, 0x0C}));
  ASSERT_EQ(bytes.WriteByteList("", 6), tag::kOk);
  // Head, then the head of the element type (an 8-bit integer at tag 0), then the count 0 as an
  // integer field. Maps and lists have no such element head.
  EXPECT_EQ(bytes.buffer(), Bytes({0x6D, 0x00, 0x0C}));

  TagMap pairs;
  pairs.Add("k", "v");
  TagOutputStream one_pair;
  ASSERT_EQ(one_pair.WriteStringMap(pairs, 5), tag::kOk);
  // 58 is a map at tag 5 and 00 01 the count; the key is a field with tag 0 and the value one with
  // tag 1.
  EXPECT_EQ(one_pair.buffer(), Bytes({0x58, 0x00, 0x01, 0x06, 0x01, 'k', 0x16, 0x01, 'v'}));

  common::ResponsePackage package;
  package.result_code = -1;
  TagOutputStream structure;
  ASSERT_EQ(structure.WriteStruct(package), tag::kOk);
  EXPECT_EQ(structure.buffer().front(), 0x0A);
  EXPECT_EQ(structure.buffer().back(), 0x0B);
  TagInputStream in(structure.buffer());
  common::ResponsePackage back;
  ASSERT_EQ(in.ReadStruct(back, 0, true), tag::kOk) << in.error();
  EXPECT_EQ(back.result_code, -1);
}

TEST(TagCodec, HeadsAndTypeRules) {
  // F in the upper half announces a tag in the next byte, 14 hex = 20; the lower half still holds
  // the type.
  TagInputStream heads(Bytes({0xF3, 0x14}));
  PeekedHead head;
  ASSERT_EQ(heads.PeekHead(head), tag::kOk);
  EXPECT_EQ(head.type, tag::kInt64);
  EXPECT_EQ(head.tag, 20);
  EXPECT_EQ(head.length, 2u);

  TagInputStream minus_one(Bytes({0x10, 0xFF}));
  int16_t value = 0;
  ASSERT_EQ(minus_one.ReadInt16(value, 1, true), tag::kOk);
  EXPECT_EQ(value, -1);

  TagInputStream wide(Bytes({0x13, 0, 0, 1, 0, 0, 0, 0, 0}));
  int32_t narrow = 7;
  EXPECT_EQ(wide.ReadInt32(narrow, 1, true), tag::kDecodeError);
  // The error text ends after 31 characters, so the tag number and the rest of the message are cut
  // off.
  EXPECT_STREQ(wide.error(), std::string("read 'Int32' type mismatch, tag: 1, get type: 3.")
                                 .substr(0, 31)
                                 .c_str());
  EXPECT_EQ(narrow, 7);
}

TEST(TagCodec, AbsentFieldsAndSkipping) {
  // A record read skips fields it does not ask for, nested ones included.
  TagOutputStream out;
  out.WriteInt32(5, 0);                 // result code
  TagMap nested;
  nested.Add("a", "b");
  out.WriteHead(tag::kStructBegin, 1);  // an unknown struct where text 1 would be
  out.WriteStringMap(nested, 0);
  out.WriteHead(tag::kList, 1);
  out.WriteInt32(0, 0);
  out.WriteHead(tag::kStructEnd, 0);
  out.WriteHead(tag::kStructEnd, 0);
  // A proper text with the same tag follows, but the read already fails at the struct, the first
  // field with tag 1.
  out.WriteString("one", 1);
  out.WriteInt64(9, 2);
  out.WriteString("three", 3);
  TagInputStream in(out.buffer());
  common::ResponsePackage package;
  // Field 1 is required text; the struct at tag 1 is the wrong type.
  EXPECT_EQ(ReadFields(package, in), tag::kDecodeError);

  TagOutputStream skip_only;
  skip_only.WriteInt32(5, 0);
  TagMap m;
  // More than 255 characters, so that the skip has to get past a string with a four-byte length
  // inside a map.
  m.Add("x", std::string(300, 'y'));
  skip_only.WriteStringMap(m, 1);        // an unknown map field before text 3
  skip_only.WriteString("three", 3);
  TagInputStream in2(skip_only.buffer());
  std::string three;
  int32_t code = 0;
  ASSERT_EQ(in2.ReadInt32(code, 0, true), tag::kOk);
  ASSERT_EQ(in2.ReadString(three, 3, true), tag::kOk) << in2.error();
  EXPECT_EQ(three, "three");

  // Optional fields that are absent keep their initial values; a missing
  // required one stops the read with its text.
  TagOutputStream env;
  // Only tags 1 and 4 are present: field3 has to keep its 42, and the missing tag 5 ends the read.
  env.WriteInt32(2, 1);
  env.WriteInt32(0, 4);
  TagInputStream in3(env.buffer());
  ResponseEnvelope envelope;
  envelope.field3 = 42;
  EXPECT_EQ(ReadFields(envelope, in3), tag::kDecodeError);
  EXPECT_EQ(envelope.field3, 42);
  EXPECT_STREQ(in3.error(), "require field not exist, tag: 5");
}

TEST(TagCodec, MalformedInputNeverReadsPastTheEnd) {
  // 06 40 00 01 is 104857601, one byte over 100 MiB. The first byte list claims 2147483647
  // elements with none behind them; the second has the element head 01, a 16-bit integer, where 00
  // is needed.
  struct Case {
    std::string input;
    const char* what;
  } cases[] = {
      {Bytes({0x06, 0x05, 'a'}), "short string past the end"},
      {Bytes({0x07, 0x06, 0x40, 0x00, 0x01}), "long string over 100 MiB"},
      {Bytes({0x07, 0x00, 0x00}), "cut length"},
      {Bytes({0x0D, 0x00, 0x02, 0x7F, 0xFF, 0xFF, 0xFF}), "byte list past the end"},
      {Bytes({0x0D, 0x01}), "byte list with a wrong element head"},
      {Bytes({0xF6}), "two-byte head cut"},
      {Bytes({}), "nothing"},
  };
  for (const auto& c : cases) {
    TagInputStream in(c.input);
    std::string out;
    int status = in.ReadString(out, 0, true);
    // Inputs that start with 0D are byte lists and go to their own reader, whose result replaces
    // that of ReadString.
    if (c.input.size() > 0 && static_cast<uint8_t>(c.input[0]) == 0x0D)
      status = TagInputStream(c.input).ReadByteList(out, 0);
    EXPECT_EQ(status, tag::kDecodeError) << c.what;
  }
  TagInputStream huge(Bytes({0x07, 0x06, 0x40, 0x00, 0x01}));
  std::string out;
  huge.ReadString(out, 0, true);
  EXPECT_STREQ(huge.error(), "invalid string size, tag: 0, si");

  // Skipping a map whose count is larger than what follows fails cleanly.
  TagInputStream skip(Bytes({0x08, 0x02, 0x7F, 0xFF, 0xFF, 0xFF, 0x16, 0x00}));
  std::string text;
  // The closing 16 00 is a valid empty text at tag 1. A skip that gave up inside the map and went
  // on from there would wrongly find it.
  EXPECT_EQ(skip.ReadString(text, 1, true), tag::kDecodeError);
}

TEST(TagCodec, ListsAndMapsKeepTheirElementsEncoded) {
  TagArray list("event.EventRecord");
  // 0A 0B is an empty struct, 0A 0C 0B one with a zero at tag 0. Elements carry no length, so the
  // reader has to walk through them to find where they end.
  list.PushBack(Bytes({0x0A, 0x0B}));
  list.PushBack(Bytes({0x0A, 0x0C, 0x0B}));
  TagOutputStream out;
  ASSERT_EQ(out.WriteList(list, 4), tag::kOk);
  EXPECT_EQ(out.buffer(), Bytes({0x49, 0x00, 0x02, 0x0A, 0x0B, 0x0A, 0x0C, 0x0B}));
  TagInputStream in(out.buffer());
  TagArray back;
  ASSERT_EQ(in.ReadList(back, 4, true), tag::kOk) << in.error();
  EXPECT_EQ(back.elements, list.elements);

  TagMap text_bytes("list<char>");
  TagOutputStream map_out;
  map_out.WriteHead(tag::kMap, 0);
  map_out.WriteInt32(1, 0);
  map_out.WriteString("detail", 0);
  map_out.WriteByteList(Bytes({1, 2, 3}), 1);
  TagInputStream map_in(map_out.buffer());
  ASSERT_EQ(map_in.ReadTextBytesMap(text_bytes, 0, false), tag::kOk) << map_in.error();
  ASSERT_NE(text_bytes.Find("detail"), nullptr);
  // The value found is the content of the byte list, without its head and count. A key that is
  // only the start of an existing one, as below, must not match.
  EXPECT_EQ(*text_bytes.Find("detail"), Bytes({1, 2, 3}));
  EXPECT_EQ(text_bytes.Find("detai"), nullptr);
  EXPECT_EQ(TagMap().Find("detail"), nullptr);
}

TEST(TagCodec, EventRecordRoundTrip) {
  event::EventRecord record;
  record.event_code = "page_show";
  record.event_time = 1700000000123;
  record.params.Add("a", "1");
  TagOutputStream out;
  ASSERT_EQ(WriteFields(record, out), tag::kOk);
  // Field 6 is an empty byte list, field 8 true, field 9 one.
  EXPECT_NE(out.buffer().find(Bytes({0x6D, 0x00, 0x0C})), std::string::npos);
  // 80 01 is the value 1 at tag 8, and 90 01 the same at tag 9.
  EXPECT_NE(out.buffer().find(Bytes({0x80, 0x01, 0x90, 0x01})), std::string::npos);
  TagInputStream in(out.buffer());
  event::EventRecord back;
  ASSERT_EQ(ReadFields(back, in), tag::kOk) << in.error();
  EXPECT_EQ(back.event_code, "page_show");
  EXPECT_EQ(back.event_time, 1700000000123);
  EXPECT_EQ(back.params.Count(), 1u);
}

// Each writer's width changes exactly at the edge of the narrower type, and
// a reader takes every width up to its own, sign-extended, and no wider.
TEST(TagCodec, IntegerWidthBoundaries) {
  enum Writer { k8, k16, k32, k64 };
  // The widths are signed, so 65535 needs four bytes although its bits would fit in two. Zero
  // cannot be added to this table: its type C is larger than the integer types, and the
  // comparisons by type below would expect a refusal.
  struct Case {
    Writer writer;
    int64_t value;
    std::string expected;  // tag 1
  } cases[] = {
      {k8, 127, Bytes({0x10, 0x7F})},
      {k8, -128, Bytes({0x10, 0x80})},
      {k16, 127, Bytes({0x10, 0x7F})},
      {k16, 128, Bytes({0x11, 0x00, 0x80})},
      {k16, -128, Bytes({0x10, 0x80})},
      {k16, -129, Bytes({0x11, 0xFF, 0x7F})},
      {k16, 32767, Bytes({0x11, 0x7F, 0xFF})},
      {k16, -32768, Bytes({0x11, 0x80, 0x00})},
      {k32, 127, Bytes({0x10, 0x7F})},
      {k32, 128, Bytes({0x11, 0x00, 0x80})},
      {k32, -129, Bytes({0x11, 0xFF, 0x7F})},
      {k32, 32767, Bytes({0x11, 0x7F, 0xFF})},
      {k32, 32768, Bytes({0x12, 0x00, 0x00, 0x80, 0x00})},
      {k32, -32768, Bytes({0x11, 0x80, 0x00})},
      {k32, -32769, Bytes({0x12, 0xFF, 0xFF, 0x7F, 0xFF})},
      {k32, 65535, Bytes({0x12, 0x00, 0x00, 0xFF, 0xFF})},
      {k32, 65536, Bytes({0x12, 0x00, 0x01, 0x00, 0x00})},
      {k32, 2147483647, Bytes({0x12, 0x7F, 0xFF, 0xFF, 0xFF})},
      {k32, -2147483647 - 1, Bytes({0x12, 0x80, 0x00, 0x00, 0x00})},
      {k64, 128, Bytes({0x11, 0x00, 0x80})},
      {k64, 32768, Bytes({0x12, 0x00, 0x00, 0x80, 0x00})},
      {k64, 2147483647, Bytes({0x12, 0x7F, 0xFF, 0xFF, 0xFF})},
      {k64, 2147483648, Bytes({0x13, 0x00, 0x00, 0x00, 0x00, 0x80, 0x00, 0x00, 0x00})},
      {k64, -2147483647 - 1, Bytes({0x12, 0x80, 0x00, 0x00, 0x00})},
      {k64, -2147483649, Bytes({0x13, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "writer " << c.writer << ", value " << c.value);
    TagOutputStream out;
    switch (c.writer) {
      case k8:
        ASSERT_EQ(out.WriteInt8(static_cast<int8_t>(c.value), 1), tag::kOk);
        break;
      case k16:
        ASSERT_EQ(out.WriteInt16(static_cast<int16_t>(c.value), 1), tag::kOk);
        break;
      case k32:
        ASSERT_EQ(out.WriteInt32(static_cast<int32_t>(c.value), 1), tag::kOk);
        break;
      case k64:
        ASSERT_EQ(out.WriteInt64(c.value, 1), tag::kOk);
        break;
    }
    EXPECT_EQ(Hex(out.buffer()), Hex(c.expected));

    // The type in the head decides which readers take the field.
    const uint8_t type = static_cast<uint8_t>(c.expected[0]) & 0x0F;
    int8_t as8 = 0;
    int16_t as16 = 0;
    int32_t as32 = 0;
    int64_t as64 = 0;
    TagInputStream in8(c.expected), in16(c.expected), in32(c.expected), in64(c.expected);
    // The integer types rise from 0 to 3 with their width, so one comparison tells whether a
    // reader is wide enough.
    EXPECT_EQ(in8.ReadInt8(as8, 1), type <= tag::kInt8 ? tag::kOk : tag::kDecodeError);
    EXPECT_EQ(in16.ReadInt16(as16, 1, true), type <= tag::kInt16 ? tag::kOk : tag::kDecodeError);
    EXPECT_EQ(in32.ReadInt32(as32, 1, true), type <= tag::kInt32 ? tag::kOk : tag::kDecodeError);
    ASSERT_EQ(in64.ReadInt64(as64, 1), tag::kOk) << in64.error();
    EXPECT_EQ(as64, c.value);
    if (type <= tag::kInt8) EXPECT_EQ(as8, c.value);
    if (type <= tag::kInt16) EXPECT_EQ(as16, c.value);
    if (type <= tag::kInt32) EXPECT_EQ(as32, c.value);
  }
  int16_t short_value = 5;
  TagInputStream too_wide(Bytes({0x12, 0x00, 0x00, 0x80, 0x00}));
  EXPECT_EQ(too_wide.ReadInt16(short_value, 1, true), tag::kDecodeError);
  EXPECT_STREQ(too_wide.error(), "read 'Short' type mismatch, tag");
  EXPECT_EQ(short_value, 5);
}

// Counts of maps, lists and byte lists are integer fields with tag 0 and
// take the same widths; each container reads back whole, and a reader looking
// for a later field skips over it.
TEST(TagCodec, CountWidthBoundaries) {
  struct Case {
    uint32_t count;
    std::string count_field;
  } cases[] = {
      {127, Bytes({0x00, 0x7F})},
      {128, Bytes({0x01, 0x00, 0x80})},
      {32767, Bytes({0x01, 0x7F, 0xFF})},
      {32768, Bytes({0x02, 0x00, 0x00, 0x80, 0x00})},
      {65535, Bytes({0x02, 0x00, 0x00, 0xFF, 0xFF})},
      {65536, Bytes({0x02, 0x00, 0x01, 0x00, 0x00})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.count);
    std::string bytes(c.count, '\0');
    // Steps of 7 run through all 256 byte values before they repeat, so a read that starts or ends
    // in the wrong place shows up.
    for (uint32_t i = 0; i < c.count; ++i) bytes[i] = static_cast<char>(i * 7);
    TagMap map;
    TagArray list("int");
    for (uint32_t i = 0; i < c.count; ++i) {
      map.Add(std::to_string(i), "v");
      list.PushBack(Bytes({0x0C}));  // the number 0 at tag 0
    }
    // Pairs a writer with its reader, so that the three containers go through the same checks
    // below.
    struct Container {
      const char* what;
      std::function<int(TagOutputStream&)> write;
      std::string head;  // at tag 2
      std::function<int(TagInputStream&)> read;
    } containers[] = {
        {"byte list", [&](TagOutputStream& o) { return o.WriteByteList(bytes, 2); },
         Bytes({0x2D, 0x00}),
         [&](TagInputStream& in) {
           std::string back;
           const int status = in.ReadByteList(back, 2);
           EXPECT_TRUE(back == bytes);
           return status;
         }},
        {"map", [&](TagOutputStream& o) { return o.WriteStringMap(map, 2); }, Bytes({0x28}),
         [&](TagInputStream& in) {
           TagMap back;
           const int status = in.ReadMap(back, 2, true);
           EXPECT_EQ(back.Count(), c.count);
           if (back.Count() == c.count) {
             // TagMap keeps keys and values in encoded form: for a count of 127 the last key is 06
             // 03 followed by 126. The check on Count keeps back() away from an empty list.
             EXPECT_EQ(back.keys.elements.back(),
                       Bytes({0x06, static_cast<int>(std::to_string(c.count - 1).size())}) +
                           std::to_string(c.count - 1));
             EXPECT_EQ(back.values.elements.back(), Bytes({0x16, 0x01, 'v'}));
           }
           return status;
         }},
        {"list", [&](TagOutputStream& o) { return o.WriteList(list, 2); }, Bytes({0x29}),
         [&](TagInputStream& in) {
           TagArray back;
           const int status = in.ReadList(back, 2, true);
           EXPECT_EQ(back.Count(), c.count);
           return status;
         }},
    };
    for (const auto& container : containers) {
      SCOPED_TRACE(container.what);
      TagOutputStream out;
      ASSERT_EQ(container.write(out), tag::kOk);
      // A field behind the container shows whether its reader stops at the exact end: one byte
      // off, and the text at tag 3 is not found.
      ASSERT_EQ(out.WriteString("after", 3), tag::kOk);
      // For a byte list of 128 this is 2D 00 01 00 80: head, element head, count.
      const std::string prefix = container.head + c.count_field;
      EXPECT_EQ(Hex(out.buffer().substr(0, prefix.size())), Hex(prefix));
      EXPECT_TRUE(out.buffer().ends_with(Bytes({0x36, 0x05}) + "after"));

      TagInputStream in(out.buffer());
      EXPECT_EQ(container.read(in), tag::kOk) << in.error();
      std::string after;
      ASSERT_EQ(in.ReadString(after, 3, true), tag::kOk) << in.error();
      EXPECT_EQ(after, "after");

      // Asks for tag 3 at once, so the container is skipped instead of read.
      TagInputStream skipping(out.buffer());
      after.clear();
      ASSERT_EQ(skipping.ReadString(after, 3, true), tag::kOk) << skipping.error();
      EXPECT_EQ(after, "after");
    }
  }
  // A count that reads as negative is refused, whatever its width.
  std::string text;
  TagMap map;
  // 01 FF 7F is a 16-bit count of -129.
  TagInputStream negative_map(Bytes({0x28, 0x01, 0xFF, 0x7F}));
  EXPECT_EQ(negative_map.ReadMap(map, 2, true), tag::kDecodeError);
  EXPECT_STREQ(negative_map.error(), "invalid map, tag: 2, size: -129");
  // The count 80 is a signed byte here, so -128, and not 128 as it would be in the length of a
  // string.
  TagInputStream negative_bytes(Bytes({0x2D, 0x00, 0x00, 0x80}));
  EXPECT_EQ(negative_bytes.ReadByteList(text, 2), tag::kDecodeError);
}

// A string's length is one unsigned byte up to 255, then four bytes; both
// read back and are skipped whole.
TEST(TagCodec, StringLengthBoundaries) {
  struct Case {
    size_t length;
    std::string head;  // at tag 2
  } cases[] = {
      {127, Bytes({0x26, 0x7F})},
      {128, Bytes({0x26, 0x80})},
      {255, Bytes({0x26, 0xFF})},
      {256, Bytes({0x27, 0x00, 0x00, 0x01, 0x00})},
      {32768, Bytes({0x27, 0x00, 0x00, 0x80, 0x00})},
      {65535, Bytes({0x27, 0x00, 0x00, 0xFF, 0xFF})},
      {65536, Bytes({0x27, 0x00, 0x01, 0x00, 0x00})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    std::string text(c.length, 'a');
    for (size_t i = 0; i < c.length; ++i) text[i] = static_cast<char>('a' + i % 26);
    TagOutputStream out;
    ASSERT_EQ(out.WriteString(text, 2), tag::kOk);
    TagMap map;
    map.Add("k", text);
    ASSERT_EQ(out.WriteStringMap(map, 3), tag::kOk);
    ASSERT_EQ(out.WriteInt32(1, 4), tag::kOk);
    const std::string& bytes = out.buffer();
    EXPECT_EQ(Hex(bytes.substr(0, c.head.size())), Hex(c.head));
    // The text is stored twice, with heads of equal size. The 8 is the map's head (1), its count
    // (2) and the key k (3), plus 2 for the number at tag 4. With 127 characters: 2 * (2 + 127) +
    // 8 = 266.
    ASSERT_EQ(bytes.size(), 2 * (c.head.size() + c.length) + 8);
    // In the map the value is a field with tag 1.
    const std::string value_head = Bytes({static_cast<int>(c.head[0]) - 0x10}) + c.head.substr(1);
    // The value starts after the first string and the 6 bytes of map head, count and key, so at 2
    // + 127 + 6 = 135 for 127 characters. Its head is 10 hex lower, 26 becoming 16, as the tag
    // goes from 2 to 1.
    EXPECT_EQ(Hex(bytes.substr(c.head.size() + c.length + 6, value_head.size())), Hex(value_head));

    TagInputStream in(bytes);
    std::string back;
    ASSERT_EQ(in.ReadString(back, 2, true), tag::kOk) << in.error();
    EXPECT_TRUE(back == text);
    TagMap map_back;
    ASSERT_EQ(in.ReadMap(map_back, 3, true), tag::kOk) << in.error();
    ASSERT_EQ(map_back.Count(), 1u);
    EXPECT_TRUE(map_back.values.elements[0] == value_head + text);

    // Going straight for tag 4 makes the reader skip the string both on its own and inside a map.
    TagInputStream skipping(bytes);
    int32_t last = 0;
    ASSERT_EQ(skipping.ReadInt32(last, 4, true), tag::kOk) << skipping.error();
    EXPECT_EQ(last, 1);
  }
}
