#include "shell/desktop_identity.hpp"
#include "shell/main_frame.hpp"
#include "shell/main_thread_queue.hpp"
#include "shell/shell.hpp"
#include "shell/startup_tuning.hpp"

#include <cstdio>
#include <memory>
#include <string>
#include <wx/app.h>
#include <wx/image.h>
#include <wx/log.h>

namespace clipsqueeze::shell {

namespace {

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
        restore_environment();
        claim_desktop_identity(m_config.identity);
        // wx's own messages go to standard error, never into a dialog box.
        delete wxLog::SetActiveTarget(new wxLogStderr);
        wxLog::EnableLogging(true);
        if (wxImage::FindHandler(wxBITMAP_TYPE_PNG) == nullptr)
            wxImage::AddHandler(new wxPNGHandler);

        // CallAfter keeps order across threads; every message to the page takes this one road.
        m_queue = std::make_unique<MainThreadQueue>(
            [this](std::function<void()> work) { CallAfter(std::move(work)); });

        auto* frame = new MainFrame(m_config, m_queue->poster());
        if (auto created = frame->create_page(m_page); !created) {
            report_start_failure(created.error());
            return false;
        }
        if (auto menu = frame->install_menu(); !menu) {
            report_start_failure("the setup step failed: " + menu.error());
            return false;
        }
        frame->show_window();
        frame->load_page();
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
