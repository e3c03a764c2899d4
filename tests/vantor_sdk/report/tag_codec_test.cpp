#include "report/tag_codec.h"
#include "report/tag_records.h"

#include <gtest/gtest.h>

namespace {

std::string Bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s.push_back(static_cast<char>(v));
  return s;
}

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
  EXPECT_EQ(bytes.buffer(), Bytes({0x6D, 0x00, 0x0C}));

  TagMap pairs;
  pairs.Add("k", "v");
  TagOutputStream one_pair;
  ASSERT_EQ(one_pair.WriteStringMap(pairs, 5), tag::kOk);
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
  EXPECT_EQ(skip.ReadString(text, 1, true), tag::kDecodeError);
}

TEST(TagCodec, ListsAndMapsKeepTheirElementsEncoded) {
  TagArray list("event.EventRecord");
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
  EXPECT_NE(out.buffer().find(Bytes({0x80, 0x01, 0x90, 0x01})), std::string::npos);
  TagInputStream in(out.buffer());
  event::EventRecord back;
  ASSERT_EQ(ReadFields(back, in), tag::kOk) << in.error();
  EXPECT_EQ(back.event_code, "page_show");
  EXPECT_EQ(back.event_time, 1700000000123);
  EXPECT_EQ(back.params.Count(), 1u);
}
