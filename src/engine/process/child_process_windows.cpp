// Windows back end of the tool runner: CreateProcessW without a console window, three pipes, one
// reader thread per output pipe feeding an ordered queue, TerminateProcess to kill.
//
// The output pipes are named pipes read with overlapped I/O so that a reader can also watch the
// child itself: once the child has ended and its pipe holds nothing more, the reader stops even
// if some other process still holds the write end. (Under Wine, a child killed while it starts
// leaves its headless conhost.exe running with the child's standard handles; a grandchild could
// do the same on Windows.) Everything the child wrote is in the pipe before it ends, so no line of
// its own is lost.
#include "engine/process/child_process.hpp"
#include "engine/process/command_line_quoting.hpp"
#include "engine/process/output_lines.hpp"
#include "platform/unique_handle.hpp"
#include "platform/windows_text.hpp"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>
#include <windows.h>

namespace clipsqueeze::engine {

using platform::UniqueHandle;

using platform::UniqueHandle;

namespace {

// What the reader threads and the stream's reader share. Semaphores and atomic waits hang at
// random in this tool chain's run time under Wine, so everything goes through one mutex.
struct EventQueue {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<ToolEvent> events;
    int open_pipes = 2;
};

struct PipePair {
    UniqueHandle parent_end;
    UniqueHandle child_end;
};

// Only the child's end may be inherited, and only by the child it is listed for.
std::expected<PipePair, std::string> make_input_pipe() {
    UniqueHandle read_end;
    UniqueHandle write_end;
    if (!CreatePipe(read_end.out(), write_end.out(), nullptr, 0))
        return std::unexpected(platform::system_error_text(GetLastError()));
    if (!SetHandleInformation(read_end.get(), HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT))
        return std::unexpected(platform::system_error_text(GetLastError()));
    return PipePair{std::move(write_end), std::move(read_end)};
}

// Our end overlapped (anonymous pipes cannot be), the child's end plain and inheritable.
std::expected<PipePair, std::string> make_output_pipe() {
    static std::atomic<unsigned long> counter{0};
    const std::wstring name = L"\\\\.\\pipe\\clipsqueeze-" +
                              std::to_wstring(GetCurrentProcessId()) + L"-" +
                              std::to_wstring(++counter);
    UniqueHandle read_end(CreateNamedPipeW(
        name.c_str(), PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
        PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 0, 65536,
        0, nullptr));
    if (read_end.get() == nullptr)
        return std::unexpected(platform::system_error_text(GetLastError()));
    SECURITY_ATTRIBUTES inheritable{};
    inheritable.nLength = sizeof inheritable;
    inheritable.bInheritHandle = TRUE;
    UniqueHandle write_end(CreateFileW(name.c_str(), GENERIC_WRITE, 0, &inheritable, OPEN_EXISTING,
                                       FILE_ATTRIBUTE_NORMAL, nullptr));
    if (write_end.get() == nullptr)
        return std::unexpected(platform::system_error_text(GetLastError()));
    return PipePair{std::move(read_end), std::move(write_end)};
}

template <typename Line> void push_lines(EventQueue& queue, std::deque<std::string>& lines) {
    if (lines.empty())
        return;
    {
        const std::lock_guard lock(queue.mutex);
        for (std::string& line : lines)
            queue.events.emplace_back(Line{std::move(line)});
    }
    lines.clear();
    queue.changed.notify_all();
}

// Reads one output pipe to its end, or until the child has ended and the pipe is empty. Returns
// the failure text, empty when the pipe simply ended.
template <typename Line>
std::string read_until_end(EventQueue& queue, HANDLE pipe, HANDLE child, HANDLE event) {
    OutputLines cutter;
    std::deque<std::string> lines;
    char buffer[16384];
    bool child_ended = false;
    std::string failure;
    for (;;) {
        OVERLAPPED overlapped{};
        overlapped.hEvent = event;
        if (!ReadFile(pipe, buffer, sizeof buffer, nullptr, &overlapped)) {
            const DWORD error = GetLastError();
            if (error == ERROR_BROKEN_PIPE)
                break;
            if (error != ERROR_IO_PENDING) {
                failure = std::string(output_read_failed) + platform::system_error_text(error);
                break;
            }
            if (!child_ended) {
                const HANDLE waits[] = {event, child};
                child_ended =
                    WaitForMultipleObjects(2, waits, FALSE, INFINITE) == WAIT_OBJECT_0 + 1;
            }
            // The child is gone and this read still found nothing: whoever holds the write end
            // now is not the child. Data the pipe still holds would have completed the read.
            DWORD available = 0;
            if (child_ended && WaitForSingleObject(event, 0) != WAIT_OBJECT_0 &&
                !(PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr) && available > 0))
                CancelIoEx(pipe, &overlapped);
        }
        DWORD got = 0;
        if (!GetOverlappedResult(pipe, &overlapped, &got, TRUE)) {
            const DWORD error = GetLastError();
            if (error != ERROR_BROKEN_PIPE && error != ERROR_OPERATION_ABORTED)
                failure = std::string(output_read_failed) + platform::system_error_text(error);
            break;
        }
        cutter.take(std::string_view(buffer, got),
                    [&](std::string line) { lines.push_back(std::move(line)); });
        push_lines<Line>(queue, lines);
    }
    // A last line without its terminator still counts, also before a failure.
    cutter.finish([&](std::string line) { lines.push_back(std::move(line)); });
    push_lines<Line>(queue, lines);
    return failure;
}

template <typename Line>
void read_pipe(std::shared_ptr<EventQueue> queue, UniqueHandle pipe, UniqueHandle child) {
    std::string failure;
    UniqueHandle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (event.get() == nullptr)
        failure = std::string(output_read_failed) + platform::system_error_text(GetLastError());
    else
        failure = read_until_end<Line>(*queue, pipe.get(), child.get(), event.get());
    pipe.reset();
    {
        const std::lock_guard lock(queue->mutex);
        if (!failure.empty())
            queue->events.emplace_back(Failure{std::move(failure)});
        --queue->open_pipes;
    }
    queue->changed.notify_all();
}

// A handle of the child for a reader to wait on; the readers may outlive the ChildProcess.
std::expected<UniqueHandle, std::string> watch_handle(HANDLE process) {
    UniqueHandle copy;
    if (!DuplicateHandle(GetCurrentProcess(), process, GetCurrentProcess(), copy.out(), SYNCHRONIZE,
                         FALSE, 0))
        return std::unexpected(platform::system_error_text(GetLastError()));
    return copy;
}

// A job holding only `process`, which ends it when the job's last handle closes: ours, when this
// program ends in any way. The handle is not inherited, so no other child keeps it open.
std::expected<UniqueHandle, std::string> job_killed_on_close(HANDLE process) {
    UniqueHandle job(CreateJobObjectW(nullptr, nullptr));
    if (job.get() == nullptr)
        return std::unexpected(platform::system_error_text(GetLastError()));
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits,
                                 sizeof limits) ||
        !AssignProcessToJobObject(job.get(), process))
        return std::unexpected(platform::system_error_text(GetLastError()));
    return job;
}

