// A stand-in for ffmpeg that plays a script, so that the runner and the job can be tested
// without the real tool. Plain standard C++ so that it builds for every platform.
//
// It reads "fake_script.txt" from its own folder (the folder of argv[0]) and writes its
// arguments, each followed by a NUL byte, to "fake_args.txt" there; it also appends them, joined
// by spaces, as one line of "fake_runs.txt". Script lines:
//   out TEXT / err TEXT       write TEXT to stdout / stderr (escapes \n \r \t \\ \xHH)
//   outn N TEXT / errn N TEXT write TEXT N times, "{}" replaced by the count from 0
//   errs-per ARG TEXT         write TEXT to stderr once for each argument that is ARG, "{}"
//                             replaced by the count from 0 (one line per output, as encoders
//                             report)
//   sleep MS                  pause
//   wait-file NAME            wait until NAME exists in the folder
//   touch NAME                create NAME in the folder
//   write-text TEXT           write TEXT over the file named by the last argument, as ffmpeg
//                             (with -y) truncates and writes its output
//   close-out                 close stdout and stderr
//   raise SIGNAL              raise the signal (std::raise)
//   hang                      never end
//   only-with ARG             end here with 0 unless ARG is one of the arguments
//   exit-if-part CODE TEXT    end here with CODE when an argument holds TEXT
//   write-output N [PLUS]     write N bytes per kb/s of "-b:v", plus PLUS, to the last argument
//                             (nothing without "-b:v" or when the last argument is "-")
//   exit CODE                 end with CODE (the default at the end of the script is 0)
// A job's own look at its source ("-hide_banner -i URL") plays only the lines before the first
// only-with; a script without one has nothing to tell it and answers as for a file ffmpeg cannot
// read (no report, exit 1), so that a job's script is never played by its look.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::string unescape(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            out.push_back(text[i]);
            continue;
        }
        const char code = text[++i];
        if (code == 'n') {
            out.push_back('\n');
        } else if (code == 'r') {
            out.push_back('\r');
        } else if (code == 't') {
            out.push_back('\t');
        } else if (code == 'x' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 &&
                   hex_value(text[i + 2]) >= 0) {
            out.push_back(static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2])));
            i += 2;
        } else {
            out.push_back(code);
        }
    }
    return out;
}

void write_all(std::FILE* stream, const std::string& bytes) {
    std::fwrite(bytes.data(), 1, bytes.size(), stream);
    std::fflush(stream);
}

std::string numbered(const std::string& pattern, long index) {
    std::string out = pattern;
    const std::size_t mark = out.find("{}");
    if (mark != std::string::npos)
        out.replace(mark, 2, std::to_string(index));
    return out;
}

// A "file:" URL names the local file after it, as it does for ffmpeg.
std::string local_file(std::string argument) {
    if (argument.rfind("file:", 0) == 0)
        argument.erase(0, 5);
    return argument;
}

void sleep_ms(long ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

} // namespace

int main(int argc, char** argv) {
    const std::filesystem::path folder = std::filesystem::path(argv[0]).parent_path();
    {
        std::ofstream args(folder / "fake_args.txt", std::ios::binary);
        for (int i = 1; i < argc; ++i) {
            args << argv[i];
            args.put('\0');
        }
    }
    {
        std::ofstream runs(folder / "fake_runs.txt", std::ios::binary | std::ios::app);
        for (int i = 1; i < argc; ++i)
            runs << (i > 1 ? " " : "") << argv[i];
        runs << '\n';
    }
    std::ifstream script(folder / "fake_script.txt", std::ios::binary);
    if (!script) {
        write_all(stderr, "fake ffmpeg: no fake_script.txt\n");
        return 97;
    }
    const bool job_look =
        argc == 4 && std::string(argv[1]) == "-hide_banner" && std::string(argv[2]) == "-i";
    if (job_look) {
        std::ifstream scan(folder / "fake_script.txt", std::ios::binary);
        bool answers = false;
        for (std::string line; std::getline(scan, line);)
            answers = answers || line.rfind("only-with", 0) == 0;
        if (!answers)
            return 1;
    }
    std::string line;
    while (std::getline(script, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const std::size_t space = line.find(' ');
        const std::string command = line.substr(0, space);
        const std::string rest = space == std::string::npos ? "" : line.substr(space + 1);
        if (command.empty() || command[0] == '#') {
            continue;
        } else if (command == "out" || command == "err") {
            write_all(command == "out" ? stdout : stderr, unescape(rest));
        } else if (command == "outn" || command == "errn") {
            std::istringstream fields(rest);
            long count = 0;
            fields >> count;
            fields.get();
            std::string pattern;
            std::getline(fields, pattern);
            pattern = unescape(pattern);
            std::FILE* stream = command == "outn" ? stdout : stderr;
            for (long i = 0; i < count; ++i) {
                const std::string text = numbered(pattern, i);
                std::fwrite(text.data(), 1, text.size(), stream);
            }
            std::fflush(stream);
        } else if (command == "errs-per") {
            const std::size_t gap = rest.find(' ');
            const std::string argument = rest.substr(0, gap);
            const std::string pattern =
                gap == std::string::npos ? "" : unescape(rest.substr(gap + 1));
            long count = 0;
            for (int i = 1; i < argc; ++i)
                if (argument == argv[i])
                    write_all(stderr, numbered(pattern, count++));
        } else if (command == "sleep") {
            sleep_ms(std::atol(rest.c_str()));
        } else if (command == "wait-file") {
            while (!std::filesystem::exists(folder / rest))
                sleep_ms(5);
        } else if (command == "touch") {
            std::ofstream(folder / rest).put('\n');
        } else if (command == "write-text") {
            if (argc > 1) {
                std::ofstream output(std::filesystem::path(local_file(argv[argc - 1])),
                                     std::ios::binary | std::ios::trunc);
                output << unescape(rest);
            }
        } else if (command == "close-out") {
            std::fclose(stdout);
            std::fclose(stderr);
        } else if (command == "raise") {
            std::raise(std::atoi(rest.c_str()));
        } else if (command == "write-output") {
            const std::string last = argc > 1 ? local_file(argv[argc - 1]) : "-";
            long kbps = 0;
            for (int i = 1; i + 1 < argc; ++i) {
                if (std::string(argv[i]) == "-b:v")
                    kbps = std::atol(argv[i + 1]);
            }
            std::istringstream fields(rest);
            long per_kbps = 0;
            long plus = 0;
            fields >> per_kbps >> plus;
            if (kbps > 0 && last != "-") {
                std::ofstream(last, std::ios::binary)
                    << std::string(static_cast<std::size_t>(kbps * per_kbps + plus), 'v');
            }
        } else if (command == "only-with") {
            if (job_look)
                return 0;
            bool found = false;
            for (int i = 1; i < argc; ++i)
                found = found || rest == argv[i];
            if (!found)
                return 0;
        } else if (command == "exit-if-part") {
            std::istringstream fields(rest);
            int code = 0;
            fields >> code;
            fields.get();
            std::string part;
            std::getline(fields, part);
            for (int i = 1; i < argc; ++i) {
                if (std::string(argv[i]).find(part) != std::string::npos)
                    return code;
            }
        } else if (command == "hang") {
            for (;;)
                sleep_ms(1000);
        } else if (command == "exit") {
            return std::atoi(rest.c_str());
        } else {
            write_all(stderr, "fake ffmpeg: unknown script command " + command + "\n");
            return 98;
        }
    }
    return 0;
}
