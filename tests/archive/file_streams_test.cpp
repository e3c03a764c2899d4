/*
 * Tests the file streams handed to the archive library and the file helpers beside them, using
 * real files in temporary folders. Streams are reference-counted COM objects: Held takes the first
 * reference, and other interfaces are reached through QueryInterface. The large-file test is one
 * sequence in which each size and position follows from the calls before it. The last test handles
 * a raw pointer instead, because it checks the counts themselves.
 */
#include "archive/file_streams.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "archive/file_operations.h"
#include "platform/scoped_handle.h"
#include "support/test_support.h"

using arc::CompactWString;
namespace fs = std::filesystem;

namespace {

// A new stream starts with a count of zero, so the first reference is added before the pointer
// goes into the ComPtr that will release it.
template <typename T>
platform::ComPtr<T> Held(T* object) {
  object->AddRef();
  return platform::ComPtr<T>(object);
}

}  // namespace

TEST(FileStreams, ReadsAreCutTo4MiBAndBadOriginsRefused) {
  testsupport::TempDir dir;
  const fs::path path = dir / L"big.bin";
  testsupport::WriteFile(path, std::string(10 * 1024 * 1024, 'z'));

  auto in = Held(new arc::CInFileStream);
  ASSERT_TRUE(in->Open(path.c_str()));
  std::vector<char> buffer(10 * 1024 * 1024);
  arc::UInt32 read = 0;
  // A short read is still a success: 10 MiB are asked for and 4 MiB arrive, so a caller must loop
  // on the returned count.
  EXPECT_EQ(in->Read(buffer.data(), static_cast<arc::UInt32>(buffer.size()), &read), S_OK);
  EXPECT_EQ(read, 4u * 1024 * 1024);

  arc::UInt64 position = 77;
  // Valid origins are 0 to 2; with 3 the call fails and must leave the caller's position at 77.
  EXPECT_EQ(in->Seek(0, 3, &position), STG_E_INVALIDFUNCTION);
  EXPECT_EQ(position, 77u);
  EXPECT_EQ(in->Seek(-10, FILE_END, &position), S_OK);
  EXPECT_EQ(position, 10u * 1024 * 1024 - 10);

  arc::UInt64 size = 0;
  platform::ComPtr<arc::IStreamGetSize> sizer;
  ASSERT_EQ(in->QueryInterface(arc::kIID_IStreamGetSize, sizer.ReceiveVoid()), S_OK);
  EXPECT_EQ(sizer->GetSize(&size), S_OK);
  EXPECT_EQ(size, 10u * 1024 * 1024);
  platform::ComPtr<IUnknown> none;
  // The object can read, yet it doesn't answer for the sequential interface, so callers have to
  // use the seekable one.
  EXPECT_EQ(in->QueryInterface(arc::kIID_ISequentialInStream, none.ReceiveVoid()), E_NOINTERFACE);

  arc::StreamFileProps props{};
  platform::ComPtr<arc::IStreamGetProps2> props2;
  ASSERT_EQ(in->QueryInterface(arc::kIID_IStreamGetProps2, props2.ReceiveVoid()), S_OK);
  EXPECT_EQ(props2->GetProps2(&props), S_OK);
  EXPECT_EQ(props.size, 10u * 1024 * 1024);
  EXPECT_EQ(props.num_links, 1u);
}

TEST(FileStreams, CreateNewRefusesAnExistingFile) {
  testsupport::TempDir dir;
  testsupport::WriteFile(dir / L"there.bin", "x");
  auto out = Held(new arc::COutFileStream);
  // With false the existing file is an error, and the last error must be read before another call
  // can replace it; with true the same path is accepted.
  EXPECT_FALSE(out->Create((dir / L"there.bin").c_str(), false));
  EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_FILE_EXISTS));
  EXPECT_TRUE(out->Create((dir / L"there.bin").c_str(), true));
}

