// The platform seam's failures: each call that fails gives its own message and the system's
// words for its own cause, whatever failed before it; a call that succeeds gives neither.
#include "toolkit/platform/platform.h"

#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif

#include <string>

#include "harness.h"

namespace {

using toolkit::Text;
namespace platform = toolkit::platform;

// The system's words for a call on a handle that is not open.
Text NotOpen() {
#if defined(_WIN32)
  return {};  // the system's own words on Windows: only compared with another failure's
#else
  return std::strerror(EBADF);
#endif
}

class PlatformFailures : public ::testing::Test {
 protected:
  void SetUp() override { harness::WriteFile(dir, "calls.log", "12345678"); }
  void TearDown() override { harness::RemoveTree(dir); }

  // A handle that was open on a file and is closed now.
  platform::FileHandle Closed() const {
    platform::FileHandle handle = -1;
    EXPECT_FALSE(platform::OpenFile(dir + "/calls.log", platform::OpenMode::Read, handle).Failed());
    EXPECT_FALSE(platform::CloseFile(handle).Failed());
    return handle;
  }

  // The failure of an open of a file that is not there, which every case makes first.
  platform::Failure Missing() const {
    platform::FileHandle handle = -1;
    return platform::OpenFile(dir + "/absent.log", platform::OpenMode::Read, handle);
  }

  std::string dir = harness::MakeTempDir();
};

TEST_F(PlatformFailures, ACallOnAClosedHandleGivesItsOwnReason) {
  struct Case {
    const char* name;
    platform::Failure (*call)(platform::FileHandle);
  };
  const Case cases[] = {
      {"FileSize",
       [](platform::FileHandle h) {
         long long size = 0;
         return platform::FileSize(h, size);
       }},
      {"SeekFile", [](platform::FileHandle h) { return platform::SeekFile(h, 4); }},
      {"FilePosition",
       [](platform::FileHandle h) {
         long long position = 0;
         return platform::FilePosition(h, position);
       }},
      {"CutFile", [](platform::FileHandle h) { return platform::CutFile(h, 2); }},
      {"ReadFile",
       [](platform::FileHandle h) {
         char byte = 0;
         std::size_t count = 0;
         return platform::ReadFile(h, &byte, 1, count);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const platform::FileHandle handle = Closed();
    const platform::Failure before = Missing();
    ASSERT_TRUE(before.Failed());
    EXPECT_EQ(before.message, "File not found");
    const platform::Failure failure = c.call(handle);
    EXPECT_TRUE(failure.Failed());
    EXPECT_EQ(failure.message, "Device I/O error");
    EXPECT_FALSE(failure.reason.empty());
    EXPECT_NE(failure.reason, before.reason);
    if (!NotOpen().empty()) {
      EXPECT_EQ(failure.reason, NotOpen());
    }
  }
}

TEST_F(PlatformFailures, ACallThatSucceedsGivesNoFailure) {
  platform::FileHandle handle = -1;
  ASSERT_TRUE(Missing().Failed());
  const platform::Failure opened =
      platform::OpenFile(dir + "/calls.log", platform::OpenMode::Read, handle);
  EXPECT_FALSE(opened.Failed());
  EXPECT_EQ(opened.message, "");
  EXPECT_EQ(opened.reason, "");
  long long size = 0;
  const platform::Failure sized = platform::FileSize(handle, size);
  EXPECT_FALSE(sized.Failed());
  EXPECT_EQ(sized.reason, "");
  EXPECT_EQ(size, 8);
  EXPECT_FALSE(platform::SeekFile(handle, 6).Failed());
  char bytes[8];
  std::size_t count = 0;
  EXPECT_FALSE(platform::ReadFile(handle, bytes, sizeof bytes, count).Failed());
  EXPECT_EQ(std::string(bytes, count), "78");
  EXPECT_FALSE(platform::ReadFile(handle, bytes, sizeof bytes, count).Failed());
  EXPECT_EQ(count, 0u);
  EXPECT_FALSE(platform::CloseFile(handle).Failed());
}

#if !defined(_WIN32)
// A seek on a pipe fails for a reason of its own, not the closed handle's before it.
TEST_F(PlatformFailures, ASeekOnAPipeIsAnIllegalSeek) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  long long size = 0;
  const platform::Failure before = platform::FileSize(Closed(), size);
  EXPECT_EQ(before.reason, std::strerror(EBADF));
  const platform::Failure failure = platform::SeekFile(ends[0], 0);
  EXPECT_EQ(failure.message, "Device I/O error");
  EXPECT_EQ(failure.reason, std::strerror(ESPIPE));
  close(ends[0]);
  close(ends[1]);
}
#endif

}  // namespace
