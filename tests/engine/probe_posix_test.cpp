// What only POSIX can show of the probe's limits: pipes as files, and children whose parent died.
#include "engine/process/tool_runner.hpp"
#include "engine/report/probe.hpp"
#include "engine_test_support.hpp"
#include "platform/paths.hpp"
#include "unfriendly_signals_posix.hpp"

#include <csignal>
#include <dirent.h>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace clipsqueeze::engine {
namespace {

using clipsqueeze::testing::FakeFfmpeg;

// The file type has to be judged before ffmpeg is started: opening a pipe without a writer blocks,
// and /dev/zero has no end. The fake would print a usable duration if it were run, so an accepted
// path would show up as a success.
TEST(ProbeVideo, RefusesAPipeAndADeviceBeforeAnythingStarts) {
    FakeFfmpeg fake("err   Duration: 00:00:05.00, start: 0\\n\nexit 1\n");
    const auto fifo = fake.dir() / "clip.mp4";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The link is judged by what it leads to, yet the error names the link, the path that was
    // asked for.
    const auto link = fake.dir() / "link.mp4";
    std::filesystem::create_symlink(fifo, link);
    for (const std::string& path :
         {fifo.string(), std::string("/dev/null"), std::string("/dev/zero"), link.string()}) {
        SCOPED_TRACE(path);
        const auto info = probe_video(fake.app(), path);
        ASSERT_FALSE(info.has_value());
        EXPECT_EQ(info.error(), "Not a regular file: " + path);
    }
    // The fake leaves this file when it runs, so its absence shows that no process was started.
    EXPECT_FALSE(fake.has_file("fake_args.txt"));
}

// The process still running (not a zombie) whose first argument is `program`, if any.
std::optional<pid_t> live_process_running(const std::string& program) {
    DIR* proc = ::opendir("/proc");
    std::optional<pid_t> found;
    while (const dirent* entry = ::readdir(proc)) {
        const std::string name = entry->d_name;
        // Process folders have names made of digits alone; the other entries of /proc are skipped.
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        // Arguments are separated by NUL bytes, so reading up to the first one gives the program.
        // A process that ends in the meantime leaves the string empty, which matches nothing.
        std::ifstream cmdline("/proc/" + name + "/cmdline", std::ios::binary);
        std::string first;
        std::getline(cmdline, first, '\0');
        std::ifstream stat("/proc/" + name + "/stat");
        std::string stat_text;
        std::getline(stat, stat_text);
        // The command name stands in parentheses and may itself hold blanks or parentheses, so the
        // last one is searched for. The state letter is two places on: in "7 (sh) Z 1" the
        // parenthesis is at 5 and the Z at 7.
        const std::size_t close = stat_text.rfind(')');
        const bool zombie = close != std::string::npos && close + 2 < stat_text.size() &&
                            stat_text[close + 2] == 'Z';
        if (first == program && !zombie)
            found = static_cast<pid_t>(std::stoi(name));
    }
    ::closedir(proc);
    return found;
}

// A probe's ffmpeg dies with the program that started it, even one killed outright; a
// compression's keeps running to finish its file.
TEST(ChildLifetime, OnlyChildrenBoundToTheProgramDieWithIt) {
    for (const bool bound : {true, false}) {
        SCOPED_TRACE(bound ? "bound" : "free");
        FakeFfmpeg fake("touch started\nhang\n");
        const std::string program = fake.command().program.string();
        // The helper plays the program that goes away: once it has ended with code 0, what counts
        // is whether the process it started is still there.
        const EncoderCommand maker{
            CLIPSQUEEZE_ORPHAN_MAKER,
            {program, bound ? "bound" : "free", (fake.dir() / "started").string()}};
        const auto made = run_collected(maker);
        ASSERT_TRUE(made.has_value()) << made.error();
        ASSERT_EQ(made->exit_code, 0) << made->stderr_bytes;
        if (bound) {
            // The child's end does not come at the same instant as the helper's, so it is waited
            // for rather than checked once.
            clipsqueeze::testing::wait_until([&] { return !live_process_running(program); });
        } else {
            // A free child must have outlived the helper. The fake hangs, so the test has to kill
            // it, or it would stay behind after the run.
            const auto orphan = live_process_running(program);
            ASSERT_TRUE(orphan.has_value());
            ASSERT_EQ(::kill(*orphan, SIGKILL), 0);
            clipsqueeze::testing::wait_until([&] { return !live_process_running(program); });
        }
    }
}

// The failure comes back from the start call itself, not as an exit code of a child that began and
// then found no program.
TEST(ChildLifetime, ABoundChildReportsAMissingProgramAsAStartFailure) {
    clipsqueeze::testing::TempDir empty;
    EncoderCommand command{empty.path() / "ffmpeg", {"-i", "x"}};
    command.ends_with_program = true;
    const auto started = spawn_streaming(command);
    ASSERT_FALSE(started.has_value());
    EXPECT_EQ(started.error(), std::error_code(ENOENT, std::system_category()).message());
}

// The blank inside one argument and the empty last argument must both arrive intact, which they
// would not if the command line were joined and split again.
TEST(ChildLifetime, ABoundChildGetsItsArgumentsStreamsAndExitCode) {
    FakeFfmpeg fake("out o\\n\nerr e\\n\nexit 4\n");
    EncoderCommand command = fake.command({"-i", "file:/a b.mp4", ""});
    command.ends_with_program = true;
    auto started = spawn_streaming(command);
    ASSERT_TRUE(started.has_value()) << started.error();
    const auto split = clipsqueeze::testing::split(clipsqueeze::testing::drain(started->events));
    EXPECT_EQ(split.stdout_lines, std::vector<std::string>{"o"});
    EXPECT_EQ(split.stderr_lines, std::vector<std::string>{"e"});
    ASSERT_EQ(split.exits.size(), 1u);
    EXPECT_EQ(split.exits[0].code, 4);
    EXPECT_EQ(fake.recorded_args(), (std::vector<std::string>{"-i", "file:/a b.mp4", ""}));
}

// In the script, $$ is the process id of this shell, the bound child itself, so the scripts below
// can inspect and signal it.
EncoderCommand bound_shell(const std::string& script) {
    EncoderCommand command{"/bin/sh", {"-c", script}};
    command.ends_with_program = true;
    return command;
}

// A bound child is started by hand rather than by posix_spawn: it gets the same clean start.
TEST(ChildLifetime, ABoundChildGetsOnlyItsPipesAndDefaultSignals) {
    // A second child is kept running so that this process holds open pipe ends. Had the next child
    // inherited them, they would appear in its listing as extra descriptors.
    FakeFfmpeg holder("touch started\nhang\n");
    auto held = spawn_streaming(holder.command());
    ASSERT_TRUE(held.has_value());
    clipsqueeze::testing::wait_until([&] { return holder.has_file("started"); });

    // The shell's descriptors are listed by its id, since ls would show its own. Cutting to five
    // characters leaves "pipe:" without the number that differs from run to run.
    const auto listing =
        run_collected(bound_shell("ls /proc/$$/fd; for fd in 0 1 2; do readlink /proc/$$/fd/$fd; "
                                  "done | cut -c1-5"));
    ASSERT_TRUE(listing.has_value()) << listing.error();
    EXPECT_EQ(listing->stdout_bytes, "0\n1\n2\npipe:\npipe:\npipe:\n");

    // Both results are declared outside the block so that they can be checked after the signal
    // settings have gone out of scope.
    std::expected<ToolOutput, std::string> piped = std::unexpected("not run");
    std::expected<ToolOutput, std::string> termed = std::unexpected("not run");
    {
        const clipsqueeze::testing::UnfriendlySignals signals;
        ASSERT_TRUE(signals.in_place());
        // A child that inherited an ignored or blocked signal would live on and print "survived";
        // empty output shows that the signal ended it.
        piped = run_collected(bound_shell("kill -PIPE $$; echo survived"));
        termed = run_collected(bound_shell("kill -TERM $$; echo survived"));
    }
    ASSERT_TRUE(piped.has_value());
    ASSERT_TRUE(termed.has_value());
    EXPECT_EQ(piped->stdout_bytes, "");
    EXPECT_EQ(termed->stdout_bytes, "");

    // The held child hangs until it is killed, and its events are then read to their end.
    ASSERT_TRUE(held->handle.kill().has_value());
    clipsqueeze::testing::drain(held->events);
}

} // namespace
} // namespace clipsqueeze::engine
