/*
 * Tests packing files into archives with ArcCompressor, the split output stream and the callback
 * that feeds files to the archive library. Packing tests build files in a temporary folder, run
 * the call and compare the error text and code, or read the archive back with ItemPaths or an
 * extractor. The property test writes no archive: a recording object stands in for the library's,
 * and the collected strings are compared. The stream tests and most of the callback test call
 * those objects directly.
 */
#include "archive/arc_archive_creator.h"

#include <gtest/gtest.h>

#include <fmt/xchar.h>

#include <algorithm>

#include "archive/arc_exception.h"
#include "archive/arc_extractor.h"
#include "archive/arc_input_archive.h"
#include "archive/multi_vol_out_stream.h"
#include "archive/update_callback.h"
#include "archive_test_support.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

namespace {

// A default Failure means that nothing was thrown, so its empty message and zero code also fail a
// comparison with an expected error.
struct Failure {
  std::string message;
  int32_t code = 0;
  bool thrown = false;
};

// Runs f and turns a thrown ArcException into a value the test can compare; any other exception
// passes through to the test framework.
template <typename F>
Failure Capture(F&& f) {
  try {
    f();
  } catch (const arc::ArcException& e) {
    return Failure{e.what(), e.GetCode(), true};
  }
  return Failure{};
}

// Opens the archive as 7z and returns the stored paths sorted, so that expectations do not depend
// on the item order. Equal names stay in the list as separate entries.
std::vector<std::wstring> ItemPaths(const arc::ArcLibrary& lib, const fs::path& archive) {
  arc::ArcExtractor reader(lib, arc::kFormat7z);
  const arc::ArcInputArchive input(reader, archive.wstring());
  std::vector<std::wstring> paths;
  for (uint32_t i = 0; i < input.ItemsCount(); ++i)
    paths.push_back(input.GetItemProperty(i, arc::kpidPath).GetString());
  std::sort(paths.begin(), paths.end());
  return paths;
}

// An output-archive object that only records the properties it is given.
class RecordingOutArchive : public arc::IOutArchive, public arc::ISetProperties {
 public:
  // With false the object denies ISetProperties, which lets a test see how the caller copes
  // without it.
  explicit RecordingOutArchive(bool has_set_properties) : has_set_properties_(has_set_properties) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    *out = nullptr;
    // The two base interfaces lie at different addresses in the object, so the cast must pick the
    // one asked for.
    if (has_set_properties_ && arc::SameGuid(iid, arc::kIID_ISetProperties)) {
      *out = static_cast<arc::ISetProperties*>(this);
      return S_OK;
    }
    return E_NOINTERFACE;
  }
  // The tests create this object on the stack, so the count is fixed and Release never deletes it.
  ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE UpdateItems(arc::ISequentialOutStream*, arc::UInt32,
                                        arc::IArchiveUpdateCallback*) override {
    return E_NOTIMPL;
  }
  // Writes each property as name=value, so VT_UI4 5 under x becomes "x=5", in the order received.
  HRESULT STDMETHODCALLTYPE SetProperties(const wchar_t* const* names, const PROPVARIANT* values,
                                          arc::UInt32 count) override {
    for (arc::UInt32 i = 0; i < count; ++i) {
      std::wstring value;
      switch (values[i].vt) {
        case VT_UI4: value = std::to_wstring(values[i].ulVal); break;
        case VT_BOOL: value = values[i].boolVal ? L"true" : L"false"; break;
        case VT_BSTR: value = values[i].bstrVal; break;
        default: value = L"?";
      }
      seen.push_back(std::wstring(names[i]) + L"=" + value);
    }
    return S_OK;
  }
  std::vector<std::wstring> seen;

 private:
  bool has_set_properties_;
};

}  // namespace

