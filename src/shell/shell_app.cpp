#include "app/dispatcher.hpp"
#include "app/job_watch.hpp"
#include "app/menu.hpp"
#include "app/production_context.hpp"
#include "engine/compress_process.hpp"
#include "shell/bridge.hpp"
#include "shell/desktop_identity.hpp"
#include "shell/file_drop.hpp"
#include "shell/finish_notifier.hpp"
#include "shell/main_frame.hpp"
#include "shell/main_thread_queue.hpp"
#include "shell/native_web_view.hpp"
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
    auto page = std::make_unique<PageHost>(config, **view);
    page->bridge = Bridge::create(
        config.grant,
        Bridge::Hooks{
            .post = post,
            .evaluate = [host = page.get()](const std::string& script) { host->evaluate(script); },
            .dialogs = &frame->dialogs(),
        });
    auto native = NativeWebView::attach(*view, config, page_files, page->web_view_hooks());
    if (!native)
        return std::unexpected(native.error());
    page->native = std::move(*native);

    // Jobs are watched from outside the commands: what they finish may be shown in its folder,
    // and their end is told to a user who is looking elsewhere.
    page->finish = std::make_shared<FinishNotifier>(frame);
    page->job_watch = std::make_unique<app::JobWatch>(
        page->outputs, [post, finish = std::weak_ptr(page->finish)](app::JobEnd end) {
            post([finish, end = std::move(end)] {
                if (const auto notifier = finish.lock())
                    notifier->on_job_end(end);
            });
        });
    page->dispatcher =
        std::make_unique<app::Dispatcher>(app::production_context(), engine::CompressProcess(),
                                          page->job_watch->watch(page->bridge->channel_factory()),
                                          app::thread_per_task(), page->outputs);
    page->bridge->set_dispatcher([dispatcher = page->dispatcher.get(),
                                  watch = page->job_watch.get()](app::CommandCall call) {
        watch->note_call(call);
        return dispatcher->dispatch(std::move(call));
    });
    page->drop =
        FileDropTarget::attach((*view)->GetNativeBackend(), [host = page.get()](auto uris) {
            if (host->bridge)
                host->bridge->emit(file_drop_event, file_drop_payload(uris, is_folder));
        });
    PageHost& host = frame->hold_page(std::move(page));

    const auto menu =
        frame->install_menu([&host] { host.bridge->emit(app::menu_open_event, nullptr); });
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
