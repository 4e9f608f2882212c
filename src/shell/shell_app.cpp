#include "app/menu.hpp"
#include "shell/desktop_identity.hpp"
#include "shell/main_frame.hpp"
#include "shell/main_thread_queue.hpp"
#include "shell/page_host.hpp"
#include "shell/shell.hpp"
#include "shell/startup_tuning.hpp"

#include <cstdio>
#include <expected>
#include <memory>
#include <string>
#include <wx/app.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/webview.h>

namespace clipsqueeze::shell {

namespace {

// The running program's objects and how they are joined: the window with its menu, the web view
// with the page, the bridge between them and the commands behind it. Nothing is loaded yet when
// the bridge is in place; the page is loaded last.
std::expected<void, std::string> compose(const app::AppConfig& config, EmbeddedFiles page_files,
                                         MainThreadPoster post) {
    auto* frame = new MainFrame(config);
    const auto view = create_web_view(*frame, config.window);
    if (!view)
        return std::unexpected(view.error());
    auto page = PageHost::create(PageParts{
        .config = config,
        .view = **view,
        .page_files = page_files,
        .post = post,
        .dialogs = &frame->dialogs(),
        .frame = frame,
    });
    if (!page)
        return std::unexpected(page.error());
    PageHost& host = frame->hold_page(std::move(*page));

    const auto menu =
        frame->install_menu([&host] { host.emit(app::menu_open_event, nullptr); },
                            [&host] { host.emit(app::reset_settings_event, nullptr); });
    if (!menu)
        return std::unexpected("the setup step failed: " + menu.error());
    frame->show_window(host.view());
    host.load_page();
    return {};
}

// Set once wx has a display and calls OnInit; wxEntry failing before that means no display.
bool g_toolkit_started = false;

void report_start_failure(const std::string& cause) {
    std::fprintf(stderr, "clipsqueeze: cannot start: %s\n", cause.c_str());
    std::fflush(stderr);
}

class ShellApp : public wxApp {
public:
    ShellApp(const app::AppConfig& config, EmbeddedFiles page) : m_config(config), m_page(page) {}

    bool OnInit() override {
        g_toolkit_started = true;
        claim_desktop_identity(m_config.identity);
        // wx's own messages go to standard error, never into a dialog box.
        delete wxLog::SetActiveTarget(new wxLogStderr);
        wxLog::EnableLogging(true);
        if (wxImage::FindHandler(wxBITMAP_TYPE_PNG) == nullptr)
            wxImage::AddHandler(new wxPNGHandler);

        // CallAfter keeps order across threads; every message to the page takes this one road.
        m_queue = std::make_unique<MainThreadQueue>(
            [this](std::function<void()> work) { CallAfter(std::move(work)); });

        if (auto composed = compose(m_config, m_page, m_queue->poster()); !composed) {
            report_start_failure(composed.error());
            return false;
        }
        return true;
    }

    int OnExit() override {
        // Tasks still running may answer later; from here on that is a no-op.
        if (m_queue)
            m_queue->close();
        return wxApp::OnExit();
    }

private:
    app::AppConfig m_config;
    EmbeddedFiles m_page;
    std::unique_ptr<MainThreadQueue> m_queue;
};

} // namespace

int run_shell(const app::AppConfig& config, EmbeddedFiles page) {
    tune_environment();
    wxApp::SetInstance(new ShellApp(config, page));
    // Without a display wx would print its own, vaguer complaint before ours.
    wxLog::EnableLogging(false);
    // The program reads no command-line arguments, so the toolkit gets none either.
    char name[] = "clipsqueeze";
    char* argv[] = {name, nullptr};
    int argc = 1;
    const int code = wxEntry(argc, argv);
    if (!g_toolkit_started) {
        report_start_failure("no display could be opened (is DISPLAY set?)");
        return 1;
    }
    return code < 0 ? 1 : code;
}

} // namespace clipsqueeze::shell