// The list names the folder other as well as the files inside it, yet three items are expected:
// the folder adds nothing, neither an item of its own nor a second copy of its files.
TEST(ArcCompressor, PacksFilesUnderTheirNamesAndDropsFolders) {
  testsupport::TempDir dir;
  testsupport::WriteFile(dir / L"logs\\a.txt", "alpha");
  testsupport::WriteFile(dir / L"other\\b.txt", std::string(100000, 'b'));
  testsupport::WriteFile(dir / L"other\\a.txt", "second alpha");
  const fs::path archive = dir / L"bundle.7z";
  arc::ArcLibrary lib(arctest::LibraryPath());
  {
    arc::ArcCompressor compressor(lib, arc::kFormat7z);
    const Failure f = Capture([&] {
      compressor.CompressFileList({(dir / L"logs\\a.txt").wstring(), (dir / L"other").wstring(),
                                   (dir / L"other\\b.txt").wstring(),
                                   (dir / L"other\\a.txt").wstring()},
                                  archive.wstring());
    });
    ASSERT_FALSE(f.thrown) << f.message;
  }
  // Two files of the same name in different folders become two items of that name.
  EXPECT_EQ(ItemPaths(lib, archive), (std::vector<std::wstring>{L"a.txt", L"a.txt", L"b.txt"}));

  arc::ArcExtractor extractor(lib, arc::kFormat7z);
  fs::create_directories(dir / L"check");
  extractor.ExtractArchive(archive.wstring(), (dir / L"check").wstring());
  EXPECT_EQ(testsupport::ReadFile(dir / L"check\\b.txt"), std::string(100000, 'b'));
}

// Without update mode an existing target is an error, even when it is no archive at all, and its
// bytes must be the same afterwards.
TEST(ArcCompressor, ExistingTargetIsRefusedAndLeftAlone) {
  testsupport::TempDir dir;
  testsupport::WriteFile(dir / L"a.txt", "alpha");
  const std::string original = "not an archive \x01\x02\x03";
  testsupport::WriteFile(dir / L"bundle.7z", original);
  arc::ArcLibrary lib(arctest::LibraryPath());
  arc::ArcCompressor compressor(lib, arc::kFormat7z);
  const std::wstring target = (dir / L"bundle.7z").wstring();
  const Failure f =
      Capture([&] { compressor.CompressFileList({(dir / L"a.txt").wstring()}, target); });
  ASSERT_TRUE(f.thrown);
  EXPECT_EQ(f.message, "Cannot update existing archive file '" + arc::ToUtf8(target) + "'");
  EXPECT_EQ(f.code, 80);
  EXPECT_EQ(testsupport::ReadFile(dir / L"bundle.7z"), original);
}

// gzip takes one file: two are refused and leave no output file, one succeeds. For 7z a path that
// does not exist is refused and no archive is left either.
TEST(ArcCompressor, SingleFileFormatsAndMissingPaths) {
  testsupport::TempDir dir;
  testsupport::WriteFile(dir / L"a.txt", std::string(5000, 'a'));
  testsupport::WriteFile(dir / L"b.txt", "b");
  arc::ArcLibrary lib(arctest::LibraryPath());
  arc::ArcCompressor gzip(lib, arc::kFormatGZip);

  Failure f = Capture([&] {
    gzip.CompressFileList({(dir / L"a.txt").wstring(), (dir / L"b.txt").wstring()},
                          (dir / L"two.gz").wstring());
  });
  EXPECT_EQ(f.message, "Unsupported operation!");
  EXPECT_EQ(f.code, 50);
  EXPECT_FALSE(fs::exists(dir / L"two.gz"));

  f = Capture([&] { gzip.CompressFileList({(dir / L"a.txt").wstring()}, (dir / L"a.gz").wstring()); });
  ASSERT_FALSE(f.thrown) << f.message;
  EXPECT_GT(fs::file_size(dir / L"a.gz"), 0u);

  arc::ArcCompressor sevenzip(lib, arc::kFormat7z);
  const std::wstring missing = (dir / L"missing.txt").wstring();
  f = Capture([&] { sevenzip.CompressFileList({missing}, (dir / L"m.7z").wstring()); });
  EXPECT_EQ(f.message, "Invalid path '" + arc::ToUtf8(missing) + "'!");
  EXPECT_FALSE(fs::exists(dir / L"m.7z"));
}

