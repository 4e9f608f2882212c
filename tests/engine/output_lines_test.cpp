/*
 * Feeds bytes to OutputLines in chunks and compares the lines that come out. The tests go through
 * cut, which passes each chunk to take and then calls finish once, for a last line without an end.
 * One table of inputs is run whole and then split at every pair of places, since where a read ends
 * must not change the lines; the last test covers the length limit.
 */
#include "engine/process/output_lines.hpp"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace clipsqueeze::engine {
namespace {

std::vector<std::string> cut(const std::vector<std::string>& chunks) {
    OutputLines lines;
    std::vector<std::string> out;
    const auto emit = [&](std::string line) { out.push_back(std::move(line)); };
    for (const std::string& chunk : chunks)
        lines.take(chunk, emit);
    lines.finish(emit);
    return out;
}

struct Case {
    std::string name;
    std::string bytes;
    std::vector<std::string> lines;
};

// A CR directly followed by LF is one line end, any other CR or LF is one by itself: "a\r\r\n"
// gives "a" and an empty line. The last row gives its length, 3, because a plain literal would
// stop at the NUL.
const std::vector<Case> cases = {
    {"nothing", "", {}},
    {"line feeds", "a\nb\n", {"a", "b"}},
    {"CR LF", "a\r\nb\r\n", {"a", "b"}},
    {"lone CR", "frame=1\rframe=2\rdone\n", {"frame=1", "frame=2", "done"}},
    {"CR CR LF", "a\r\r\n", {"a", ""}},
    {"LF CR", "a\n\rb", {"a", "", "b"}},
    {"empty lines", "\n\na\n", {"", "", "a"}},
    {"no terminator", "a\nlast", {"a", "last"}},
    {"only a CR", "\r", {""}},
    {"bytes kept", std::string("\xff\x00x", 3) + "\n", {std::string("\xff\x00x", 3)}},
};

TEST(OutputLines, CutsWholeInput) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(cut({c.bytes}), c.lines);
    }
}

// Reads end wherever the pipe's buffer happens to end: every split gives the same lines.
TEST(OutputLines, SameLinesWhereverTheReadsEnd) {
    for (const Case& c : cases) {
        for (std::size_t i = 0; i <= c.bytes.size(); ++i) {
            // Starting at i allows empty chunks too. Some splits fall between CR and LF, where the
            // LF that opens the next chunk must not add an empty line.
            for (std::size_t j = i; j <= c.bytes.size(); ++j) {
                SCOPED_TRACE(c.name + " split at " + std::to_string(i) + ", " + std::to_string(j));
                EXPECT_EQ(cut({c.bytes.substr(0, i), c.bytes.substr(i, j - i), c.bytes.substr(j)}),
                          c.lines);
            }
        }
    }
}

TEST(OutputLines, OneByteAtATime) {
    const std::string bytes = "out_time_us=1\r\nspeed=2x\rprogress=end\r\n";
    std::vector<std::string> chunks;
    for (const char c : bytes)
        chunks.emplace_back(1, c);
    EXPECT_EQ(cut(chunks), (std::vector<std::string>{"out_time_us=1", "speed=2x", "progress=end"}));
}

// A tool that never ends a line keeps only the line's first MiB; what follows the line's end is
// cut as usual, however the bytes arrive.
TEST(OutputLines, KeepsOnlyTheStartOfAnOverlongLine) {
    constexpr std::size_t cap = OutputLines::max_line_bytes;
    std::string head(cap, 'a');
    // Marks the last byte that may be kept.
    head[cap - 1] = 'z';
    const std::string dropped(3 * cap, 'b');
    // The first size divides the limit evenly, the second does not, and the third brings all the
    // input in one chunk.
    for (const std::size_t chunk : {std::size_t{65536}, std::size_t{1000003}, 5 * cap}) {
        SCOPED_TRACE(chunk);
        const std::string bytes = head + dropped + "\rnext\nlast";
        std::vector<std::string> chunks;
        for (std::size_t at = 0; at < bytes.size(); at += chunk)
            chunks.push_back(bytes.substr(at, chunk));
        const auto lines = cut(chunks);
        ASSERT_EQ(lines.size(), 3u);
        // Compared as a bool so that a failure does not print a whole MiB.
        EXPECT_TRUE(lines[0] == head) << "first line has " << lines[0].size() << " bytes";
        EXPECT_EQ(lines[1], "next");
        EXPECT_EQ(lines[2], "last");
    }
    // Without any terminator the last line is the capped start too.
    const auto unended = cut({head, dropped});
    ASSERT_EQ(unended.size(), 1u);
    EXPECT_TRUE(unended[0] == head);
}

} // namespace
} // namespace clipsqueeze::engine