class AttributeList {
public:
    std::expected<void, std::string> init(HANDLE* handles, std::size_t count) {
        SIZE_T size = 0;
        InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        m_storage.resize(size);
        m_list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(m_storage.data());
        if (!InitializeProcThreadAttributeList(m_list, 1, 0, &size)) {
            m_list = nullptr;
            return std::unexpected(platform::system_error_text(GetLastError()));
        }
        if (!UpdateProcThreadAttribute(m_list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles,
                                       count * sizeof(HANDLE), nullptr, nullptr))
            return std::unexpected(platform::system_error_text(GetLastError()));
        return {};
    }
    AttributeList() = default;
    AttributeList(const AttributeList&) = delete;
    AttributeList& operator=(const AttributeList&) = delete;
    ~AttributeList() {
        if (m_list != nullptr)
            DeleteProcThreadAttributeList(m_list);
    }
    LPPROC_THREAD_ATTRIBUTE_LIST get() const { return m_list; }

private:
    std::string m_storage;
    LPPROC_THREAD_ATTRIBUTE_LIST m_list = nullptr;
};

} // namespace

class ChildProcess {
public:
    ChildProcess(UniqueHandle process, UniqueHandle stdin_write, std::shared_ptr<EventQueue> queue,
                 UniqueHandle job)
        : m_process(std::move(process)), m_stdin_write(std::move(stdin_write)),
          m_queue(std::move(queue)), m_job(std::move(job)) {}

    std::optional<ToolEvent> next() {
        if (m_finished)
            return std::nullopt;
        {
            std::unique_lock lock(m_queue->mutex);
            m_queue->changed.wait(
                lock, [&] { return !m_queue->events.empty() || m_queue->open_pipes == 0; });
            if (!m_queue->events.empty()) {
                ToolEvent event = std::move(m_queue->events.front());
                m_queue->events.pop_front();
                return event;
            }
        }
        // Both pipes have ended, so every line is out; now the end of the process itself.
        m_finished = true;
        if (WaitForSingleObject(m_process.get(), INFINITE) != WAIT_OBJECT_0)
            return Failure{std::string(wait_failed) + platform::system_error_text(GetLastError())};
        DWORD code = 0;
        if (!GetExitCodeProcess(m_process.get(), &code))
            return Failure{std::string(wait_failed) + platform::system_error_text(GetLastError())};
        // NTSTATUS codes such as 0xC0000005 come out negative, as the C run time reports them.
        return Exited{static_cast<int>(code), std::nullopt};
    }