TEST(ArcCompressor, PropertiesPassedToTheLibrary) {
  arc::ArcLibrary lib(arctest::LibraryPath());
  {
    arc::ArcCompressor defaults(lib, arc::kFormat7z);
    RecordingOutArchive out(true);
    defaults.SetArchiveProperties(&out);
    // Untouched settings still send two properties for 7z: level 5 and solid off.
    EXPECT_EQ(out.seen, (std::vector<std::wstring>{L"x=5", L"s=false"}));
  }
  {
    arc::ArcCompressor tuned(lib, arc::kFormat7z);
    // The setters run in another order than the expected list, so the order comes from
    // SetArchiveProperties and not from the calls.
    tuned.SetPasswordAndHeaderEncryption(L"secret", true);
    tuned.SetCompressionMethod(arc::CompressionMethod::Ppmd);
    tuned.SetDictionarySize(1 << 20);
    tuned.SetSolid(true);
    tuned.SetCompressionLevel(9);
    RecordingOutArchive out(true);
    tuned.SetArchiveProperties(&out);
    // 1 << 20 is 1048576, sent as text ending in b; for PPMd in 7z the size goes under 0mem.
    EXPECT_EQ(out.seen, (std::vector<std::wstring>{L"he=true", L"x=9", L"0=PPMd", L"s=true",
                                                   L"0mem=1048576b"}));
  }
  {
    arc::ArcCompressor zip(lib, arc::kFormatZip);
    zip.SetCompressionMethod(arc::CompressionMethod::BZip2);
    zip.SetDictionarySize(4096);
    zip.SetPasswordAndHeaderEncryption(L"", true);  // no password: no header encryption
    RecordingOutArchive out(true);
    zip.SetArchiveProperties(&out);
    // zip uses m and d where the 7z case above has 0 and 0mem, and gets no s.
    EXPECT_EQ(out.seen, (std::vector<std::wstring>{L"x=5", L"m=BZip2", L"d=4096b"}));
  }
  {
    arc::ArcCompressor tar(lib, arc::kFormatTar);  // nothing to set: not even asked
    RecordingOutArchive out(false);
    EXPECT_FALSE(Capture([&] { tar.SetArchiveProperties(&out); }).thrown);
  }
  // 7z has at least level and solid to set, so the missing interface is an error here, while tar
  // above passes.
  arc::ArcCompressor sevenzip(lib, arc::kFormat7z);
  RecordingOutArchive without(false);
  const Failure f = Capture([&] { sevenzip.SetArchiveProperties(&without); });
  EXPECT_EQ(f.message, "ISetProperties unsupported");
  EXPECT_EQ(f.code, 50);
}

TEST(ArcCompressor, VolumesOfFixedSize) {
  testsupport::TempDir dir;
  // Incompressible content so the archive spans several volumes.
  std::string noise(5000, '\0');
  // A fixed seed gives the same bytes on every run. The product wraps at 32 bits and only the top
  // 8 bits are used.
  uint32_t x = 12345;
  for (char& c : noise) {
    x = x * 1103515245u + 12345u;
    c = static_cast<char>(x >> 24);
  }
  testsupport::WriteFile(dir / L"noise.bin", noise);
  arc::ArcLibrary lib(arctest::LibraryPath());
  arc::ArcCompressor compressor(lib, arc::kFormat7z);
  compressor.SetVolumeSize(1000);
  const Failure f = Capture([&] {
    compressor.CompressFileList({(dir / L"noise.bin").wstring()}, (dir / L"v.7z").wstring());
  });
  ASSERT_FALSE(f.thrown) << f.message;
  uint64_t total = 0;
  int volumes = 0;
  // Counts up from .001 to the first missing number, so volumes ends as the number of the last
  // file.
  for (int i = 1; fs::exists(dir / fmt::format(L"v.7z.{:03}", i)); ++i, ++volumes) {
    const uint64_t size = fs::file_size(dir / fmt::format(L"v.7z.{:03}", i));
    total += size;
    // Only a volume with a successor must be full; the last one holds the remainder.
    if (fs::exists(dir / fmt::format(L"v.7z.{:03}", i + 1))) {
      EXPECT_EQ(size, 1000u) << i;
    }
  }
  // 5000 bytes that do not shrink need at least five volumes, and the archive's own headers push
  // the total above 5000.
  EXPECT_GE(volumes, 5);
  EXPECT_GT(total, 5000u);

  // The volumes joined are one readable archive.
  std::string joined;
  for (int i = 1; i <= volumes; ++i)
    joined += testsupport::ReadFile(dir / fmt::format(L"v.7z.{:03}", i));
  testsupport::WriteFile(dir / L"joined.7z", joined);
  arc::ArcExtractor extractor(lib, arc::kFormat7z);
  fs::create_directories(dir / L"out");
  extractor.ExtractArchive((dir / L"joined.7z").wstring(), (dir / L"out").wstring());
  EXPECT_EQ(testsupport::ReadFile(dir / L"out\\noise.bin"), noise);
}

