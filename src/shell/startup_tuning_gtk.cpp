#include "shell/startup_tuning.hpp"

#include <EGL/egl.h>
#include <cstdlib>
#include <string_view>

namespace clipsqueeze::shell {

namespace {

struct Setting {
    const char* name;
    const char* value;
};

// For the whole program and the engine's own processes.
constexpr Setting engine_settings[] = {
    // Accelerated compositing draws the page in tiles through OpenGL, and with no GPU (most
    // virtual machines, many laptops without drivers) through Mesa's software renderer: some
    // 70 MB more in the web process for one still page, and a slower first paint. The page uses
    // nothing that needs it (no 3D transforms, video or canvas).
    {"WEBKIT_DISABLE_COMPOSITING_MODE", "1"},
    // The page's script is small and runs in answer to clicks: the interpreter is fast enough,
    // and no memory is both writable and executable in the web process.
    {"JSC_useJIT", "0"},
};

// WebKit probes EGL in the main process when it starts the web process, which loads Mesa and
// LLVM (some 15 MB) into a process that, without compositing, draws no OpenGL at all. glvnd
// reads its list of EGL drivers once per process, on first use: read while this names none, it
// stays empty in this process, while the web process (which needs EGL) starts later with the
// environment as it was and finds them.
constexpr Setting no_egl_drivers = {"__EGL_VENDOR_LIBRARY_FILENAMES", "/dev/null"};

bool compositing_disabled() {
    const char* value = std::getenv("WEBKIT_DISABLE_COMPOSITING_MODE");
    return value != nullptr && std::string_view(value) != "0";
}

} // namespace

void tune_environment() {
    for (const Setting& setting : engine_settings)
        setenv(setting.name, setting.value, 0);
    // Only without compositing can the main process do without EGL; a driver choice of the
    // user's own is left alone.
    if (compositing_disabled() && std::getenv(no_egl_drivers.name) == nullptr &&
        std::getenv("__EGL_VENDOR_LIBRARY_DIRS") == nullptr) {
        setenv(no_egl_drivers.name, no_egl_drivers.value, 1);
        eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
        unsetenv(no_egl_drivers.name);
    }
}

} // namespace clipsqueeze::shell
