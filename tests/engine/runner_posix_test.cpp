// What only POSIX can show of the runner: signals, descriptors, zombies.
#include "engine/job/compress_job.hpp"
#include "engine/process/child_process.hpp"
#include "engine/process/tool_runner.hpp"
#include "engine_test_support.hpp"
#include "platform/paths.hpp"
#include "stress_loop.hpp"
#include "unfriendly_signals_posix.hpp"

#include <csignal>
#include <dirent.h>
#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace clipsqueeze::engine {
namespace {

using clipsqueeze::testing::run_job;

using clipsqueeze::testing::FakeFfmpeg;
using ::testing::ElementsAre;

// The descriptors are returned as a set of names so that two moments can be compared. Reading the
// folder opens a descriptor as well, which is left out because it is closed again before the
// function returns.
std::set<std::string> open_descriptors() {
    std::set<std::string> fds;
    DIR* dir = ::opendir("/proc/self/fd");
    const int own = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != ".." && name != std::to_string(own))
            fds.insert(name);
    }
    ::closedir(dir);
    return fds;
}

struct ChildState {
    int pid;
    char state;
};

// This process's children as /proc lists them, with their state letter (Z for a zombie).
std::vector<ChildState> own_children() {
    std::vector<ChildState> children;
    const std::string me = std::to_string(::getpid());
    DIR* dir = ::opendir("/proc");
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        // Entries of /proc that are not all digits are not processes.
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream stat("/proc/" + name + "/stat");
        std::string line;
        // A process may end between the listing and this read. It is then simply skipped.
        if (!std::getline(stat, line))
            continue;
        // pid (comm) state ppid ...: the name may hold spaces and parentheses.
        const std::size_t close = line.rfind(')');
        if (close == std::string::npos)
            continue;
        // Searching for the last parenthesis copes with names that contain one: "41 (a) b) S 7"
        // leaves "S 7", so the state is S and the parent 7.
        std::istringstream rest(line.substr(close + 2));
        char state = '?';
        std::string ppid;
        rest >> state >> ppid;
        if (ppid == me)
            children.push_back({std::stoi(name), state});
    }
    ::closedir(dir);
    return children;
}

EncoderCommand shell(std::string script) {
    return EncoderCommand{"/bin/sh", {"-c", std::move(script)}};
}

TEST(PosixRunner, ChildEndedBySomeoneElsesSignalHasNoCode) {
    for (const int signal : {SIGTERM, SIGKILL, SIGHUP, SIGUSR1}) {
        SCOPED_TRACE(signal);
        // "exit 0" is reached only if the signal did not end the script, and would then show up as
        // a code.
        FakeFfmpeg fake("out about to go\\n\nraise " + std::to_string(signal) + "\nexit 0\n");
        auto started = spawn_streaming(fake.command());
        ASSERT_TRUE(started.has_value());
        const auto split =
            clipsqueeze::testing::split(clipsqueeze::testing::drain(started->events));
        EXPECT_THAT(split.stdout_lines, ElementsAre("about to go"));
        ASSERT_EQ(split.exits.size(), 1u);
        // Code and signal exclude each other here. A kill through the handle is different: it is
        // reported as code 1 without a signal, as the racing test below expects.
        EXPECT_FALSE(split.exits[0].code.has_value());
        EXPECT_EQ(split.exits[0].signal, signal);
        EXPECT_EQ(describe_exit(split.exits[0]), "signal " + std::to_string(signal));
    }
}

TEST(PosixRunner, JobNamesTheSignalInItsError) {
    FakeFfmpeg fake("out progress=continue\\n\nraise 15\n");
    CompressProcess state;
    clipsqueeze::testing::MessageLog log;
    JobRequest request;
    request.input_path = platform::path_to_utf8_lossy(fake.dir() / "in.mp4");
    request.output_path = platform::path_to_utf8_lossy(fake.dir() / "out.mp4");
    request.resolution = "original";
    ASSERT_TRUE(run_job(fake.app(), state, log.sink(), request).has_value());
    const auto messages = log.messages();
    ASSERT_EQ(messages.size(), 2u);
    // The text of describe_exit stands where a number would be, which is why "code" is followed by
    // "signal 15".
    EXPECT_EQ(messages[1].error, "ffmpeg exited with code signal 15");
}

