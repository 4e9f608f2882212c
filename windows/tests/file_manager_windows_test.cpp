#include "desktop/file_manager.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace clipsqueeze::desktop {
namespace {

// The shell is never asked about a file it cannot find, so no folder window opens under test.
TEST(FileManagerWindows, ReportsAFileTheShellCannotFind) {
    const auto shown = show_in_file_manager("C:\\no such folder\\日本 clip_compressed.mp4");
    ASSERT_FALSE(shown);
    EXPECT_EQ(shown.error(),
              "the file could not be found: C:\\no such folder\\日本 clip_compressed.mp4");
}

} // namespace
} // namespace clipsqueeze::desktop