// Writes 2500 bytes across volumes of 1000, overwrites two of them, and shortens a second stream
// to 1200.
TEST(MultiVolOutStream, SplitsSeeksAndCuts) {
  testsupport::TempDir dir;
  const std::wstring base = (dir / L"archive.7z").wstring();
  auto* stream = new arc::CMultiVolOutStream(1000, base);
  stream->AddRef();
  platform::ComPtr<arc::IOutStream> hold(stream);
  const std::string data(2500, 'd');
  size_t done = 0;
  // A call may take less than offered: here 1000, 1000 and 500, so the loop goes on from what was
  // written.
  while (done < data.size()) {
    arc::UInt32 written = 0;
    ASSERT_EQ(stream->Write(data.data() + done, static_cast<arc::UInt32>(data.size() - done),
                            &written),
              S_OK);
    ASSERT_LE(written, 1000u);  // one volume per call
    done += written;
  }
  arc::UInt64 position = 0;
  // Origins are FILE_BEGIN 0, FILE_CURRENT 1 and FILE_END 2, so 3 is invalid.
  EXPECT_EQ(stream->Seek(0, 3, &position), STG_E_INVALIDFUNCTION);
  // Position 1500 is offset 500 in the second volume, which is where XY is looked for below.
  ASSERT_EQ(stream->Seek(1500, FILE_BEGIN, &position), S_OK);
  arc::UInt32 written = 0;
  ASSERT_EQ(stream->Write("XY", 2, &written), S_OK);
  ASSERT_EQ(stream->Seek(0, FILE_END, &position), S_OK);
  EXPECT_EQ(position, 2500u);
  hold.Reset();

  EXPECT_EQ(fs::file_size(base + L".001"), 1000u);
  EXPECT_EQ(fs::file_size(base + L".002"), 1000u);
  EXPECT_EQ(fs::file_size(base + L".003"), 500u);
  EXPECT_EQ(testsupport::ReadFile(base + L".002").substr(500, 2), "XY");

  auto* cut = new arc::CMultiVolOutStream(1000, base + L"x");
  cut->AddRef();
  platform::ComPtr<arc::IOutStream> hold_cut(cut);
  for (size_t at = 0; at < data.size();) {
    ASSERT_EQ(cut->Write(data.data() + at, static_cast<arc::UInt32>(data.size() - at), &written),
              S_OK);
    at += written;
  }
  // 1200 bytes are one full volume and 200 bytes of the second; the third must disappear.
  ASSERT_EQ(cut->SetSize(1200), S_OK);
  ASSERT_EQ(cut->Seek(0, FILE_END, &position), S_OK);
  EXPECT_EQ(position, 1200u);
  hold_cut.Reset();
  EXPECT_EQ(fs::file_size(base + L"x.001"), 1000u);
  EXPECT_EQ(fs::file_size(base + L"x.002"), 200u);
  EXPECT_FALSE(fs::exists(base + L"x.003"));
}

// Volume numbers have three digits: a thousandth volume is an error, not a
// fourth digit or a crash.
TEST(MultiVolOutStream, ThousandthVolumeFails) {
  testsupport::TempDir dir;
  // With one byte per volume the 999 writes below fill .001 to .999.
  auto* stream = new arc::CMultiVolOutStream(1, (dir / L"tiny.7z").wstring());
  stream->AddRef();
  platform::ComPtr<arc::IOutStream> hold(stream);
  arc::UInt32 written = 0;
  for (int i = 0; i < 999; ++i) ASSERT_EQ(stream->Write("v", 1, &written), S_OK) << i;
  EXPECT_NE(stream->Write("v", 1, &written), S_OK);
  EXPECT_EQ(written, 0u);
  EXPECT_TRUE(fs::exists(dir / L"tiny.7z.999"));
  EXPECT_FALSE(fs::exists(dir / L"tiny.7z.1000"));
}

