#include "engine/process/child_process.hpp"
#include "engine/process/output_lines.hpp"
#include "engine/process/spawn_bound_linux.hpp"
#include "platform/errno_text.hpp"
#include "platform/unique_fd.hpp"

#include <cerrno>
#include <csignal>
#include <deque>
#include <mutex>
#include <poll.h>
#include <spawn.h>
#include <string_view>
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <utility>

extern char** environ;

namespace clipsqueeze::engine {

namespace {

struct OutputPipe {
    platform::UniqueFd fd;
    bool is_stdout = false;
    OutputLines lines;
};

} // namespace

class ChildProcess {
public:
    ChildProcess() = default;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess();

    pid_t pid = -1;
    platform::UniqueFd stdin_fd; // held open, never written: ffmpeg reads no input from it
    OutputPipe out;
    OutputPipe err;

    // The reader's side: events cut from the pipes but not yet handed out.
    std::deque<ToolEvent> pending;
    bool ended = false;

    // Shared with kill_child. Reaping happens under the lock, so a kill never signals a pid
    // that may already belong to another process.
    std::mutex mutex;
    bool reaped = false;
    bool killed = false;

    void emit(const OutputPipe& pipe, std::string line) {
        if (pipe.is_stdout)
            pending.emplace_back(StdoutLine{std::move(line)});
        else
            pending.emplace_back(StderrLine{std::move(line)});
    }

    void take_bytes(OutputPipe& pipe, std::string_view bytes) {
        pipe.lines.take(bytes, [&](std::string line) { emit(pipe, std::move(line)); });
    }

    void end_pipe(OutputPipe& pipe) {
        pipe.lines.finish([&](std::string line) { emit(pipe, std::move(line)); });
        pipe.fd.reset();
    }

    void read_failed(int error) {
        pending.emplace_back(
            Failure{std::string(output_read_failed) + platform::errno_text(error)});
        end_pipe(out);
        end_pipe(err);
    }

    // Waits until at least one pipe has something (data or its end) and reads it.
    void pump() {
        pollfd fds[2];
        OutputPipe* pipes[2];
        nfds_t count = 0;
        for (OutputPipe* pipe : {&out, &err}) {
            if (pipe->fd) {
                fds[count] = pollfd{pipe->fd.get(), POLLIN, 0};
                pipes[count] = pipe;
                ++count;
            }
        }
        if (::poll(fds, count, -1) < 0) {
            const int error = errno;
            if (error != EINTR)
                read_failed(error);
            return;
        }
        char buffer[65536];
        for (nfds_t i = 0; i < count; ++i) {
            if (fds[i].revents == 0)
                continue;
            const ssize_t got = ::read(pipes[i]->fd.get(), buffer, sizeof buffer);
            if (got > 0) {
                take_bytes(*pipes[i], std::string_view(buffer, static_cast<std::size_t>(got)));
            } else if (got == 0) {
                end_pipe(*pipes[i]);
            } else if (const int error = errno; error != EINTR && error != EAGAIN) {
                read_failed(error);
                return;
            }
        }
    }

    // Both pipes have ended: wait for the child itself. WNOWAIT leaves it unreaped, so that
    // the reaping below and kill_child can be ordered by the lock.
    void finish() {
        ended = true;
        siginfo_t info{};
        int result = 0;
        do {
            result = ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT);
        } while (result < 0 && errno == EINTR);
        const int wait_error = result < 0 ? errno : 0;

        std::unique_lock lock(mutex);
        if (wait_error != 0) {
            reaped = true; // someone else took it: its pid is no longer ours to signal
            lock.unlock();
            pending.emplace_back(
                Failure{std::string(wait_failed) + platform::errno_text(wait_error)});
            return;
        }
        int status = 0;
        pid_t waited = 0;
        do {
            waited = ::waitpid(pid, &status, 0);
        } while (waited < 0 && errno == EINTR);
        const int reap_error = waited < 0 ? errno : 0;
        reaped = true;
        const bool killed_here = killed;
        lock.unlock();

        if (reap_error != 0) {
            pending.emplace_back(
                Failure{std::string(wait_failed) + platform::errno_text(reap_error)});
            return;
        }
        Exited exited;
        if (WIFEXITED(status)) {
            exited.code = WEXITSTATUS(status);
        } else if (WIFSIGNALED(status)) {
            // A kill of our own reads as exit code 1, as TerminateProcess(h, 1) does on Windows.
            if (killed_here && WTERMSIG(status) == SIGKILL)
                exited.code = 1;
            else
                exited.signal = WTERMSIG(status);
        }
        pending.emplace_back(std::move(exited));
    }
};

