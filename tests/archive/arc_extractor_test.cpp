/*
 * Runs real extractions of fixture archives into temporary folders and checks what lands on disk
 * and how failures are reported. Most tests go through Extract, which loads the library anew and
 * turns an ArcException into a Failure value, so a test can look at the folder after a failed run
 * too. Tests that need passwords, callbacks, an open handle or item properties build the extractor
 * themselves and set it up before ExtractArchive. Several tests put read-only files back to normal
 * attributes at the end, since DeleteFileW refuses a read-only file.
 */
#include "archive/arc_extractor.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <functional>
#include <new>

#include "archive/arc_archive_creator.h"
#include "archive/arc_exception.h"
#include "archive/arc_input_archive.h"
#include "archive_test_support.h"
#include "platform/encoding.h"
#include "platform/scoped_handle.h"
#include "support/test_support.h"

namespace fs = std::filesystem;
using arctest::Fixture;

namespace {

// Outcome of one extraction; a default-built value means success. The thrown flag is kept apart
// from the code because an ArcException can carry code 0.
struct Failure {
  std::string message;
  // Holds either an HRESULT such as E_ABORT or a plain number such as 110, just as the exception
  // gave it.
  int32_t code = 0;
  bool thrown = false;
};

// The library is declared before the extractor, so it is destroyed after it. Only ArcException
// becomes a Failure; another exception type leaves this function and fails the running test.
Failure Extract(const arc::ArchiveFormatSpec& format, const fs::path& archive,
                const std::wstring& folder) {
  arc::ArcLibrary lib(arctest::LibraryPath());
  arc::ArcExtractor extractor(lib, format);
  try {
    extractor.ExtractArchive(archive.wstring(), folder);
  } catch (const arc::ArcException& e) {
    return Failure{e.what(), e.GetCode(), true};
  }
  return Failure{};
}

// Compares both halves exactly, with no tolerance for a rounded time.
bool SameTime(const FILETIME& a, const FILETIME& b) {
  return a.dwLowDateTime == b.dwLowDateTime && a.dwHighDateTime == b.dwHighDateTime;
}

}  // namespace

TEST(ArcExtractor, ExtractsIntoFolderWithOrWithoutTrailingSeparator) {
  for (const wchar_t* suffix : {L"", L"\\", L"/"}) {
    testsupport::TempDir dir;
    // The suffix is appended as plain text, not with the path operator, so the extractor gets the
    // folder string exactly in the form under test.
    const Failure f = Extract(arc::kFormat7z, Fixture(L"basic.7z"), dir.path().wstring() + suffix);
    ASSERT_FALSE(f.thrown) << f.message;
    // The list holds folders as well as files. The entry for emptydir shows that a folder item is
    // created even when no file lies in it.
    EXPECT_EQ(arctest::ListTree(dir.path()),
              (std::vector<std::wstring>{L"dir", L"dir\\sub", L"dir\\sub\\inner.txt", L"emptydir",
                                         L"readonly.txt", L"top.txt"}))
        << suffix;
    EXPECT_EQ(testsupport::ReadFile(dir / L"top.txt"), "top level\n");
    std::string inner;
    // 50 lines of 11 bytes each, 550 bytes in all.
    for (int i = 0; i < 50; ++i) inner += "inner file\n";
    EXPECT_EQ(testsupport::ReadFile(dir / L"dir\\sub\\inner.txt"), inner);
  }
}