    std::expected<void, std::string> kill() {
        if (TerminateProcess(m_process.get(), 1))
            return {};
        const DWORD error = GetLastError();
        // Terminating a process that has already ended is refused; it counts as killed.
        if (WaitForSingleObject(m_process.get(), 0) == WAIT_OBJECT_0)
            return {};
        return std::unexpected(platform::system_error_text(error));
    }

private:
    UniqueHandle m_process;
    // Kept open for the child's whole life: ffmpeg reads nothing, but a closed stdin would make
    // it see end of input.
    UniqueHandle m_stdin_write;
    std::shared_ptr<EventQueue> m_queue;
    // For a child that ends with this program: closing the job, also when the program dies,
    // kills the child.
    UniqueHandle m_job;
    bool m_finished = false; // touched only by the stream's one reader
};

std::expected<std::shared_ptr<ChildProcess>, std::string>
start_child(const EncoderCommand& command) {
    auto input = make_input_pipe();
    if (!input)
        return std::unexpected(input.error());
    auto output = make_output_pipe();
    if (!output)
        return std::unexpected(output.error());
    auto errors = make_output_pipe();
    if (!errors)
        return std::unexpected(errors.error());

    HANDLE inherited[] = {input->child_end.get(), output->child_end.get(), errors->child_end.get()};
    AttributeList attributes;
    if (auto ready = attributes.init(inherited, std::size(inherited)); !ready)
        return std::unexpected(ready.error());

    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = input->child_end.get();
    startup.StartupInfo.hStdOutput = output->child_end.get();
    startup.StartupInfo.hStdError = errors->child_end.get();
    startup.lpAttributeList = attributes.get();

    const std::wstring& program = command.program.native();
    // The program's own path stays UTF-16 end to end (lpApplicationName); only argv[0] in the
    // command line goes through UTF-8, and nothing reads that.
    std::wstring command_line =
        platform::widen_utf8(windows_command_line(platform::narrow_to_utf8(program), command.args));

    PROCESS_INFORMATION info{};
    // lpApplicationName set: the path is used as it is, never searched for on PATH. A child that
    // ends with this program starts suspended, so it runs no code before it is in its job.
    const DWORD suspended = command.ends_with_program ? CREATE_SUSPENDED : 0;
    const DWORD priority = command.background ? BELOW_NORMAL_PRIORITY_CLASS : 0;
    // A start refused with "internal error" made no process and succeeds when asked again: Wine
    // gives it now and then while many processes start at once. Any other refusal is the answer.
    constexpr int most_starts = 3;
    for (int start = 1;; ++start) {
        if (CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, TRUE,
                           CREATE_NO_WINDOW | EXTENDED_STARTUPINFO_PRESENT | suspended | priority,
                           nullptr, nullptr, &startup.StartupInfo, &info))
            break;
        const DWORD error = GetLastError();
        if (error != ERROR_INTERNAL_ERROR || start == most_starts)
            return std::unexpected(platform::system_error_text(error));
    }
    UniqueHandle process(info.hProcess);
    UniqueHandle thread(info.hThread);
    UniqueHandle job;
    if (command.ends_with_program) {
        auto joined = job_killed_on_close(process.get());
        if (!joined || ResumeThread(thread.get()) == static_cast<DWORD>(-1)) {
            const std::string why =
                joined ? platform::system_error_text(GetLastError()) : std::move(joined.error());
            TerminateProcess(process.get(), 1);
            return std::unexpected(why);
        }
        job = std::move(*joined);
    }
    thread.reset();
    // Our copies of the child's ends must go, or the output pipes never report their end.
    input->child_end.reset();
    output->child_end.reset();
    errors->child_end.reset();

    auto out_watch = watch_handle(process.get());
    auto err_watch = watch_handle(process.get());
    if (!out_watch || !err_watch) {
        TerminateProcess(process.get(), 1);
        return std::unexpected(!out_watch ? out_watch.error() : err_watch.error());
    }

    auto queue = std::make_shared<EventQueue>();
    auto child = std::make_shared<ChildProcess>(std::move(process), std::move(input->parent_end),
                                                queue, std::move(job));
    // The readers own their pipe ends and the queue, so a stream dropped early does not stall
    // the child: they keep draining until it ends.
    try {
        std::thread(read_pipe<StdoutLine>, queue, std::move(output->parent_end),
                    std::move(*out_watch))
            .detach();
        std::thread(read_pipe<StderrLine>, queue, std::move(errors->parent_end),
                    std::move(*err_watch))
            .detach();
    } catch (const std::system_error& error) {
        (void)child->kill();
        return std::unexpected(std::string("could not start a reader thread: ") + error.what());
    }
    return child;
}

std::optional<ToolEvent> next_event(ChildProcess& child) {
    return child.next();
}

std::expected<void, std::string> kill_child(ChildProcess& child) {
    return child.kill();
}

} // namespace clipsqueeze::engine
