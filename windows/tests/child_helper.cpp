// A tiny child program for the Windows runner tests: what it does is chosen by its first argument.
// Built with -municode so that wmain sees the arguments as the C run time split them, in UTF-16.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <io.h>
#include <string>
#include <windows.h>

namespace {

std::string to_utf8(const wchar_t* text) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size > 0 ? size - 1 : 0), '\0');
    if (size > 1)
        WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
    return out;
}

// Hex keeps every byte of an argument (line breaks, quotes, nothing at all) on one line.
std::string hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out = "hex:";
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        out.push_back(digits[byte >> 4]);
        out.push_back(digits[byte & 0xF]);
    }
    return out;
}

void write_raw(const char* bytes, std::size_t size) {
    _setmode(_fileno(stdout), _O_BINARY);
    std::fwrite(bytes, 1, size, stdout);
    std::fflush(stdout);
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    const std::wstring mode = argc > 1 ? argv[1] : L"";
    if (mode == L"echo") {
        for (int i = 2; i < argc; ++i)
            std::printf("%s\n", hex(to_utf8(argv[i])).c_str());
        return 0;
    }
    if (mode == L"argv0") {
        std::printf("%s\n", hex(to_utf8(argv[0])).c_str());
        return 0;
    }
    if (mode == L"exit" && argc > 2)
        return static_cast<int>(std::wcstol(argv[2], nullptr, 10));
    if (mode == L"hang") {
        std::printf("ready\n");
        std::fflush(stdout);
        Sleep(INFINITE);
        return 0;
    }
    if (mode == L"flood" && argc > 2) {
        const long count = std::wcstol(argv[2], nullptr, 10);
        for (long i = 0; i < count; ++i) {
            std::fprintf(stdout, "out %ld\n", i);
            std::fprintf(stderr, "err %ld\n", i);
        }
        return 0;
    }
    if (mode == L"tail") {
        std::fprintf(stderr, "first\n");
        std::fprintf(stderr, "last, with no line feed");
        return 5;
    }
    if (mode == L"raw") {
        static const char bytes[] = "one\r\ntwo\nthree\rfour\n\r\n\n";
        write_raw(bytes, sizeof bytes - 1);
        return 0;
    }
    if (mode == L"stdin") {
        const DWORD type = GetFileType(GetStdHandle(STD_INPUT_HANDLE));
        std::printf("%s\n", type == FILE_TYPE_PIPE ? "pipe" : "not a pipe");
        return 0;
    }
    if (mode == L"handle" && argc > 2) {
        // A handle inherited from the parent has the same value here as there.
        const auto value = static_cast<std::uintptr_t>(std::wcstoull(argv[2], nullptr, 10));
        DWORD flags = 0;
        const bool open = GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags) != 0;
        std::printf("%s\n", open ? "inherited" : "not inherited");
        return 0;
    }
    if (mode == L"console") {
        DWORD processes[8];
        const DWORD attached = GetConsoleProcessList(processes, 8);
        std::printf("%s, %lu attached\n",
                    GetConsoleWindow() != nullptr ? "console window" : "no console window",
                    static_cast<unsigned long>(attached));
        return 0;
    }
    if (mode == L"job") {
        // With no job named, whether this process is in any job at all.
        BOOL in_job = FALSE;
        const bool known = IsProcessInJob(GetCurrentProcess(), nullptr, &in_job) != 0;
        std::printf("%s\n", !known ? "unknown" : in_job ? "in a job" : "free");
        return 0;
    }
    std::fprintf(stderr, "unknown mode\n");
    return 100;
}
