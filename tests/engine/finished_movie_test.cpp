/*
 * Checks which MP4 bytes count as a whole movie and what playing time is then read from them.
 * tiny_movie builds a small file, some cases damage it, and vouched_seconds reads the result both
 * from disk and from memory. The second test looks at the layout that the playing time is worked
 * out from.
 */
#include "engine/job/finished_movie.hpp"
#include "support/temp_dir.hpp"
#include "tiny_movie.hpp"

#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace clipsqueeze::engine {
namespace {

using clipsqueeze::testing::tiny_movie;
using clipsqueeze::testing::TinyMovie;

std::optional<double> vouched_seconds(const std::string& bytes) {
    clipsqueeze::testing::TempDir dir;
    const auto file = dir.path() / "out.mp4";
    std::ofstream(file, std::ios::binary) << bytes;
    const auto layout = read_mp4_layout(file);
    EXPECT_TRUE(layout.has_value());
    // Even plain text must yield a layout; it is whole_movie_seconds that declines it. If the
    // layout is missing, the failed expectation above does not stop the test, so this must not
    // dereference it.
    const auto seconds = layout ? whole_movie_seconds(*layout) : std::nullopt;
    EXPECT_EQ(whole_movie_seconds(mp4_layout(bytes)), seconds) << "read in memory";
    return seconds;
}

// A file is vouched for only when it is whole; everything else goes to ffmpeg's probe.
TEST(FinishedMovie, IsVouchedForOnlyWhenWhole) {
    const std::string movie = tiny_movie();
    struct Case {
        const char* name;
        std::string bytes;
        std::optional<double> seconds;
    };
    // A duration of 1500 reads as 1.5 seconds, so it is given in thousandths. In the last case, 4
    // is taken off because a box's size comes before its type: the cut drops ftyp and leaves moov
    // intact.
    const Case cases[] = {
        {"as written with the movie box first", movie, 2.0},
        {"the movie box last", tiny_movie({.movie_last = true}), 2.0},
        {"64-bit sizes and offsets", tiny_movie({.duration = 1500, .wide_offsets = true}), 1.5},
        {"its last byte missing", movie.substr(0, movie.size() - 1), std::nullopt},
        {"something after its last box", movie + "junk", std::nullopt},
        {"cut off before the movie box", tiny_movie({.movie_last = true}).substr(0, 60),
         std::nullopt},
        {"a sound track alone", tiny_movie({.handler = "soun"}), std::nullopt},
        {"a video track of no pictures", tiny_movie({.samples = 0}), std::nullopt},
        {"a video track of no duration", tiny_movie({.duration = 0}), std::nullopt},
        {"a chunk outside the media data", tiny_movie({.chunk_shift = -8}), std::nullopt},
        {"samples larger than the media data",
         [&] {
             // The table claims 4 bytes more per picture than the media data holds.
             std::string bytes = movie;
             const auto stsz = bytes.find("stsz");
             // After the type's four letters come four bytes of version and flags, then a 32-bit
             // big-endian sample size at 8 to 11. Offset 11 is its lowest byte, so the size goes
             // from 10 to 14.
             bytes[stsz + 11] = static_cast<char>(14);
             return bytes;
         }(),
         std::nullopt},
        {"text", "not a video at all", std::nullopt},
        {"no ftyp first", movie.substr(movie.find("moov") - 4), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(vouched_seconds(c.bytes), c.seconds);
    }
}

TEST(FinishedMovie, ALayoutSaysWhereEachTopBoxLies) {
    clipsqueeze::testing::TempDir dir;
    const auto file = dir.path() / "out.mp4";
    std::ofstream(file, std::ios::binary) << tiny_movie({.wide_offsets = true});
    const auto layout = read_mp4_layout(file);
    ASSERT_TRUE(layout.has_value());
    // Fatal, like the check above, because the lines below index into the list.
    ASSERT_EQ(layout->top.size(), 3u);
    EXPECT_EQ(layout->top[0].type, "ftyp");
    EXPECT_EQ(layout->top[1].type, "moov");
    EXPECT_EQ(layout->movie.size(), layout->top[1].size);
    EXPECT_EQ(layout->top[2].type, "mdat");
    // A 64-bit box size follows the usual 8 bytes of size and type, which makes the header 8 + 8 =
    // 16.
    EXPECT_EQ(layout->top[2].header, 16u);
    // The last box ends exactly where the file does, with nothing cut off or left over.
    EXPECT_EQ(layout->top[2].at + layout->top[2].size, layout->file_bytes);
    EXPECT_TRUE(layout->whole);
    EXPECT_FALSE(read_mp4_layout(dir.path() / "missing.mp4").has_value());
}

} // namespace
} // namespace clipsqueeze::engine