TEST(FileStreams, SizesAndPositionsBeyond4GiB) {
  testsupport::TempDir dir;
  const fs::path path = dir / L"sparse.bin";
  auto out = Held(new arc::COutFileStream);
  ASSERT_TRUE(out->Create(path.c_str(), true));
  arc::UInt32 written = 0;
  ASSERT_EQ(out->Write("0123456789", 10, &written), S_OK);
  EXPECT_EQ(written, 10u);
  EXPECT_EQ(out->BytesWritten(), 10u);

  // Shrinking below the position leaves the position where it was.
  EXPECT_EQ(out->SetSize(4), S_OK);
  arc::UInt64 position = 0;
  EXPECT_EQ(out->Seek(0, FILE_CURRENT, &position), S_OK);
  EXPECT_EQ(position, 10u);

  // 5368709130 bytes; a size cut to 32 bits anywhere would come back as 1073741834.
  const arc::UInt64 huge = (arc::UInt64{5} << 30) + 10;  // 5 GiB and a bit
  EXPECT_EQ(out->SetSize(huge), S_OK);
  EXPECT_EQ(out->Seek(0, FILE_END, &position), S_OK);
  EXPECT_EQ(position, huge);
  // Closed before the file is opened again, so the reader doesn't depend on the writer's sharing
  // mode.
  EXPECT_EQ(out->Close(), S_OK);

  auto in = Held(new arc::CInFileStream);
  ASSERT_TRUE(in->Open(path.c_str()));
  arc::UInt64 size = 0;
  EXPECT_EQ(in->GetSize(&size), S_OK);
  EXPECT_EQ(size, huge);
  EXPECT_EQ(in->Seek(-6, FILE_END, &position), S_OK);
  EXPECT_EQ(position, huge - 6);
  // Offset 3 is the last byte kept by the shrink, so it must still hold the digit written there.
  EXPECT_EQ(in->Seek(3, FILE_BEGIN, &position), S_OK);
  char c = 0;
  arc::UInt32 read = 0;
  EXPECT_EQ(in->Read(&c, 1, &read), S_OK);
  EXPECT_EQ(c, '3');
}

TEST(FileOperations, CreateDirectoryChain) {
  testsupport::TempDir dir;
  fs::create_directories(dir / L"a");
  // The folder a already exists, so only b and c have to be made; an existing level is not an
  // error.
  EXPECT_TRUE(arc::CreateDirectoryChain(CompactWString((dir / L"a\\b\\c").wstring())));
  EXPECT_TRUE(fs::is_directory(dir / L"a\\b\\c"));
  EXPECT_TRUE(arc::CreateDirectoryChain(CompactWString((dir / L"x\\").wstring())));
  EXPECT_TRUE(fs::is_directory(dir / L"x"));
  EXPECT_TRUE(arc::CreateDirectoryChain(CompactWString((dir / L"m/n").wstring())));
  EXPECT_TRUE(fs::is_directory(dir / L"m" / L"n"));

  testsupport::WriteFile(dir / L"f", "file in the way");
  // A file can't serve as a parent folder, so the chain fails and must leave the file as it was.
  EXPECT_FALSE(arc::CreateDirectoryChain(CompactWString((dir / L"f\\g").wstring())));
  EXPECT_TRUE(fs::is_regular_file(dir / L"f"));

  // A drive root can't be created, so success means that it exists; the second check needs a
  // machine without a Q: drive.
  EXPECT_TRUE(arc::CreateDirectoryChain(CompactWString(L"C:\\")));
  EXPECT_FALSE(arc::CreateDirectoryChain(CompactWString(L"Q:\\")));
}

TEST(FileOperations, DeleteFileForce) {
  testsupport::TempDir dir;
  const fs::path path = dir / L"ro.txt";
  testsupport::WriteFile(path, "x");
  ASSERT_TRUE(::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY));
  // Shows that the read-only attribute really blocks a plain delete, so the forced one has
  // something to overcome.
  EXPECT_FALSE(::DeleteFileW(path.c_str()));
  EXPECT_TRUE(arc::DeleteFileForce(CompactWString(path.wstring())));
  EXPECT_FALSE(fs::exists(path));
  EXPECT_FALSE(arc::DeleteFileForce(CompactWString(path.wstring())));
  EXPECT_EQ(arc::GetAttributes(CompactWString(path.wstring())), INVALID_FILE_ATTRIBUTES);
}

// The library adds and drops references from its own threads.
TEST(FileStreams, ReferenceCountsHoldUnderConcurrentUse) {
  auto* stream = new arc::COutFileStream;
  // This reference keeps the count above zero while the threads run; without it, a Release could
  // destroy the stream under another thread.
  stream->AddRef();
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([stream] {
      // Eight threads make 1.6 million balanced pairs, so a single lost update would leave the
      // count off.
      for (int i = 0; i < 200000; ++i) {
        stream->AddRef();
        stream->Release();
      }
    });
  for (auto& thread : threads) thread.join();
  // One reference remains from the start, so adding another gives 2; the last Release ends the
  // stream, and nothing may touch it afterwards.
  EXPECT_EQ(stream->AddRef(), 2u);
  EXPECT_EQ(stream->Release(), 1u);
  EXPECT_EQ(stream->Release(), 0u);
}
