// Starts the program named in argv[1] as the runner starts a probe ("bound") or a compression
// ("free"), waits until the file argv[3] exists (the child has started), and ends at once,
// without waiting for the child: to show which children outlive the program that started them.
#include "engine/process/tool_runner.hpp"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <thread>

int main(int argc, char** argv) {
    if (argc != 4)
        return 2;
    clipsqueeze::engine::EncoderCommand command{argv[1], {}};
    command.ends_with_program = std::string_view(argv[2]) == "bound";
    auto started = clipsqueeze::engine::spawn_streaming(command);
    if (!started)
        return 3;
    while (!std::filesystem::exists(argv[3]))
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::_Exit(0);
}