TEST(ArcExtractor, KeepsModificationTimesAndAttributes) {
  testsupport::TempDir dir;
  const Failure f = Extract(arc::kFormat7z, Fixture(L"basic.7z"), dir.path().wstring());
  ASSERT_FALSE(f.thrown) << f.message;
  EXPECT_TRUE(SameTime(arctest::LastWriteTime(dir / L"top.txt"), arctest::FixedTime()));
  EXPECT_TRUE(SameTime(arctest::LastWriteTime(dir / L"dir\\sub\\inner.txt"), arctest::FixedTime()));
  const DWORD attributes = ::GetFileAttributesW((dir / L"readonly.txt").c_str());
  EXPECT_TRUE(attributes & FILE_ATTRIBUTE_READONLY) << attributes;
  // For a missing file GetFileAttributesW returns a value with all bits set, so this check fails
  // in that case too.
  EXPECT_FALSE(::GetFileAttributesW((dir / L"top.txt").c_str()) & FILE_ATTRIBUTE_READONLY);
  ::SetFileAttributesW((dir / L"readonly.txt").c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST(ArcExtractor, ReplacesReadOnlyTargets) {
  testsupport::TempDir dir;
  // The old text has 43 characters and the new one 10, so writing over it without truncating or
  // replacing the file would leave a visible tail.
  testsupport::WriteFile(dir / L"top.txt", "old content that is longer than the new one");
  ASSERT_TRUE(::SetFileAttributesW((dir / L"top.txt").c_str(), FILE_ATTRIBUTE_READONLY));
  // A second run over the first: the extracted read-only file is replaced too.
  for (int run = 0; run < 2; ++run) {
    const Failure f = Extract(arc::kFormat7z, Fixture(L"basic.7z"), dir.path().wstring());
    ASSERT_FALSE(f.thrown) << f.message;
  }
  EXPECT_EQ(testsupport::ReadFile(dir / L"top.txt"), "top level\n");
  EXPECT_EQ(testsupport::ReadFile(dir / L"readonly.txt"), "read only\n");
  ::SetFileAttributesW((dir / L"readonly.txt").c_str(), FILE_ATTRIBUTE_NORMAL);
}

// Every extracted file carries what SetFileAttributesW with the item's stored
// value gives a file, and the stored time, whether it was made fresh or
// replaced an earlier one (a read-only file too).
void ExpectAttributesAsStored(const arc::ArcLibrary& lib, const fs::path& archive,
                              const fs::path& folder) {
  // Nothing is extracted with this one; it is what ArcInputArchive needs to open the archive and
  // read the stored properties.
  arc::ArcExtractor reader(lib, arc::kFormat7z);
  const arc::ArcInputArchive input(reader, archive.wstring());
  // Stored values are not compared directly, because SetFileAttributesW does not keep bits that a
  // file cannot have, such as a Unix mode in the high word. Applying the same value to a scratch
  // file here gives the attributes to expect.
  testsupport::TempDir reference;
  for (uint32_t i = 0; i < input.ItemsCount(); ++i) {
    // Folder items are left out; the scratch entries are plain files and would not show the
    // directory bit.
    if (input.IsItemFolder(i)) continue;
    const std::wstring name = input.GetItemProperty(i, arc::kpidPath).GetString();
    const arc::ArcPropVariant stored = input.GetItemProperty(i, arc::kpidAttrib);
    // A failed ASSERT returns from this helper alone; the calling test is marked as failed but
    // goes on.
    ASSERT_TRUE(stored.IsUInt32()) << name;
    // Named by index, so an item such as dir\sub\inner.txt needs no subfolders in the scratch
    // folder.
    const fs::path expected_file = reference / std::to_wstring(i);
    testsupport::WriteFile(expected_file, "x");
    ::SetFileAttributesW(expected_file.c_str(), stored.GetUInt32());
    EXPECT_EQ(::GetFileAttributesW((folder / name).c_str()),
              ::GetFileAttributesW(expected_file.c_str()))
        << name << " stored 0x" << std::hex << stored.GetUInt32();
    ::SetFileAttributesW(expected_file.c_str(), FILE_ATTRIBUTE_NORMAL);
    const arc::ArcPropVariant time = input.GetItemProperty(i, arc::kpidMTime);
    // The kind is asserted first because GetFileTime is called on the value just below.
    ASSERT_EQ(time.Kind(), arc::PropValueKind::FileTime) << name;
    EXPECT_TRUE(SameTime(arctest::LastWriteTime(folder / name), time.GetFileTime())) << name;
  }
}

// Replaces the whole attribute set, so hidden and system are cleared along with read-only. Folders
// are visited too and stay folders, as SetFileAttributesW cannot change the directory bit.
void ClearReadOnly(const fs::path& root) {
  for (const auto& entry : fs::recursive_directory_iterator(root))
    ::SetFileAttributesW(entry.path().c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST(ArcExtractor, AttributesLandOnNewAndReplacedFiles) {
  // Shared by the compressor and the property reader; Extract loads the library for itself on each
  // call.
  arc::ArcLibrary lib(arctest::LibraryPath());
  // Packed here from files with Windows attributes, beside the fixture 7zz
  // packed on Unix (its values carry the file mode in their high word).
  testsupport::TempDir source;
  const std::pair<const wchar_t*, DWORD> files[] = {
      {L"plain.txt", FILE_ATTRIBUTE_NORMAL},
      {L"archive.txt", FILE_ATTRIBUTE_ARCHIVE},
      {L"readonly.txt", FILE_ATTRIBUTE_READONLY},
      {L"hidden.txt", FILE_ATTRIBUTE_HIDDEN},
      {L"system.txt", FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE},
      {L"both.txt", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY},
  };
  std::vector<std::wstring> paths;
  for (const auto& [name, attributes] : files) {
    testsupport::WriteFile(source / name, fmt::format("content of {}\n", arc::ToUtf8(name)));
    // Set after the content is written, since a file that is already read-only could not be opened
    // for writing.
    ASSERT_TRUE(::SetFileAttributesW((source / name).c_str(), attributes));
    paths.push_back((source / name).wstring());
  }
  testsupport::TempDir packed;
  const fs::path windows_archive = packed / L"windows.7z";
  {
    // The block ends the compressor's life before the finished archive is opened for reading.
    arc::ArcCompressor compressor(lib, arc::kFormat7z);
    compressor.CompressFileList(paths, windows_archive.wstring());
  }
  // Must come after packing, because the archive takes its attributes from these files.
  ClearReadOnly(source.path());

  for (const fs::path& archive : {windows_archive, Fixture(L"basic.7z")}) {
    testsupport::TempDir dir;
    // The second run replaces what the first left, read-only and hidden files too.
    for (int run = 0; run < 2; ++run) {
      const Failure f = Extract(arc::kFormat7z, archive, dir.path().wstring());
      ASSERT_FALSE(f.thrown) << f.message;
      ExpectAttributesAsStored(lib, archive, dir.path());
      // The contents known here belong to the files packed above; the fixture holds other names,
      // so it gets the attribute check alone.
      if (archive != windows_archive) continue;
      for (const auto& [name, attributes] : files)
        EXPECT_EQ(testsupport::ReadFile(dir / name),
                  fmt::format("content of {}\n", arc::ToUtf8(name)))
            << name << " run " << run;
    }
    // Done after both runs and not between them, or the second run would find no read-only or
    // hidden files to replace.
    ClearReadOnly(dir.path());
  }
}

TEST(ArcExtractor, OutputPathThatIsAFolderCannotBeDeleted) {
  testsupport::TempDir dir;
  // A folder takes the name that the archive has for a file. It cannot be removed the way an old
  // file can, so the extraction has to stop and name the full path.
  fs::create_directories(dir / L"top.txt");
  const Failure f = Extract(arc::kFormat7z, Fixture(L"basic.7z"), dir.path().wstring());
  ASSERT_TRUE(f.thrown);
  EXPECT_EQ(f.message, "Cannot delete output file " + arc::ToUtf8((dir / L"top.txt").wstring()));
  EXPECT_EQ(f.code, E_ABORT);
  ::SetFileAttributesW((dir / L"readonly.txt").c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST(ArcExtractor, CorruptedItemFailsWithCrcAndEarlierItemsStay) {
  testsupport::TempDir dir;
  const Failure f = Extract(arc::kFormat7z, Fixture(L"crc.7z"), dir.path().wstring());
  ASSERT_TRUE(f.thrown);
  EXPECT_EQ(f.message, "CRC Failed");
  EXPECT_EQ(f.code, E_FAIL);
  // The item before the damaged one is complete, so a later failure does not undo finished files.
  EXPECT_EQ(testsupport::ReadFile(dir / L"a.txt"), std::string(4000, 'A'));
  // The failing item is closed with its time and stays beside the first.
  ASSERT_TRUE(fs::exists(dir / L"b.txt"));
  // The full 4000 bytes are there: the data is written out before the checksum result is known,
  // and the failure does not delete it.
  EXPECT_EQ(fs::file_size(dir / L"b.txt"), 4000u);
  EXPECT_TRUE(SameTime(arctest::LastWriteTime(dir / L"b.txt"), arctest::FixedTime()));
  // The run ends at the failing item, so the one after it is never created.
  EXPECT_FALSE(fs::exists(dir / L"c.txt"));
}

TEST(ArcExtractor, WrongFormatAndMissingFileFailWithCode110) {
  testsupport::TempDir dir;
  const fs::path zip = Fixture(L"plain.zip");
  // The caller's format decides how the file is read. A zip opened as 7z is therefore not
  // recognised, even though the extractor could read it as kFormatZip.
  Failure f = Extract(arc::kFormat7z, zip, dir.path().wstring());
  ASSERT_TRUE(f.thrown);
  EXPECT_EQ(f.message, "Cannot open archive '" + arc::ToUtf8(zip.wstring()) + "'");
  EXPECT_EQ(f.code, 110);

  const fs::path missing = dir / L"missing.7z";
  f = Extract(arc::kFormat7z, missing, dir.path().wstring());
  ASSERT_TRUE(f.thrown);
  // Both failures share code 110 and differ by text: "archive file" when the file itself cannot be
  // opened, "archive" when it opens but is not in the given format.
  EXPECT_EQ(f.message, "Cannot open archive file '" + arc::ToUtf8(missing.wstring()) + "'");
  EXPECT_EQ(f.code, 110);
  // Neither attempt leaves anything behind, and looking for missing.7z in this folder does not
  // create it.
  EXPECT_TRUE(arctest::ListTree(dir.path()).empty());
}

TEST(ArcExtractor, XzItemTakesTheArchiveNameWithoutExtension) {
  testsupport::TempDir dir;
  fs::create_directories(dir / L"out");
  const Failure f = Extract(arc::kFormatXz, Fixture(L"data.bin.xz"), (dir / L"out").wstring());
  ASSERT_FALSE(f.thrown) << f.message;
  // The output name comes from the archive's own file name: data.bin.xz loses its last extension
  // and gives data.bin.
  EXPECT_EQ(arctest::ListTree(dir / L"out"), std::vector<std::wstring>{L"data.bin"});
  std::string expected;
  // 64 rounds of all 256 byte values make 16384 bytes, so zero bytes and line ends are covered and
  // a text-mode conversion would show.
  for (int i = 0; i < 64; ++i)
    for (int b = 0; b < 256; ++b) expected += static_cast<char>(b);
  EXPECT_EQ(testsupport::ReadFile(dir / L"out\\data.bin"), expected);
}

TEST(ArcExtractor, EmptyOutputFolderMeansTheCurrentFolder) {
  testsupport::TempDir dir;
  wchar_t old[MAX_PATH] = {};
  ::GetCurrentDirectoryW(MAX_PATH, old);
  ASSERT_TRUE(::SetCurrentDirectoryW(dir.path().c_str()));
  // The current folder belongs to the whole process. It is restored straight after this call,
  // before the assertion that may leave the test, so later tests are not affected and the
  // temporary folder is no longer in use when it is removed.
  const Failure f = Extract(arc::kFormatXz, Fixture(L"data.bin.xz"), L"");
  ::SetCurrentDirectoryW(old);
  ASSERT_FALSE(f.thrown) << f.message;
  EXPECT_EQ(arctest::ListTree(dir.path()), std::vector<std::wstring>{L"data.bin"});
}

TEST(ArcExtractor, ZipThroughTheFullFormatLibrary) {
  testsupport::TempDir dir;
  // The same fixture that fails when read as 7z extracts normally under its own format.
  const Failure f = Extract(arc::kFormatZip, Fixture(L"plain.zip"), dir.path().wstring());
  ASSERT_FALSE(f.thrown) << f.message;
  EXPECT_EQ(arctest::ListTree(dir.path()), std::vector<std::wstring>{L"data.bin"});
}

// Item paths that would leave the output folder are refused: the extraction
// fails and nothing lands outside it.
TEST(ArcExtractor, MaliciousItemPathsWriteNothingOutsideTheFolder) {
  struct Case {
    const wchar_t* archive;
    const arc::ArchiveFormatSpec* format;
    const wchar_t* escaped;  // where the item would land, relative to the sandbox
  };
  const Case cases[] = {
      {L"evil_dotdot.7z", &arc::kFormat7z, L"escaped_dotdot.txt"},
      {L"evil_absolute.7z", &arc::kFormat7z, L"escaped_absolute.txt"},
      {L"evil_drive.zip", &arc::kFormatZip, L"escaped_drive.txt"},
      {L"evil_drive_relative.zip", &arc::kFormatZip, L"escaped_drive_relative.txt"},
      {L"evil_zip_dotdot.zip", &arc::kFormatZip, L"escaped_zip_dotdot.txt"},
      {L"evil_device.zip", &arc::kFormatZip, L"out\\sub"},  // NUL.txt opens the device
  };
  for (const Case& c : cases) {
    testsupport::TempDir sandbox;
    // The output folder lies one level inside the sandbox, so an item that climbs with ".." would
    // land where the walk below can see it.
    const fs::path out = sandbox / L"out";
    fs::create_directories(out);
    const Failure f = Extract(*c.format, Fixture(c.archive), out.wstring());
    EXPECT_TRUE(f.thrown) << c.archive;
    // Matched in part, because the text of the refused item follows the fixed words.
    EXPECT_NE(f.message.find("Refused item path outside the output folder: "), std::string::npos)
        << c.archive << ": " << f.message;
    EXPECT_EQ(f.code, E_ABORT) << c.archive;
    // Searching backwards from position 0 makes rfind a "starts with" test: each entry must be the
    // output folder itself or lie beneath it.
    for (const auto& entry : fs::recursive_directory_iterator(sandbox.path()))
      EXPECT_EQ(entry.path().wstring().rfind(out.wstring(), 0), 0u)
          << c.archive << " wrote " << entry.path();
    // The walk covers the sandbox alone, so the drive root and the build folder are checked by
    // name for items that would land there instead.
    EXPECT_FALSE(fs::exists(fs::path(L"C:\\") / c.escaped)) << c.archive;
    EXPECT_FALSE(fs::exists(testsupport::BuildDir() / c.escaped)) << c.archive;
  }
}

// Names that Windows would not keep as written (it drops a trailing point or
// blank, takes "name:x" for a stream and refuses "<>\"|?*") are refused with
// a message of their own; nothing but the harmless item before them lands.
TEST(ArcExtractor, ItemNamesWindowsDoesNotKeepAreRefusedByName) {
  const wchar_t* archives[] = {
      L"evil_stream.zip",    L"unkept_point.zip",   L"unkept_blank.zip",
      L"unkept_folder_point.zip", L"unkept_less.zip", L"unkept_greater.zip",
      L"unkept_quote.zip",   L"unkept_bar.zip",     L"unkept_question.zip",
      L"unkept_star.zip",
  };
  for (const wchar_t* archive : archives) {
    SCOPED_TRACE(WideToUtf8(archive));
    testsupport::TempDir sandbox;
    const fs::path out = sandbox / L"out";
    fs::create_directories(out);
    const Failure f = Extract(arc::kFormatZip, Fixture(archive), out.wstring());
    EXPECT_TRUE(f.thrown);
    EXPECT_NE(f.message.find("Refused item name that Windows does not keep as written: "),
              std::string::npos)
        << f.message;
    EXPECT_EQ(f.code, E_ABORT);
    // ok.txt is written before the refused item is reached. The refusal stops the run but does not
    // roll back what is already on disk.
    EXPECT_EQ(arctest::ListTree(out), std::vector<std::wstring>{L"ok.txt"});
    EXPECT_EQ(testsupport::ReadFile(out / L"ok.txt"), "harmless\n");
  }
}

TEST(ArcInputArchive, ItemCountPropertiesAndFolders) {
  arc::ArcLibrary lib(arctest::LibraryPath());
  arc::ArcExtractor extractor(lib, arc::kFormat7z);
  // Opens the archive through the extractor's library and format without extracting, so the
  // extractor is declared first and outlives it.
  const arc::ArcInputArchive archive(extractor, Fixture(L"basic.7z").wstring());
  const uint32_t count = archive.ItemsCount();
  // Folders count as items: dir, dir\sub and emptydir plus three files give 6, of which 3 are
  // folders.
  EXPECT_EQ(count, 6u);
  int folders = 0;
  for (uint32_t i = 0; i < count; ++i) {
    EXPECT_TRUE(archive.GetItemProperty(i, arc::kpidPath).IsString());
    folders += archive.IsItemFolder(i) ? 1 : 0;
  }
  EXPECT_EQ(folders, 3);
}

TEST(ArcExtractor, EncryptedArchivesNeedThePassword) {
  arc::ArcLibrary lib(arctest::LibraryPath());
  {
    testsupport::TempDir dir;
    arc::ArcExtractor extractor(lib, arc::kFormat7z);
    try {
      extractor.ExtractArchive(Fixture(L"encrypted.7z").wstring(), dir.path().wstring());
      // Reached only when no exception came, which would mean that the content was extracted
      // without a password.
      ADD_FAILURE();
    } catch (const arc::ArcException& e) {
      // Any non-zero code will do here, whereas encrypted headers, tested next, fail at opening
      // with an exact message and code.
      EXPECT_NE(e.GetCode(), 0);
    }
  }
  {
    testsupport::TempDir dir;
    arc::ArcExtractor extractor(lib, arc::kFormat7z);
    const std::wstring path = Fixture(L"encrypted_headers.7z").wstring();
    try {
      extractor.ExtractArchive(path, dir.path().wstring());
      ADD_FAILURE();
    } catch (const arc::ArcException& e) {
      // Without the password the headers cannot be read, so the report is the same as for a file
      // of the wrong format.
      EXPECT_EQ(e.what(), "Cannot open archive '" + arc::ToUtf8(path) + "'");
      EXPECT_EQ(e.GetCode(), 110);
    }
  }
  for (const wchar_t* name : {L"encrypted.7z", L"encrypted_headers.7z"}) {
    testsupport::TempDir dir;
    arc::ArcExtractor by_password(lib, arc::kFormat7z);
    by_password.SetPassword(L"Sesame");
    ASSERT_NO_THROW(by_password.ExtractArchive(Fixture(name).wstring(), dir.path().wstring()));
    EXPECT_EQ(testsupport::ReadFile(dir / L"secret.txt"), "hidden content\n");

    // A second folder, so the callback run cannot pass on the file that the password run left.
    testsupport::TempDir dir2;
    arc::ArcExtractor by_callback(lib, arc::kFormat7z);
    by_callback.SetPasswordCallback([] { return std::wstring(L"Sesame"); });
    ASSERT_NO_THROW(by_callback.ExtractArchive(Fixture(name).wstring(), dir2.path().wstring()));
    EXPECT_EQ(testsupport::ReadFile(dir2 / L"secret.txt"), "hidden content\n");
  }
}

// Whatever a caller's callback throws stays on our side of the library: the
// extraction fails with a result instead of unwinding through its frames.
TEST(ArcExtractor, ThrowingCallbacksBecomeResults) {
  arc::ArcLibrary lib(arctest::LibraryPath());
  const std::pair<std::function<void()>, HRESULT> cases[] = {
      {[] { throw std::bad_alloc(); }, E_OUTOFMEMORY},
      {[] { throw 20130221; }, E_FAIL},
      {[] { throw std::runtime_error("x"); }, E_FAIL},
  };
  for (const auto& [thrower, code] : cases) {
    testsupport::TempDir dir;
    arc::ArcExtractor extractor(lib, arc::kFormat7z);
    // The init-capture makes a copy because C++17 does not let a lambda capture a structured
    // binding directly.
    extractor.SetFileCallback([thrower = thrower](const std::wstring&) { thrower(); });
    try {
      extractor.ExtractArchive(Fixture(L"basic.7z").wstring(), dir.path().wstring());
      ADD_FAILURE();
    } catch (const arc::ArcException& e) {
      // The file callback runs inside GetStream, whose ArcException case is
      // E_OUTOFMEMORY as well; the other kinds keep their own results.
      EXPECT_EQ(e.GetCode(), code);
    }
  }
  testsupport::TempDir dir;
  arc::ArcExtractor extractor(lib, arc::kFormat7z);
  uint64_t total = 0;
  extractor.SetTotalCallback([&](uint64_t t) { total = t; });
  extractor.SetProgressCallback([](uint64_t) { throw std::bad_alloc(); });
  try {
    extractor.ExtractArchive(Fixture(L"basic.7z").wstring(), dir.path().wstring());
  } catch (const arc::ArcException& e) {
    EXPECT_EQ(e.GetCode(), E_OUTOFMEMORY);
  }
  // The total is reported even though the progress callback throws, as the variable is read after
  // the try block.
  EXPECT_GT(total, 0u);
  ::SetFileAttributesW((dir / L"readonly.txt").c_str(), FILE_ATTRIBUTE_NORMAL);
}

// From an open handle the archive is read through that very file, wherever
// its path leads meanwhile and wherever the handle's position stood.
TEST(ArcExtractor, ExtractsThroughAnOpenHandleNotItsPath) {
  testsupport::TempDir dir;
  const fs::path archive = dir / L"held.7z";
  fs::copy_file(Fixture(L"basic.7z"), archive);
  // FILE_SHARE_DELETE is what allows the rename below while the handle is open; without it
  // MoveFileExW fails with a sharing violation.
  platform::ScopedHandle held(::CreateFileW(archive.c_str(), GENERIC_READ,
                                            FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                            OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(held);
  LARGE_INTEGER end{};
  // A zero offset from FILE_END puts the position at the end, so a reader that started from the
  // current position would get no data.
  ASSERT_TRUE(::SetFilePointerEx(held.Get(), end, nullptr, FILE_END));
  // Another archive under the same path: the handle still names the first.
  ASSERT_TRUE(::MoveFileExW(archive.c_str(), (dir / L"moved.7z").c_str(), 0));
  // The two archives are easy to tell apart: going by the path would fail with a CRC error and
  // never produce top.txt.
  fs::copy_file(Fixture(L"crc.7z"), archive);
  arc::ArcLibrary lib(arctest::LibraryPath());
  arc::ArcExtractor extractor(lib, arc::kFormat7z);
  const fs::path out = dir / L"out";
  fs::create_directories(out);
  EXPECT_NO_THROW(extractor.ExtractArchive(held.Get(), archive.wstring(), out.wstring()));
  EXPECT_EQ(testsupport::ReadFile(out / L"top.txt"), "top level\n");
  // An unusable handle fails as a file that cannot be opened does.
  try {
    // The path names an existing archive, so code 110 also shows that the path is not used as a
    // fallback for the handle.
    extractor.ExtractArchive(INVALID_HANDLE_VALUE, archive.wstring(), out.wstring());
    ADD_FAILURE() << "no exception";
  } catch (const arc::ArcException& e) {
    EXPECT_EQ(e.GetCode(), 110);
  }
}
