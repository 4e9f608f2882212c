// The queue's state machine and its names, as tables: each case is a short script of what the
// page and the runner do, and what every row and the status must then be.
#include "engine/queue/queue_book.hpp"
#include "engine/queue/queue_names.hpp"
#include "script_words.hpp"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace clipsqueeze::engine {
namespace {

using clipsqueeze::testing::spaced;
using clipsqueeze::testing::words;

// One line of a script:
//   add P...          the page adds paths (P=I gives P the identity I; !P is refused at once)
//   probed N SECS     row N's probe finds a 640x360 clip of SECS seconds and 1000 bytes
//   nofacts N         row N's probe fails
//   remove N [!ERR]   the page removes row N (!ERR: the refusal expected, words joined by _)
//   start [size B]    the page starts the run (quality, or a target of B bytes); !ERR likewise
//   begin N           row N's turn: its output name chosen (against `exists`) and started
//   progress N F      row N is at fraction F
//   end N STATE       row N's turn ends (done: 2000 bytes written)
//   cancel            every file of the run still to come is cancelled
//   finish            the run is over (sizes 1000 / 2000 per done file)
//   clear [!ERR]
// and what must hold after it:
//   rows N:STATE...   every row, in order
//   turn KIND N       the run's next turn (KIND file, probing or none)
//   status STATE I/C  the run's state, file index and count
//   out N NAME        row N's output file name (+ for a space)
//   summary D F S C   the counts
struct Case {
    // This doubles as the gtest name of the case, given by the name function at the end of the
    // table, so it may hold only letters, digits and underscores and must not repeat within the
    // suite.
    std::string label;
    std::vector<std::string> script;
    // Full paths with forward slashes, such as /out/a_compressed.mp4. Nothing is created on disk:
    // the set is what the `exists` check given to choose_output answers from.
    std::set<std::string> exists = {}; // files already in the output folder /out
};

// gtest finds this by argument-dependent lookup, so it must stay in the namespace of Case. Without
// it a failing case would be printed as raw bytes.
void PrintTo(const Case& c, std::ostream* out) {
    *out << c.label;
}

// A path with no slash comes back whole: rfind gives npos, and npos + 1 wraps round to 0, so
// "rel.mp4" stays "rel.mp4".
std::string name_of(const std::string& path) {
    return path.substr(path.rfind('/') + 1);
}

// The inverse of row_state_name, found by trying each state in turn, so scripts use the very words
// the engine gives. A new state has to join this list before a script can name it.
RowState state_named(const std::string& name) {
    for (const RowState state :
         {RowState::probing, RowState::waiting, RowState::compressing, RowState::done,
          RowState::failed, RowState::skipped, RowState::cancelled}) {
        if (row_state_name(state) == name)
            return state;
    }
    ADD_FAILURE() << "no state " << name;
    return RowState::failed;
}

// Takes the result of add, remove, start or clear, whatever its value type. `at` is the place in
// the line where a refusal word would stand. The ASSERTs return from this helper alone, so the
// script carries on with its next line after a mismatch.
template <typename Result>
void expect_outcome(const Result& result, const std::vector<std::string>& w, std::size_t at,
                    const std::string& line) {
    // The size check has to come first, since most lines end before `at`. For "remove 9
    // !No_such_file_in_the_queue" with `at` 2, the mark is dropped and the rest, with its spaces
    // back, must equal the error text exactly.
    if (w.size() > at && w[at].front() == '!') {
        ASSERT_FALSE(result.has_value()) << line;
        EXPECT_EQ(result.error(), spaced(w[at].substr(1))) << line;
    } else {
        // The message after << is built only when the assertion fails, so error() is not asked of
        // a result that holds a value.
        ASSERT_TRUE(result.has_value()) << line << ": " << result.error();
    }
}

class QueueScript : public ::testing::TestWithParam<Case> {};

// Steps and checks share one script and run strictly in order, so a check sees the book as the
// lines above it left it. `out` just collects the messages here; their order is checked in
// MessagesCarryEachChangeInOrder.
TEST_P(QueueScript, EveryRowAndTheStatusFollow) {
    const Case& c = GetParam();
    QueueBook book;
    QueueMessages out;
    // generic_string turns the separators into forward slashes, so the lookup matches the table on
    // a platform whose own separator differs.
    const auto exists = [&](const std::string& path) {
        return c.exists.contains(std::filesystem::path(path).generic_string());
    };
    for (const std::string& line : c.script) {
        const auto w = words(line);
        const std::string& op = w.at(0);
        // Called only by the lines that carry a row number. A missing or non-numeric word throws,
        // which gtest reports as a failure of the case instead of a read past the end.
        const auto id = [&] { return std::stoull(w.at(1)); };
        if (op == "add") {
            std::vector<Candidate> files;
            for (std::size_t i = 1; i < w.size(); ++i) {
                std::string path = w[i];
                std::optional<std::string> refusal;
                // The mark is taken off before the path is used further, so the candidate holds
                // the plain path and the refusal beside it.
                if (path.front() == '!') {
                    path = path.substr(1);
                    refusal = "Invalid input path: " + path;
                }
                std::string identity = path;
                if (const auto eq = path.find('='); eq != std::string::npos) {
                    identity = path.substr(eq + 1);
                    path = path.substr(0, eq);
                }
                files.push_back(Candidate{path, identity, name_of(path), refusal});
            }
            // The empty word list means that add must succeed here, even with a refused path among
            // the files: such a path shows up as a failed row, not as an error of the call.
            const auto added = book.add(files, out);
            expect_outcome(added, {}, 0, line);
        } else if (op == "probed") {
            book.probed(id(), VideoInfo{std::stod(w.at(2)), "h264", 640, 360, 1000, "x"}, out);
        } else if (op == "nofacts") {
            book.probed(id(), std::unexpected(std::string("Could not determine video duration")),
                        out);
        } else if (op == "remove") {
            expect_outcome(book.remove(id(), out), w, 2, line);
        } else if (op == "start") {
            // The defaults of a plain "start": quality 60 and no target size. The folder must be
            // /out, because the `exists` sets and the "out" lines are written against it.
            QueueSettings settings{"/out", QueueMode::quality, 60, 0, "original", "veryfast"};
            std::size_t at = 1;
            if (w.size() > 2 && w[1] == "size") {
                settings.mode = QueueMode::size;
                settings.target_bytes = std::stoull(w[2]);
                // In "start size 500 !ERR" the words before the refusal are three, so it is looked
                // for at 3 and not at 1.
                at = 3;
            }
            expect_outcome(book.start(settings, out), w, at, line);
        } else if (op == "begin") {
            // Choosing and beginning are two calls, and the name is only handed over by the
            // second. As no file is written, a later row of the same name can learn that it is
            // taken from the book alone.
            const auto output = book.choose_output(id(), exists);
            // This ASSERT stands in the test body, so it ends the whole script; *output below may
            // not be read from a failed result.
            ASSERT_TRUE(output.has_value()) << line;
            book.begin(id(), *output, out);
        } else if (op == "progress") {
            book.progress(id(), std::stod(w.at(2)), "2.0x", out);
        } else if (op == "end") {
            const RowState state = state_named(w.at(2));
            // The error text goes along with a failed end only. The 2000 bytes are passed for any
            // state, so what a skipped or cancelled row does with them is left to the book.
            book.end(id(), state,
                     state == RowState::failed ? std::optional<std::string>("ffmpeg exited")
                                               : std::nullopt,
                     std::uint64_t{2000}, out);
        } else if (op == "cancel") {
            book.cancel_rest(out);
        } else if (op == "finish") {
            // The totals come from the book's own count of done files: two done give 2000 bytes in
            // and 4000 out.
            const QueueSummary counted = book.counts();
            book.finish(1000ull * counted.done, 2000ull * counted.done, out);
        } else if (op == "clear") {
            expect_outcome(book.clear(out), w, 1, line);
        } else if (op == "rows") {
            const auto rows = book.snapshot().rows;
            std::string seen;
            for (const QueueRow& row : rows)
                seen += (seen.empty() ? "" : " ") + std::to_string(row.id) + ":" +
                        std::string(row_state_name(row.state));
            // Cuts off "rows " with its space. An empty queue is therefore written "rows " and not
            // "rows", which is one character too short for substr(5) and would throw.
            EXPECT_EQ(seen, line.substr(5)) << c.label;
        } else if (op == "turn") {
            const Turn turn = book.next_turn();
            const std::string kind = turn.kind == Turn::Kind::file      ? "file"
                                     : turn.kind == Turn::Kind::probing ? "probing"
                                                                        : "none";
            EXPECT_EQ(kind, w.at(1)) << line;
            // "turn none" names no row, so the id is then left unchecked.
            if (w.size() > 2) {
                EXPECT_EQ(turn.id, std::stoull(w[2])) << line;
            }
        } else if (op == "status") {
            const QueueStatus& status = book.status();
            EXPECT_EQ(run_state_name(status.state), w.at(1)) << line;
            // Index and count are compared as one text such as "1/2", the way the script writes
            // them.
            EXPECT_EQ(std::to_string(status.file_index) + "/" + std::to_string(status.file_count),
                      w.at(2))
                << line;
        } else if (op == "out") {
            const QueueRow* row = book.row(id());
            ASSERT_NE(row, nullptr) << line;
            ASSERT_TRUE(row->output_path.has_value()) << line;
            std::string name = w.at(2);
            // Words are split at spaces, so a name that holds one is written with a plus:
            // a_compressed+(2).mp4 stands for "a_compressed (2).mp4".
            std::replace(name.begin(), name.end(), '+', ' ');
            // Compared as paths and not as text, so a different separator between folder and name
            // makes no difference.
            EXPECT_EQ(std::filesystem::path(*row->output_path),
                      std::filesystem::path("/out") / name)
                << line;
        } else if (op == "summary") {
            const auto& summary = book.status().summary;
            // Guards the reads through the optional below; a "summary" line belongs after
            // "finish".
            ASSERT_TRUE(summary.has_value()) << line;
            EXPECT_EQ(std::to_string(summary->done) + " " + std::to_string(summary->failed) + " " +
                          std::to_string(summary->skipped) + " " +
                          std::to_string(summary->cancelled),
                      line.substr(8))
                << line;
        } else {
            // A misspelt line fails the case; passed over, it would let a script check less than
            // it seems to.
            FAIL() << "unknown script line " << line;
        }
    }
}

// Row numbers start at 1, follow the order of adding, count refused paths too and are not given
// out again: after rows 1 and 2 are removed the next one is 4. The count in "status" covers the
// files of the run, so it falls from 3 to 2 when a probe fails meanwhile, and from 2 to 1 when a
// waiting row is removed. With rows 1 and 2 both in flight the index is 1; once row 1 ends it is
// 2, and stays 2 while row 3 comes and goes.
INSTANTIATE_TEST_SUITE_P(
    Book, QueueScript,
    ::testing::Values(
        Case{"adding_lists_each_file_once_by_text_or_identity",
             {"add /v/a.mp4 /v/b.mp4 /v/a.mp4", "add /v/./b.mp4=/v/b.mp4 /v/c.mp4",
              "rows 1:probing 2:probing 3:probing", "status idle 0/0"}},
        Case{"a_refused_path_fails_at_once_and_a_failed_probe_fails_its_row",
             {"add /v/a.mp4 !rel.mp4 /v/b.txt.mp4", "nofacts 3", "probed 1 4",
              "rows 1:waiting 2:failed 3:failed"}},
        Case{"removing_before_the_run_and_refusals",
             {"add /v/a.mp4 /v/b.mp4 /v/c.mp4", "probed 1 4", "remove 1", "remove 2",
              "remove 9 !No_such_file_in_the_queue", "rows 3:probing", "add /v/a.mp4",
              "rows 3:probing 4:probing"}},
        Case{"a_run_goes_file_by_file_and_sums_up",
             {"add /v/a.mp4 /v/b.mp4", "probed 1 4", "probed 2 6", "start", "status running 0/2",
              "turn file 1", "begin 1", "status running 1/2", "progress 1 0.5", "end 1 done",
              "turn file 2", "begin 2", "end 2 done", "turn none", "finish", "status finished 0/2",
              "summary 2 0 0 0", "out 1 a_compressed.mp4", "out 2 b_compressed.mp4"}},
        Case{"a_failure_in_the_middle_does_not_stop_the_rest",
             {"add /v/a.mp4 /v/b.mp4 /v/c.mp4", "probed 1 1", "probed 2 1", "probed 3 1", "start",
              "begin 1", "end 1 done", "begin 2", "end 2 failed", "turn file 3", "begin 3",
              "end 3 done", "finish", "rows 1:done 2:failed 3:done", "summary 2 1 0 0"}},
        Case{"a_probe_failing_during_the_run_leaves_it_and_counts_as_failed",
             {"add /v/a.mp4 /v/b.mp4 /v/c.mp4", "probed 1 1", "start", "status running 0/3",
              "begin 1", "end 1 done", "turn probing 2", "nofacts 2", "status running 1/2",
              "turn probing 3", "probed 3 2", "turn file 3", "begin 3", "status running 2/2",
              "end 3 done", "finish", "summary 2 1 0 0"}},
        Case{"two_files_in_flight_the_first_started_is_the_index",
             {"add /v/a.mp4 /v/b.mp4 /v/c.mp4",
              "probed 1 1",
              "probed 2 1",
              "probed 3 1",
              "start",
              "begin 1",
              "begin 2",
              "status running 1/3",
              "turn file 3",
              "end 1 done",
              "status running 2/3",
              "begin 3",
              "end 3 done",
              "status running 2/3",
              "end 2 skipped",
              "turn none",
              "finish",
              "summary 2 0 1 0",
              "out 2 b_compressed.mp4",
              "out 3 c_compressed.mp4"}},
        Case{"cancel_stops_the_file_and_every_one_to_come",
             {"add /v/a.mp4 /v/b.mp4 /v/c.mp4", "probed 1 1", "probed 2 1", "probed 3 1", "start",
              "begin 1", "end 1 done", "begin 2", "end 2 cancelled", "cancel", "finish",
              "rows 1:done 2:cancelled 3:cancelled", "summary 1 0 0 2", "status finished 0/3"}},
        Case{"skip_stops_one_file_and_goes_on",
             {"add /v/a.mp4 /v/b.mp4", "probed 1 1", "probed 2 1", "start", "begin 1",
              "end 1 skipped", "turn file 2", "begin 2", "end 2 done", "finish",
              "summary 1 0 1 0"}},
        Case{"while_running_nothing_is_added_cleared_or_started_and_only_waiting_rows_leave",
             {"add /v/a.mp4 /v/b.mp4 /v/c.mp4", "probed 1 1", "probed 2 1", "nofacts 3", "start",
              "begin 1", "remove 1 !Only_a_waiting_file_can_be_removed",
              "remove 3 !Only_a_waiting_file_can_be_removed", "remove 2", "status running 1/1",
              "clear !The_queue_is_running", "start !The_queue_is_running", "end 1 done",
              "turn none"}},
        Case{"nothing_ready_refuses_the_start",
             {"add !rel.mp4", "start !No_file_in_the_queue_is_ready", "status idle 0/0"}},
        Case{"adding_to_a_finished_queue_starts_it_afresh",
             {"add /v/a.mp4", "probed 1 1", "start", "begin 1", "end 1 done", "finish",
              "add /v/a.mp4 /v/b.mp4", "rows 2:probing 3:probing", "status idle 0/0"}},
        Case{"an_existing_output_gets_the_next_number",
             {"add /v/a.mp4", "probed 1 1", "start", "begin 1", "out 1 a_compressed+(2).mp4"},
             {"/out/a_compressed.mp4"}},
        Case{"two_rows_of_one_name_take_two_numbers",
             {"add /v/a.mp4 /w/a.mkv", "probed 1 1", "probed 2 1", "start", "begin 1", "end 1 done",
              "begin 2", "out 1 a_compressed.mp4", "out 2 a_compressed+(2).mp4"}},
        Case{"an_input_is_never_an_output",
             {"add /out/a_compressed.mp4 /v/a.mov", "probed 1 1", "probed 2 1", "start", "begin 1",
              "end 1 done", "begin 2", "out 1 a_compressed_compressed.mp4",
              "out 2 a_compressed+(2).mp4"}},
        Case{"clear_empties_an_idle_queue",
             {"add /v/a.mp4", "clear", "rows ", "add /v/a.mp4", "rows 2:probing"}}),
    [](const auto& info) { return info.param.label; });

// Pins down which messages each call appends and in what order, as a page that only listens has
// nothing else to go by.
TEST(QueueBook, MessagesCarryEachChangeInOrder) {
    QueueBook book;
    QueueMessages out;
    ASSERT_TRUE(book.add({Candidate{"/v/a.mp4", "/v/a.mp4", "a.mp4", std::nullopt}}, out));
    book.probed(1, VideoInfo{3.0, "h264", 640, 360, 1000, "a.mp4"}, out);
    ASSERT_TRUE(book.start({"/out", QueueMode::quality, 60, 0, "original", "veryfast"}, out));
    book.begin(1, "/out/a_compressed.mp4", out);
    book.progress(1, 0.5, "3.1x", out);
    // Row 1 is compressing, so the removal is refused; the list expected below has no entry for
    // it, which shows that a refusal sends nothing.
    ASSERT_TRUE(book.remove(1, out).error() == not_removable_text);
    std::vector<std::string> kinds;
    for (const QueueMessage& message : out)
        kinds.push_back(std::visit(
            [](const auto& body) -> std::string {
                using Body = std::decay_t<decltype(body)>;
                // The branch is chosen at compile time, since each kind of message has other
                // fields. The explicit std::string return type keeps all branches alike, as
                // std::visit requires.
                if constexpr (std::is_same_v<Body, RowChanged>)
                    return "row:" + std::string(row_state_name(body.row.state));
                else if constexpr (std::is_same_v<Body, StatusChanged>)
                    return "status:" + std::to_string(body.status.done_secs);
                else
                    return "other";
            },
            message));
    // Seven messages: one each for add, probe and start, then a row followed by a status for both
    // begin and progress. Half of the 3 second clip gives 1.5 seconds done, which to_string writes
    // with six decimals.
    EXPECT_EQ(kinds, (std::vector<std::string>{"row:probing", "row:waiting", "status:0.000000",
                                               "row:compressing", "status:0.000000",
                                               "row:compressing", "status:1.500000"}));
    // The run's settings ride on its status, for a page loaded meanwhile, until a clear.
    ASSERT_TRUE(book.status().settings.has_value());
    EXPECT_EQ(book.status().settings->quality, 60u);
    EXPECT_EQ(book.status().settings->output_folder, "/out");
}

struct NameCase {
    std::string file_name;
    std::string output;
};

// What follows the last dot is dropped, unless nothing follows it: "clip." keeps its dot, while
// ".hidden" loses everything. The long name is cut to 240 bytes, which with the 15 of
// "_compressed.mp4" makes 255.
TEST(QueueNames, TheDefaultNameIsThePagesRule) {
    for (const NameCase& c : std::vector<NameCase>{
             {"clip.mov", "clip_compressed.mp4"},
             {"clip", "clip_compressed.mp4"},
             {"clip.", "clip._compressed.mp4"},
             {"a.b.mkv", "a.b_compressed.mp4"},
             {".hidden", "_compressed.mp4"},
             {std::string(300, 'x') + ".mp4", std::string(240, 'x') + "_compressed.mp4"},
         }) {
        EXPECT_EQ(default_output_name(c.file_name), c.output) << c.file_name;
    }
    // Cut at a character, never inside one: "é" is two bytes.
    std::string accents;
    // 130 letters make 260 bytes, enough to force the cut; the 240 bytes kept are 120 whole
    // letters.
    for (int i = 0; i < 130; ++i)
        accents += "é";
    const std::string cut = default_output_name(accents + ".mp4");
    EXPECT_EQ(cut, std::string(accents, 0, 240) + "_compressed.mp4");
    EXPECT_LE(cut.size(), max_name_bytes);
}

TEST(QueueNames, NumbersGoBeforeTheExtensionAndStayWithin255Bytes) {
    // Number 1 stands for the plain name; a number is written from 2 on.
    EXPECT_EQ(numbered_name("a_compressed.mp4", 1), "a_compressed.mp4");
    EXPECT_EQ(numbered_name("a_compressed.mp4", 3), "a_compressed (3).mp4");
    const std::string longest = default_output_name(std::string(300, 'x'));
    // The number has to fit into a name that is full already, so the stem gives way: 4 bytes of
    // ".mp4" and 5 of " (12)" leave 246, which are the 240 x and "_compr".
    EXPECT_EQ(numbered_name(longest, 12).size(), max_name_bytes);
    EXPECT_TRUE(numbered_name(longest, 12).ends_with("_compr (12).mp4"));
    const std::set<std::string> taken{"a.mp4", "a (2).mp4"};
    // The plain name and number 2 are taken, so the third try wins.
    EXPECT_EQ(first_free_name("a.mp4", [&](const std::string& n) { return taken.contains(n); }),
              "a (3).mp4");
    // With each name taken the search must give up after its limit, here 5, and return nothing
    // instead of going on for ever.
    EXPECT_EQ(first_free_name(
                  "a.mp4", [](const std::string&) { return true; }, 5),
              std::nullopt);
}

TEST(QueueNames, AFoldersVideoFilesByTheOpenDialogsFilter) {
    // Upper and mixed case count as well, as in "B.MKV" and "c.Mov".
    for (const char* name :
         {"a.mp4", "B.MKV", "c.Mov", "d.avi", "e.webm", "f.ts", "g.mts", "h.m2ts", "i.flv"})
        EXPECT_TRUE(is_video_file_name(name)) << name;
    // A bare "mp4" has no dot, ".part" is the extension that counts in "a.mp4.part", and names
    // that begin with a dot are left out even when they end in .mp4.
    for (const char* name : {"a.txt", "mp4", "a.mp4.part", ".a.clipsqueeze-1234abcd.mp4", ".mp4"})
        EXPECT_FALSE(is_video_file_name(name)) << name;
}

} // namespace
} // namespace clipsqueeze::engine
