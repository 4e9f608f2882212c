// Starts a program and reports how long it took, from exec, until its window shows a colour at
// a point (by default its centre): the moment a person would see the page. The program then
// keeps running, with this process as its parent, until it ends; a TERM or INT sent here is
// passed on to it.
// Usage: paint_timer RRGGBB TIMEOUT_SECONDS X_FRACTION Y_FRACTION -- PROGRAM [ARGS...]
// Prints "map_ms: N" (the window first showed), "paint_ms: N" and "pid: PID" on standard output
// once painted ("timeout" for what never came); exits with the program's exit code (128 + signal
// if killed).
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

volatile std::sig_atomic_t g_child = 0;

void pass_on(int signal) {
    if (g_child > 0)
        kill(static_cast<pid_t>(g_child), signal);
}

struct Colour {
    int red = 0, green = 0, blue = 0;
};

std::optional<Colour> parse_colour(const char* text) {
    unsigned value = 0;
    if (std::strlen(text) != 6 || std::sscanf(text, "%6x", &value) != 1)
        return std::nullopt;
    return Colour{static_cast<int>(value >> 16) & 0xff, static_cast<int>(value >> 8) & 0xff,
                  static_cast<int>(value) & 0xff};
}

std::vector<Window> window_property(Display* display, Window window, const char* name) {
    std::vector<Window> result;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 4096, False,
                           AnyPropertyType, &type, &format, &count, &after, &data) == Success &&
        data != nullptr && format == 32) {
        const auto* values = reinterpret_cast<const unsigned long*>(data);
        result.assign(values, values + count);
    }
    if (data != nullptr)
        XFree(data);
    return result;
}

struct Area {
    int x = 0, y = 0, width = 0, height = 0;
};

// The largest mapped window the window manager manages for `pid`, in root coordinates.
std::optional<Area> window_of(Display* display, pid_t pid) {
    const Window root = DefaultRootWindow(display);
    std::optional<Area> best;
    for (const Window client : window_property(display, root, "_NET_CLIENT_LIST")) {
        const auto owner = window_property(display, client, "_NET_WM_PID");
        if (owner.empty() || static_cast<pid_t>(owner[0]) != pid)
            continue;
        XWindowAttributes attributes;
        if (XGetWindowAttributes(display, client, &attributes) == 0 ||
            attributes.map_state != IsViewable)
            continue;
        int x = 0, y = 0;
        Window child = None;
        XTranslateCoordinates(display, client, root, 0, 0, &x, &y, &child);
        const Area area{x, y, attributes.width, attributes.height};
        if (!best || area.width * area.height > best->width * best->height)
            best = area;
    }
    return best;
}

std::optional<Colour> pixel_at(Display* display, int x, int y) {
    XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, 1, 1, AllPlanes, ZPixmap);
    if (image == nullptr)
        return std::nullopt;
    const unsigned long pixel = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    const Visual* visual = DefaultVisual(display, DefaultScreen(display));
    auto channel = [pixel](unsigned long mask) {
        int shift = 0;
        while (mask != 0 && (mask & 1) == 0) {
            mask >>= 1;
            ++shift;
        }
        return static_cast<int>((pixel >> shift) & mask);
    };
    return Colour{channel(visual->red_mask), channel(visual->green_mask),
                  channel(visual->blue_mask)};
}

// Windows come and go while we look (wx's hidden ones, the program ending): not our error.
int ignore_error(Display*, XErrorEvent*) {
    return 0;
}

bool close_to(const Colour& a, const Colour& b) {
    constexpr int tolerance = 2;
    return std::abs(a.red - b.red) <= tolerance && std::abs(a.green - b.green) <= tolerance &&
           std::abs(a.blue - b.blue) <= tolerance;
}

int exit_code(int status) {
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 7 || std::strcmp(argv[5], "--") != 0) {
        std::fprintf(stderr, "usage: paint_timer RRGGBB TIMEOUT_SECONDS X_FRACTION Y_FRACTION -- "
                             "PROGRAM [ARGS...]\n");
        return 2;
    }
    const auto wanted = parse_colour(argv[1]);
    const double timeout = std::atof(argv[2]);
    const double x_fraction = std::atof(argv[3]);
    const double y_fraction = std::atof(argv[4]);
    if (!wanted || timeout <= 0 || x_fraction < 0 || x_fraction > 1 || y_fraction < 0 ||
        y_fraction > 1) {
        std::fprintf(stderr, "paint_timer: bad colour, timeout or point\n");
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "paint_timer: no display\n");
        return 2;
    }

    XSetErrorHandler(ignore_error);
    std::signal(SIGTERM, pass_on);
    std::signal(SIGINT, pass_on);
    const auto started = Clock::now();
    const pid_t child = fork();
    if (child < 0) {
        std::perror("paint_timer: fork");
        return 2;
    }
    if (child == 0) {
        execvp(argv[6], argv + 6);
        std::perror("paint_timer: exec");
        _exit(127);
    }
    g_child = child;

    // Every 5 ms: cheap next to a start-up of a second, fine enough to compare two of them.
    int status = 0;
    bool ended = false;
    std::string painted = "timeout";
    std::string mapped = "timeout";
    const auto elapsed_ms = [started] {
        const auto elapsed = Clock::now() - started;
        return std::to_string(
            std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
    };
    while (Clock::now() - started < std::chrono::duration<double>(timeout)) {
        if (waitpid(child, &status, WNOHANG) == child) {
            ended = true;
            break;
        }
        if (const auto area = window_of(display, child)) {
            if (mapped == "timeout")
                mapped = elapsed_ms();
            const int x = area->x + static_cast<int>(area->width * x_fraction);
            const int y = area->y + static_cast<int>(area->height * y_fraction);
            if (const auto colour = pixel_at(display, x, y); colour && close_to(*colour, *wanted)) {
                painted = elapsed_ms();
                break;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    XCloseDisplay(display);
    std::printf("map_ms: %s\npaint_ms: %s\npid: %d\n", mapped.c_str(), painted.c_str(),
                static_cast<int>(child));
    std::fflush(stdout);
    if (!ended) {
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
    }
    return exit_code(status);
}
