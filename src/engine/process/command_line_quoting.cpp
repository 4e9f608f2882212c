#include "engine/process/command_line_quoting.hpp"

namespace clipsqueeze::engine {

std::string quote_windows_argument(std::string_view argument) {
    // Vertical tab and line feed also end an unquoted argument in the C run time's parser.
    if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string_view::npos)
        return std::string(argument);

    std::string quoted = "\"";
    std::size_t backslashes = 0;
    for (const char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"') {
            // 2n backslashes + \" give n backslashes and a literal quote.
            quoted.append(backslashes * 2 + 1, '\\');
        } else {
            quoted.append(backslashes, '\\');
        }
        backslashes = 0;
        quoted.push_back(c);
    }
    // Backslashes before the closing quote must not escape it.
    quoted.append(backslashes * 2, '\\');
    quoted.push_back('"');
    return quoted;
}

std::string windows_command_line(std::string_view program, const std::vector<std::string>& args) {
    std::string line;
    line.reserve(program.size() + 2);
    line.push_back('"');
    line.append(program);
    line.push_back('"');
    for (const std::string& argument : args) {
        line.push_back(' ');
        line += quote_windows_argument(argument);
    }
    return line;
}

} // namespace clipsqueeze::engine
