#include "engine/process/spawn_bound_linux.hpp"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <pthread.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

extern char** environ;

namespace clipsqueeze::engine {

namespace {

// Closes every descriptor from `first` up to and including `last`.
void close_range_or_each(int first, int last, int fallback_limit) {
    if (first > last)
        return;
    if (::close_range(static_cast<unsigned>(first), static_cast<unsigned>(last), 0) == 0)
        return;
    for (int fd = first; fd <= std::min(last, fallback_limit); ++fd)
        ::close(fd);
}

// Between fork and exec only async-signal-safe calls: no allocation, no locks.
[[noreturn]] void run_child(const char* program, char* const argv[], const int streams[3],
                            int status_fd, pid_t parent, int fd_limit) {
    struct sigaction defaults {};
    defaults.sa_handler = SIG_DFL;
    for (int signal = 1; signal < NSIG; ++signal)
        ::sigaction(signal, &defaults, nullptr); // refused for SIGKILL, SIGSTOP: fine
    int error = 0;
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0)
        error = errno;
    // The parent may have ended before the signal was asked for.
    else if (::getppid() != parent)
        ::_exit(127);
    for (int target = 0; target < 3 && error == 0; ++target) {
        if (::dup2(streams[target], target) < 0)
            error = errno;
    }
    if (error == 0) {
        close_range_or_each(3, status_fd - 1, fd_limit);
        close_range_or_each(status_fd + 1, 0x7fffffff, fd_limit);
        sigset_t none;
        sigemptyset(&none);
        ::pthread_sigmask(SIG_SETMASK, &none, nullptr);
        ::execve(program, argv, environ);
        error = errno;
    }
    while (::write(status_fd, &error, sizeof error) < 0 && errno == EINTR) {
    }
    ::_exit(127);
}

} // namespace

std::expected<PipeEnds, int> make_pipe_above_std_streams() {
    int fds[2] = {-1, -1};
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return std::unexpected(errno);
    platform::UniqueFd ends[2] = {platform::UniqueFd(fds[0]), platform::UniqueFd(fds[1])};
    for (platform::UniqueFd& end : ends) {
        if (end.get() > 2)
            continue;
        platform::UniqueFd moved(::fcntl(end.get(), F_DUPFD_CLOEXEC, 3));
        if (!moved)
            return std::unexpected(errno);
        end = std::move(moved);
    }
    return PipeEnds{std::move(ends[0]), std::move(ends[1])};
}

std::expected<pid_t, int> spawn_bound_child(const char* program, char* const argv[], int stdin_fd,
                                            int stdout_fd, int stderr_fd) {
    auto status = make_pipe_above_std_streams();
    if (!status)
        return std::unexpected(status.error());
    const long open_max = ::sysconf(_SC_OPEN_MAX);
    const int fd_limit = open_max > 0 && open_max < 65536 ? static_cast<int>(open_max) : 65536;
    const int streams[3] = {stdin_fd, stdout_fd, stderr_fd};
    const pid_t parent = ::getpid();

    // No handler of this program may run in the child before its handlers are reset.
    sigset_t all;
    sigset_t previous;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &previous);
    // The child never returns from run_child (it execs or _exits), so no destructor of this
    // frame runs in it: the owned ends are closed by the parent alone.
    const pid_t pid = ::fork();
    if (pid == 0)
        run_child(program, argv, streams, status->write_end.get(), parent, fd_limit);
    const int fork_error = errno;
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    status->write_end.reset();
    if (pid < 0)
        return std::unexpected(fork_error);

    // The status pipe closes on a successful exec; otherwise the child sends why it failed.
    int child_error = 0;
    ssize_t got = 0;
    do {
        got = ::read(status->read_end.get(), &child_error, sizeof child_error);
    } while (got < 0 && errno == EINTR);
    status->read_end.reset();
    if (got <= 0)
        return pid;
    int ignored = 0;
    while (::waitpid(pid, &ignored, 0) < 0 && errno == EINTR) {
    }
    return std::unexpected(got == sizeof child_error ? child_error : EIO);
}

} // namespace clipsqueeze::engine
