// Starting a child that dies with this program (Linux): posix_spawn cannot ask for that, so the
// child is forked and sets its parent-death signal itself before it runs the program.
#pragma once

#include "platform/unique_fd.hpp"

#include <expected>
#include <sys/types.h>

namespace clipsqueeze::engine {

struct PipeEnds {
    platform::UniqueFd read_end;
    platform::UniqueFd write_end;
};

// A pipe whose ends close on exec and sit above the standard streams (moved up when this
// program's own were closed), so a child's dup2 onto 0, 1 or 2 can never land on one of them.
// The error is an errno value; on failure no end is left open.
std::expected<PipeEnds, int> make_pipe_above_std_streams();

// Runs `program` with `argv` (ending in a null pointer) and the environment, with the three
// descriptors as its standard streams and no other, default signal handlers and no blocked
// signal, as the runner's posix_spawn does. The child gets SIGKILL once the calling thread ends,
// which the caller makes the same as this program ending by waiting for the child first. The
// error is an errno value, also when the program could not be run.
std::expected<pid_t, int> spawn_bound_child(const char* program, char* const argv[], int stdin_fd,
                                            int stdout_fd, int stderr_fd);

} // namespace clipsqueeze::engine
