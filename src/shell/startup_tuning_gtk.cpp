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

// Without compositing the main process draws no OpenGL at all, yet two probes would load Mesa
// and LLVM into it (some 10 MB of PSS): WebKit's of EGL when it starts the web process, and
// GTK's of GLX when it opens the display.
//
// GTK's own switch, for the program's life. The web process opens the display with GTK too:
// on a display where no GTK program has probed yet (GTK keeps the answer on the root window),
// its probe loaded Mesa's GLX driver and set up a software renderer that nothing uses (WebKit
// draws through EGL), before the page could show. WebKit may start a web process at any time
// (one that crashed is replaced), so the setting stays; the encoder, the only other program we
// start, does not read it.
constexpr Setting no_toolkit_gl = {"GDK_GL", "disable"};
// glvnd reads its list of EGL drivers once per process, on first use: read while this names
// none, it stays empty in this process. The web process needs EGL, and inherits our
// environment, so this one may not outlive the probe.
constexpr Setting no_egl_drivers = {"__EGL_VENDOR_LIBRARY_FILENAMES", "/dev/null"};

bool compositing_disabled() {
    const char* value = std::getenv("WEBKIT_DISABLE_COMPOSITING_MODE");
    return value != nullptr && std::string_view(value) != "0";
}

} // namespace

void tune_environment() {
    for (const Setting& setting : engine_settings)
        setenv(setting.name, setting.value, 0);
    // With compositing, WebKit's main process needs OpenGL. A choice of the user's own is left
    // alone.
    if (!compositing_disabled())
        return;
    if (std::getenv(no_egl_drivers.name) == nullptr &&
        std::getenv("__EGL_VENDOR_LIBRARY_DIRS") == nullptr) {
        setenv(no_egl_drivers.name, no_egl_drivers.value, 1);
        eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
        unsetenv(no_egl_drivers.name);
    }
    setenv(no_toolkit_gl.name, no_toolkit_gl.value, 0);
}

} // namespace clipsqueeze::shell