TEST(PosixRunner, ChildrenInheritOnlyTheirOwnThreePipes) {
    // This child is kept running so that its pipes are open in this process while the next ones
    // start. A descriptor that leaked into them would be listed as 3 or higher.
    FakeFfmpeg holder("touch started\nhang\n");
    auto held = spawn_streaming(holder.command());
    ASSERT_TRUE(held.has_value());
    clipsqueeze::testing::wait_until([&] { return holder.has_file("started"); });

    const auto listing = run_collected(shell("ls /proc/$$/fd"));
    ASSERT_TRUE(listing.has_value()) << listing.error();
    EXPECT_EQ(listing->stdout_bytes, "0\n1\n2\n");
    // And those three are pipes, not this program's own standard streams.
    const auto kinds = run_collected(shell("for fd in 0 1 2; do readlink /proc/$$/fd/$fd; done"));
    ASSERT_TRUE(kinds.has_value());
    std::istringstream lines(kinds->stdout_bytes);
    std::string line;
    int count = 0;
    while (std::getline(lines, line)) {
        EXPECT_THAT(line, ::testing::StartsWith("pipe:"));
        ++count;
    }
    // Without the count, empty output would pass, because the loop would check nothing.
    EXPECT_EQ(count, 3);

    // The script hangs until it is killed, so the kill has to come before the drain, which reads
    // to the child's end.
    ASSERT_TRUE(held->handle.kill().has_value());
    clipsqueeze::testing::drain(held->events);
}

TEST(PosixRunner, LeavesNoDescriptorsOpen) {
    const auto before = open_descriptors();
    FakeFfmpeg fake("out a\\n\nerr b\\n\nexit 2\n");
    for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(run_collected(fake.command()).has_value());
        auto started = spawn_streaming(fake.command());
        ASSERT_TRUE(started.has_value());
        clipsqueeze::testing::drain(started->events);
    }
    {
        // The block destroys the handle and the event stream before the descriptors are counted
        // again.
        FakeFfmpeg hanging("hang\n");
        auto started = spawn_streaming(hanging.command());
        ASSERT_TRUE(started.has_value());
        ASSERT_TRUE(started->handle.kill().has_value());
        clipsqueeze::testing::drain(started->events);
    }
    clipsqueeze::testing::TempDir empty;
    // The program does not exist, so the start fails. Whatever was opened for it must be closed on
    // that path too.
    EXPECT_FALSE(run_collected(EncoderCommand{empty.path() / "ffmpeg", {}}).has_value());
    EXPECT_EQ(open_descriptors(), before);
}

TEST(PosixRunner, LeavesNoZombies) {
    FakeFfmpeg quick("exit 0\n");
    FakeFfmpeg slow("sleep 200\nexit 0\n");
    FakeFfmpeg hanging("hang\n");
    ASSERT_TRUE(run_collected(quick.command()).has_value());
    {
        auto started = spawn_streaming(hanging.command());
        ASSERT_TRUE(started.has_value());
        ASSERT_TRUE(started->handle.kill().has_value());
        clipsqueeze::testing::drain(started->events);
    }
    {
        // Stream and handle dropped before the child has ended: it is reaped when it does.
        auto started = spawn_streaming(slow.command());
        ASSERT_TRUE(started.has_value());
    }
    // The dropped child is still running at this point, so the list is polled until it has ended
    // and been reaped.
    clipsqueeze::testing::wait_until([] { return own_children().empty(); });
    EXPECT_TRUE(own_children().empty());
}

TEST(PosixRunner, KillRacingTheEndOfTheChildIsAlwaysSafe) {
    FakeFfmpeg fake("exit 0\n");
    for (int i = 0; i < 100; ++i) {
        auto started = spawn_streaming(fake.command());
        ASSERT_TRUE(started.has_value());
        std::vector<ToolEvent> events;
        std::thread reader([&] { events = clipsqueeze::testing::drain(started->events); });
        // Odd rounds wait 200 * (i % 7) microseconds, from 0 to 1200, and even rounds do not wait.
        // Round 9 waits 400. This spreads the kill over the time before, during and after the
        // child's own end.
        if (i % 2 == 1)
            std::this_thread::sleep_for(std::chrono::microseconds(200 * (i % 7)));
        EXPECT_TRUE(started->handle.kill().has_value());
        // The reader thread fills events, so it must be joined before they are read here.
        reader.join();
        const auto split = clipsqueeze::testing::split(events);
        EXPECT_TRUE(split.failures.empty());
        ASSERT_EQ(split.exits.size(), 1u);
        // Either the child ended by itself (0) or the kill took it (1); never a signal.
        EXPECT_TRUE(split.exits[0].code == 0 || split.exits[0].code == 1);
        EXPECT_FALSE(split.exits[0].signal.has_value());
    }
    // There is no waiting here: once a child's exit event has been read, the child must already
    // have been reaped.
    EXPECT_TRUE(own_children().empty());
}

