// Windows entry point for the engine's fake ffmpeg (its main is compiled as fake_main). The C
// run time hands a narrow main its arguments in the ANSI code page and turns "\n" written to a
// text-mode stream into "\r\n"; the fake must see UTF-8 arguments and write exactly its script's
// bytes, as it does on POSIX. (The real ffmpeg.exe reads wide arguments and writes its progress
// in binary mode too.)
#include <fcntl.h>
#include <io.h>
#include <string>
#include <vector>
#include <windows.h>

int fake_main(int argc, char** argv);

int wmain(int argc, wchar_t** wide_argv) {
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    std::vector<std::string> args;
    for (int i = 0; i < argc; ++i) {
        const int size =
            WideCharToMultiByte(CP_UTF8, 0, wide_argv[i], -1, nullptr, 0, nullptr, nullptr);
        std::string arg(static_cast<std::size_t>(size > 0 ? size - 1 : 0), '\0');
        if (size > 1)
            WideCharToMultiByte(CP_UTF8, 0, wide_argv[i], -1, arg.data(), size, nullptr, nullptr);
        args.push_back(std::move(arg));
    }
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    return fake_main(argc, argv.data());
}
