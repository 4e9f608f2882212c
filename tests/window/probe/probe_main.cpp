// The probe program: the shipped configuration and shell, with the probe page embedded instead.
#include "app/app_config.hpp"
#include "shell/embedded_files.hpp"
#include "shell/shell.hpp"

#include <cstdio>
#include <cstdlib>

namespace clipsqueeze::shell {
EmbeddedFiles probe_page(); // generated from tests/window/probe/page
} // namespace clipsqueeze::shell

int main() {
    const int code = clipsqueeze::shell::run_shell(clipsqueeze::app::release_config(),
                                                   clipsqueeze::shell::probe_page());
    std::fflush(nullptr);
    std::_Exit(code);
}