TEST(FileUpdateCallback, UnreadableFilesAreListedInTheErrorText) {
  testsupport::TempDir dir;
  testsupport::WriteFile(dir / L"ok.txt", "fine");
  testsupport::WriteFile(dir / L"locked.txt", "locked");
  // Held open without sharing: nobody else may read it meanwhile.
  platform::ScopedHandle lock(::CreateFileW((dir / L"locked.txt").c_str(), GENERIC_READ, 0,
                                            nullptr, OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(lock.IsValid());

  arc::ArcLibrary lib(arctest::LibraryPath());
  arc::ArcCompressor compressor(lib, arc::kFormat7z);
  const std::vector<arc::FileItem> items =
      arc::IndexPaths({(dir / L"ok.txt").wstring(), (dir / L"locked.txt").wstring()}, true);
  auto* callback = new arc::FileUpdateCallback(compressor, items);
  callback->AddRef();
  platform::ComPtr<arc::IArchiveUpdateCallback2> hold(callback);

  EXPECT_EQ(callback->ErrorMessage(), L"");
  platform::ComPtr<arc::ISequentialInStream> stream;
  EXPECT_EQ(callback->GetStream(0, stream.Receive()), S_OK);
  EXPECT_TRUE(stream);
  // S_FALSE is a success code in COM: the library can skip the item and go on, while the callback
  // notes the failure for ErrorMessage.
  EXPECT_EQ(callback->GetStream(1, stream.Receive()), S_FALSE);
  EXPECT_FALSE(stream);
  // One line per failed file, with the path and the HRESULT as a signed decimal, hence the minus
  // sign.
  const std::wstring expected =
      L"Error for files: \n" + (dir / L"locked.txt").wstring() + L" (error code: -2147024864)\n";
  EXPECT_EQ(callback->ErrorMessage(), expected);

  arc::Int32 new_data = -1, new_props = -1;
  arc::UInt32 index = 0;
  EXPECT_EQ(callback->GetUpdateItemInfo(1, &new_data, &new_props, &index), S_OK);
  EXPECT_EQ(new_data, 1);
  // For 7-Zip an index of all ones means that the item has no counterpart in an existing archive.
  EXPECT_EQ(index, 0xFFFFFFFFu);
  PROPVARIANT value{};
  EXPECT_EQ(callback->GetProperty(1, arc::kpidPath, &value), S_OK);
  EXPECT_EQ(std::wstring(value.bstrVal), L"locked.txt");
  ::PropVariantClear(&value);
  EXPECT_EQ(callback->GetProperty(1, arc::kpidIsAnti, &value), S_OK);
  EXPECT_EQ(value.vt, VT_BOOL);
  arc::UInt64 volume = 0;
  EXPECT_EQ(callback->GetVolumeSize(0, &volume), S_FALSE);

  // The whole run: the locked file is left out and the archive still made.
  const Failure f = Capture([&] {
    compressor.CompressFileList({(dir / L"ok.txt").wstring(), (dir / L"locked.txt").wstring()},
                                (dir / L"partial.7z").wstring());
  });
  // Either outcome passes: an archive holding just the readable file, or an error whose text lists
  // the failures.
  if (!f.thrown) {
    EXPECT_EQ(ItemPaths(lib, dir / L"partial.7z"), std::vector<std::wstring>{L"ok.txt"});
  } else {
    EXPECT_NE(f.message.find("Error for files: "), std::string::npos) << f.message;
  }
}

// The first archive is made in the normal way; with update mode on, a second call to the same path
// must keep first.txt and add second.txt.
TEST(ArcCompressor, UpdateModeAddsToAnExistingArchive) {
  testsupport::TempDir dir;
  testsupport::WriteFile(dir / L"first.txt", "first");
  testsupport::WriteFile(dir / L"second.txt", "second");
  const std::wstring target = (dir / L"grow.7z").wstring();
  arc::ArcLibrary lib(arctest::LibraryPath());
  {
    arc::ArcCompressor compressor(lib, arc::kFormat7z);
    compressor.CompressFileList({(dir / L"first.txt").wstring()}, target);
    compressor.SetUpdateMode(true);
    const Failure f =
        Capture([&] { compressor.CompressFileList({(dir / L"second.txt").wstring()}, target); });
    ASSERT_FALSE(f.thrown) << f.message;
  }
  EXPECT_EQ(ItemPaths(lib, target), (std::vector<std::wstring>{L"first.txt", L"second.txt"}));
  EXPECT_FALSE(fs::exists(target + L".tmp"));

  // gzip cannot add to a file, so update mode with an existing target must fail and leave its
  // content unchanged.
  testsupport::WriteFile(dir / L"one.gz", "exists");
  arc::ArcCompressor gzip(lib, arc::kFormatGZip);
  gzip.SetUpdateMode(true);
  const Failure f = Capture(
      [&] { gzip.CompressFileList({(dir / L"first.txt").wstring()}, (dir / L"one.gz").wstring()); });
  EXPECT_EQ(f.message, "Format does not support updating existing archive files");
  EXPECT_EQ(f.code, E_INVALIDARG);
  EXPECT_EQ(testsupport::ReadFile(dir / L"one.gz"), "exists");
}
