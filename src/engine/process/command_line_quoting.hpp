// Builds a Windows process command line so that the child's C run time splits it back into
// exactly the arguments given. Pure text work, no Windows headers: testable everywhere.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace clipsqueeze::engine {

// One argument in the quoting that CommandLineToArgvW and the C run time's argv parser undo:
// quoted when empty or holding white space or a quote; backslashes doubled only where they
// precede a quote (escaped or closing).
std::string quote_windows_argument(std::string_view argument);

// The program, then each argument quoted, separated by single spaces. The program is parsed by
// different rules (no backslash escapes, ends at the next quote), so it is always put in plain
// quotes; a path can never contain a quote character.
std::string windows_command_line(std::string_view program, const std::vector<std::string>& args);

} // namespace clipsqueeze::engine