ChildProcess::~ChildProcess() {
    // Closed before the wait below: a child still writing to its pipes then ends.
    stdin_fd.reset();
    out.fd.reset();
    err.fd.reset();
    if (reaped || pid <= 0)
        return;
    // The stream was dropped before the child ended; reap it once it does so that it never
    // stays behind as a zombie.
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) != 0)
        return;
    try {
        std::thread([child = pid] {
            int ignored = 0;
            while (::waitpid(child, &ignored, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    } catch (const std::system_error&) {
        // Without a thread the child stays a zombie until the program ends; nothing else leaks.
    }
}

namespace {

std::expected<PipeEnds, std::string> make_pipe() {
    auto made = make_pipe_above_std_streams();
    if (!made)
        return std::unexpected("Cannot create a pipe: " + platform::errno_text(made.error()));
    return std::move(*made);
}

// posix_spawn's two setup objects, each destroyed only when its init succeeded.
class SpawnSetup {
public:
    SpawnSetup() = default;
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;
    ~SpawnSetup() {
        if (m_has_actions)
            posix_spawn_file_actions_destroy(&actions);
        if (m_has_attributes)
            posix_spawnattr_destroy(&attributes);
    }

    // 0, or the errno value of the init that failed.
    int init() {
        if (const int error = posix_spawn_file_actions_init(&actions); error != 0)
            return error;
        m_has_actions = true;
        if (const int error = posix_spawnattr_init(&attributes); error != 0)
            return error;
        m_has_attributes = true;
        return 0;
    }

    posix_spawn_file_actions_t actions{};
    posix_spawnattr_t attributes{};

private:
    bool m_has_actions = false;
    bool m_has_attributes = false;
};

// The child's streams are the three given descriptors and nothing else stays open. Returns 0 or
// the errno value; every setup call can fail (no memory, a descriptor out of range), and a
// child started from a setup that is half made could inherit what it must not.
int spawn_plain_child(pid_t& pid, const char* program, char* const argv[], int stdin_fd,
                      int stdout_fd, int stderr_fd) {
    SpawnSetup setup;
    // The child starts with no blocked signals and default handlers, whatever this thread or
    // the GUI toolkit changed for the program itself.
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    int error = setup.init();
    if (error == 0)
        error = posix_spawn_file_actions_adddup2(&setup.actions, stdin_fd, STDIN_FILENO);
    if (error == 0)
        error = posix_spawn_file_actions_adddup2(&setup.actions, stdout_fd, STDOUT_FILENO);
    if (error == 0)
        error = posix_spawn_file_actions_adddup2(&setup.actions, stderr_fd, STDERR_FILENO);
    // Descriptors that other code opened without close-on-exec stay with us as well.
    if (error == 0)
        error = posix_spawn_file_actions_addclosefrom_np(&setup.actions, 3);
    if (error == 0)
        error = posix_spawnattr_setsigmask(&setup.attributes, &none);
    if (error == 0)
        error = posix_spawnattr_setsigdefault(&setup.attributes, &all);
    if (error == 0)
        error = posix_spawnattr_setflags(&setup.attributes,
                                         POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    if (error != 0)
        return error;
    return ::posix_spawn(&pid, program, &setup.actions, &setup.attributes, argv, environ);
}

} // namespace

std::expected<std::shared_ptr<ChildProcess>, std::string>
start_child(const EncoderCommand& command) {
    // Every end is owned here until the child has its copies; a failure on the way closes all.
    PipeEnds pipes[3];
    for (PipeEnds& pipe : pipes) {
        auto made = make_pipe();
        if (!made)
            return std::unexpected(made.error());
        pipe = std::move(*made);
    }
    auto& [in, out, err] = pipes;

    const std::string program = command.program.native();
    std::vector<char*> argv;
    argv.reserve(command.args.size() + 2);
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& arg : command.args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    pid_t pid = -1;
    int spawn_error = 0;
    if (command.ends_with_program) {
        const auto bound = spawn_bound_child(program.c_str(), argv.data(), in.read_end.get(),
                                             out.write_end.get(), err.write_end.get());
        pid = bound.value_or(-1);
        spawn_error = bound ? 0 : bound.error();
    } else {
        spawn_error = spawn_plain_child(pid, program.c_str(), argv.data(), in.read_end.get(),
                                        out.write_end.get(), err.write_end.get());
    }
    if (spawn_error != 0)
        return std::unexpected(platform::errno_text(spawn_error));
    // The child's ends: only its copies may stay open, or our reads would never see the end.
    in.read_end.reset();
    out.write_end.reset();
    err.write_end.reset();
    // From here, before the program has loaded its libraries, which is most of a probe's work.
    // A priority that cannot be lowered leaves the child as it is.
    if (command.background) {
        errno = 0;
        const int own = ::getpriority(PRIO_PROCESS, 0);
        if (errno == 0)
            (void)::setpriority(PRIO_PROCESS, static_cast<id_t>(pid), own + background_niceness);
    }

    auto child = std::make_shared<ChildProcess>();
    child->pid = pid;
    child->stdin_fd = std::move(in.write_end);
    child->out.fd = std::move(out.read_end);
    child->out.is_stdout = true;
    child->err.fd = std::move(err.read_end);
    return child;
}

std::optional<ToolEvent> next_event(ChildProcess& child) {
    while (child.pending.empty()) {
        if (child.ended)
            return std::nullopt;
        if (child.out.fd || child.err.fd)
            child.pump();
        else
            child.finish();
    }
    ToolEvent event = std::move(child.pending.front());
    child.pending.pop_front();
    return event;
}

std::expected<void, std::string> kill_child(ChildProcess& child) {
    std::lock_guard lock(child.mutex);
    if (child.reaped)
        return {};
    // Unreaped, the pid is still this child's (at worst a zombie, which takes the signal).
    if (::kill(child.pid, SIGKILL) != 0) {
        const int error = errno;
        if (error == ESRCH)
            return {};
        return std::unexpected(platform::errno_text(error));
    }
    child.killed = true;
    return {};
}

} // namespace clipsqueeze::engine
