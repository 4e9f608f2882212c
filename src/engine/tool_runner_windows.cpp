// Windows back end of the tool runner: CreateProcessW without a console window, three pipes, one
// reader thread per output pipe feeding an ordered queue, TerminateProcess to kill.
#include "engine/child_process.hpp"
#include "engine/command_line_quoting.hpp"
#include "engine/windows_text.hpp"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>
#include <windows.h>

namespace clipsqueeze::engine {

namespace {

class UniqueHandle {
public:
    UniqueHandle() = default;
    explicit UniqueHandle(HANDLE handle) : m_handle(handle) {}
    UniqueHandle(UniqueHandle&& other) noexcept
        : m_handle(std::exchange(other.m_handle, nullptr)) {}
    UniqueHandle& operator=(UniqueHandle&& other) noexcept {
        if (this != &other) {
            reset();
            m_handle = std::exchange(other.m_handle, nullptr);
        }
        return *this;
    }
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;
    ~UniqueHandle() { reset(); }

    HANDLE get() const { return m_handle; }
    HANDLE* out() {
        reset();
        return &m_handle;
    }
    void reset() {
        if (m_handle != nullptr && m_handle != INVALID_HANDLE_VALUE)
            CloseHandle(m_handle);
        m_handle = nullptr;
    }

private:
    HANDLE m_handle = nullptr;
};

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
std::expected<PipePair, std::string> make_pipe(bool child_reads) {
    SECURITY_ATTRIBUTES attributes{};
    attributes.nLength = sizeof attributes;
    attributes.bInheritHandle = FALSE;
    UniqueHandle read_end;
    UniqueHandle write_end;
    if (!CreatePipe(read_end.out(), write_end.out(), &attributes, 0))
        return std::unexpected(system_error_text(GetLastError()));
    PipePair pair;
    if (child_reads) {
        pair.child_end = std::move(read_end);
        pair.parent_end = std::move(write_end);
    } else {
        pair.child_end = std::move(write_end);
        pair.parent_end = std::move(read_end);
    }
    if (!SetHandleInformation(pair.child_end.get(), HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT))
        return std::unexpected(system_error_text(GetLastError()));
    return pair;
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

// Cuts the pipe's bytes into lines as the POSIX back end does: at line feeds, at carriage returns
// (ffmpeg redraws its status line with them), and at CR LF taken as one terminator, also when a
// write splits it.
template <typename Line> void read_pipe(std::shared_ptr<EventQueue> queue, UniqueHandle pipe) {
    std::string pending;
    std::deque<std::string> lines;
    std::string failure;
    bool after_cr = false;
    char buffer[16384];
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(pipe.get(), buffer, sizeof buffer, &got, nullptr)) {
            const DWORD error = GetLastError();
            if (error != ERROR_BROKEN_PIPE)
                failure = "reading the tool's output failed: " + system_error_text(error);
            break;
        }
        for (DWORD i = 0; i < got; ++i) {
            const char c = buffer[i];
            const bool lf_after_cr = after_cr && c == '\n';
            after_cr = c == '\r';
            if (lf_after_cr)
                continue;
            if (c == '\n' || c == '\r') {
                lines.push_back(std::move(pending));
                pending.clear();
            } else {
                pending.push_back(c);
            }
        }
        push_lines<Line>(*queue, lines);
    }
    pipe.reset();
    if (!pending.empty()) {
        lines.push_back(std::move(pending));
        push_lines<Line>(*queue, lines);
    }
    {
        const std::lock_guard lock(queue->mutex);
        if (!failure.empty())
            queue->events.emplace_back(Failure{std::move(failure)});
        --queue->open_pipes;
    }
    queue->changed.notify_all();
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
            return std::unexpected(system_error_text(GetLastError()));
        }
        if (!UpdateProcThreadAttribute(m_list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles,
                                       count * sizeof(HANDLE), nullptr, nullptr))
            return std::unexpected(system_error_text(GetLastError()));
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
    ChildProcess(UniqueHandle process, UniqueHandle stdin_write, std::shared_ptr<EventQueue> queue)
        : m_process(std::move(process)), m_stdin_write(std::move(stdin_write)),
          m_queue(std::move(queue)) {}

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
            return Failure{"waiting for the tool failed: " + system_error_text(GetLastError())};
        DWORD code = 0;
        if (!GetExitCodeProcess(m_process.get(), &code))
            return Failure{"waiting for the tool failed: " + system_error_text(GetLastError())};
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
        return std::unexpected(system_error_text(error));
    }

private:
    UniqueHandle m_process;
    // Kept open for the child's whole life: ffmpeg reads nothing, but a closed stdin would make
    // it see end of input.
    UniqueHandle m_stdin_write;
    std::shared_ptr<EventQueue> m_queue;
    bool m_finished = false; // touched only by the stream's one reader
};

std::expected<std::shared_ptr<ChildProcess>, std::string>
start_child(const EncoderCommand& command) {
    auto input = make_pipe(true);
    if (!input)
        return std::unexpected(input.error());
    auto output = make_pipe(false);
    if (!output)
        return std::unexpected(output.error());
    auto errors = make_pipe(false);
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
        widen_utf8(windows_command_line(narrow_to_utf8(program), command.args));

    PROCESS_INFORMATION info{};
    // lpApplicationName set: the path is used as it is, never searched for on PATH.
    if (!CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, TRUE,
                        CREATE_NO_WINDOW | EXTENDED_STARTUPINFO_PRESENT, nullptr, nullptr,
                        &startup.StartupInfo, &info))
        return std::unexpected(system_error_text(GetLastError()));
    UniqueHandle process(info.hProcess);
    CloseHandle(info.hThread);
    // Our copies of the child's ends must go, or the output pipes never report their end.
    input->child_end.reset();
    output->child_end.reset();
    errors->child_end.reset();

    auto queue = std::make_shared<EventQueue>();
    auto child =
        std::make_shared<ChildProcess>(std::move(process), std::move(input->parent_end), queue);
    // The readers own their pipe ends and the queue, so a stream dropped early does not stall
    // the child: they keep draining until it ends.
    try {
        std::thread(read_pipe<StdoutLine>, queue, std::move(output->parent_end)).detach();
    } catch (const std::system_error& error) {
        (void)child->kill();
        return std::unexpected(std::string("could not start a reader thread: ") + error.what());
    }
    try {
        std::thread(read_pipe<StderrLine>, queue, std::move(errors->parent_end)).detach();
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