TEST(PosixRunner, ChildStartsWithDefaultSignalHandling) {
    // The program may ignore SIGPIPE or block signals on a task thread; ffmpeg must not
    // inherit either.
    std::expected<ToolOutput, std::string> piped = std::unexpected("not run");
    std::expected<StreamingChild, std::string> started = std::unexpected("not run");
    {
        // Ignored signals and the signal mask both survive exec, so a child gets them unless the
        // runner resets them. The results are declared outside the block so that they can be
        // checked after this object is gone.
        const clipsqueeze::testing::UnfriendlySignals signals;
        ASSERT_TRUE(signals.in_place());
        // The shell sends the signal to itself. If it were still ignored or blocked, the script
        // would go on and print "survived".
        piped = run_collected(shell("kill -PIPE $$; echo survived"));
        started = spawn_streaming(shell("kill -TERM $$; echo survived"));
    }

    ASSERT_TRUE(piped.has_value());
    EXPECT_EQ(piped->stdout_bytes, "");
    EXPECT_FALSE(piped->exit_code.has_value());
    ASSERT_TRUE(started.has_value());
    const auto split = clipsqueeze::testing::split(clipsqueeze::testing::drain(started->events));
    EXPECT_TRUE(split.stdout_lines.empty());
    EXPECT_EQ(split.exits.at(0).signal, SIGTERM);
}

// A background child runs below this program from its start, whether or not it ends with it.
TEST(PosixRunner, ABackgroundChildRunsBelowThisProgram) {
    // getpriority may rightly return -1, so only errno tells an error from a value, and it has to
    // be cleared first.
    errno = 0;
    const int own = ::getpriority(PRIO_PROCESS, 0);
    ASSERT_EQ(errno, 0);
    for (const bool bound : {false, true}) {
        for (const bool background : {false, true}) {
            SCOPED_TRACE(std::string(bound ? "bound" : "plain") +
                         (background ? " background" : ""));
            // exec keeps the process id, so the number printed first still names the running sleep
            // when its /proc entry is read.
            EncoderCommand command = shell("echo $$; exec sleep 30");
            command.ends_with_program = bound;
            command.background = background;
            auto started = spawn_streaming(command);
            ASSERT_TRUE(started.has_value()) << started.error();
            const auto first = started->events.next();
            ASSERT_TRUE(first.has_value());
            const auto* line = std::get_if<StdoutLine>(&*first);
            ASSERT_NE(line, nullptr);
            // The 19th field of /proc/PID/stat, after the name in parentheses.
            std::ifstream stat("/proc/" + line->bytes + "/stat");
            const std::string text{std::istreambuf_iterator<char>(stat), {}};
            std::istringstream fields(text.substr(text.rfind(')') + 2));
            std::string field;
            // The text begins at field 3, so counting from 3 to 19 reads 17 fields and leaves the
            // 19th, the niceness, in field.
            for (int i = 3; i <= 19; ++i)
                fields >> field;
            // Niceness ends at 19, so the expected sum is capped there for a program that already
            // runs low.
            EXPECT_EQ(std::stoi(field), background ? std::min(own + background_niceness, 19) : own);
            ASSERT_TRUE(started->handle.kill().has_value());
            (void)clipsqueeze::testing::drain(started->events);
        }
    }
}

TEST(PosixRunner, StressLoopLeavesNoProcessBehind) {
    const auto outcome = clipsqueeze::testing::run_stress_loop(30);
    EXPECT_EQ(outcome.bad_endings, 0u);
    // At least one round must really have been cancelled, or the loop would say nothing about
    // cancelling.
    EXPECT_GT(outcome.cancelled, 0u);
    EXPECT_TRUE(own_children().empty());
}

} // namespace
} // namespace clipsqueeze::engine
