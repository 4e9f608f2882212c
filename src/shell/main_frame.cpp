#include "shell/main_frame.hpp"

#include "app/menu.hpp"
#include "app/production_context.hpp"
#include "engine/compress_process.hpp"
#include "shell/page_server.hpp"

#include <cstdio>
#include <cstdlib>
#include <utility>
// clang-format off
#include <wx/msgdlg.h> // before the generic one, which builds on its base class
#include <wx/generic/msgdlgg.h>
// clang-format on
#include <wx/icon.h>
#include <wx/iconbndl.h>
#include <wx/image.h>
#include <wx/menu.h>
#include <wx/mstream.h>
#include <wx/webview.h>

namespace clipsqueeze::shell {

namespace {

wxString from_utf8(const std::string& text) {
    return wxString::FromUTF8(text.data(), text.size());
}

// Every embedded size: the task bar, the window switcher and the title bar each pick the one
// that fits, instead of scaling a single image.
void set_window_icons(wxFrame& frame) {
    wxIconBundle icons;
    for (const EmbeddedFile& file : embedded_icons()) {
        const auto bytes = unpack(file);
        if (!bytes)
            continue;
        wxMemoryInputStream stream(bytes->data(), bytes->size());
        wxImage image;
        if (!image.LoadFile(stream, wxBITMAP_TYPE_PNG))
            continue;
        wxIcon icon;
        icon.CopyFromBitmap(wxBitmap(image));
        icons.AddIcon(icon);
    }
    if (!icons.IsEmpty())
        frame.SetIcons(icons);
}

} // namespace

MainFrame::MainFrame(const app::AppConfig& config, MainThreadPoster post)
    : wxFrame(nullptr, wxID_ANY, from_utf8(config.window.title), wxDefaultPosition, wxDefaultSize,
              config.window.resizable ? wxDEFAULT_FRAME_STYLE
                                      : wxDEFAULT_FRAME_STYLE & ~(wxRESIZE_BORDER | wxMAXIMIZE_BOX),
              from_utf8(config.window.label)),
      m_config(config), m_post(std::move(post)), m_dialogs(this) {
    set_window_icons(*this);
}

MainFrame::~MainFrame() {
    // The bridge goes first: nothing may reach the page once the view is on its way out.
    m_drop.reset();
    m_bridge.reset();
    m_dispatcher.reset();
}

std::expected<void, std::string> MainFrame::create_page(EmbeddedFiles page) {
    if (!wxWebView::IsBackendAvailable(wxWebViewBackendDefault))
        return std::unexpected(std::string("no web view (WebKitGTK) is available"));
    // Blank first: the bridge must be in place before the page's first script runs.
    m_web_view = wxWebView::New(this, wxID_ANY, "about:blank", wxDefaultPosition, wxDefaultSize,
                                wxWebViewBackendDefault, 0, from_utf8(m_config.window.label));
    if (m_web_view == nullptr)
        return std::unexpected(std::string("the web view could not be created"));
    m_web_view->EnableContextMenu(m_config.window.context_menu);
    m_web_view->EnableAccessToDevTools(m_config.window.dev_tools);

    m_bridge = Bridge::create(
        m_config.grant,
        Bridge::Hooks{
            .post = m_post,
            .evaluate = [this](const std::string& script) { m_native->evaluate(script); },
            .dialogs = &m_dialogs,
        });

    auto native = NativeWebView::attach(
        m_web_view, m_config, page,
        NativeWebView::Hooks{
            .on_message =
                [this](std::string text, bool is_text) {
                    if (!m_bridge)
                        return;
                    // Nothing may unwind through WebKit's signal handler: that would end the
                    // program. A message that fails this way is dropped like a malformed one.
                    try {
                        m_bridge->on_message(
                            text, is_text,
                            PageView{m_config.window.label, m_native->current_uri()});
                    } catch (const std::exception& error) {
                        std::fprintf(stderr, "clipsqueeze: page message dropped: %s\n",
                                     error.what());
                    }
                },
            .allow_navigation =
                [this](const std::string& uri) {
                    return app::navigation_allowed(m_config, uri, m_page_shown);
                },
            .on_document_committed =
                [this] {
                    if (m_bridge)
                        m_bridge->on_new_document();
                    if (app::is_same_origin(m_native->current_uri(), m_config.app_origin))
                        m_page_shown = true;
                },
            .on_document_loaded =
                [this] {
                    if (app::is_same_origin(m_native->current_uri(), m_config.app_origin))
                        m_page_loaded = true;
                },
            .on_content_process_ended =
                [this](std::string reason) { on_content_process_ended(reason); },
        });
    if (!native)
        return std::unexpected(native.error());
    m_native = std::move(*native);

    // Jobs are watched from outside the commands: what they finish may be shown in its folder,
    // and their end is told to a user who is looking elsewhere.
    m_finish = std::make_shared<FinishNotifier>(this);
    m_job_watch = std::make_unique<app::JobWatch>(
        m_outputs, [post = m_post, finish = std::weak_ptr(m_finish)](app::JobEnd end) {
            post([finish, end = std::move(end)] {
                if (const auto notifier = finish.lock())
                    notifier->on_job_end(end);
            });
        });
    m_dispatcher = std::make_unique<app::Dispatcher>(
        app::production_context(), engine::CompressProcess(),
        m_job_watch->watch(m_bridge->channel_factory()), app::thread_per_task(), m_outputs);
    m_bridge->set_dispatcher(
        [dispatcher = m_dispatcher.get(), watch = m_job_watch.get()](app::CommandCall call) {
            watch->note_call(call);
            return dispatcher->dispatch(std::move(call));
        });
    m_drop = FileDropTarget::attach(m_web_view->GetNativeBackend(), [this](auto uris) {
        if (m_bridge)
            m_bridge->emit(file_drop_event, file_drop_payload(uris, is_folder));
    });

    return {};
}

std::expected<void, std::string> MainFrame::install_menu() {
    auto bar = std::make_unique<wxMenuBar>();
    for (const app::Menu& menu : app::menu_tree()) {
        auto native = std::make_unique<wxMenu>();
        for (const app::MenuEntry& entry : menu.entries) {
            wxMenuItem* item = nullptr;
            switch (entry.kind) {
            case app::MenuEntryKind::Item: {
                std::string label = entry.label;
                if (!entry.accelerator.empty())
                    label += "\t" + app::desktop_accelerator(entry.accelerator);
                const int id = wxWindow::NewControlId();
                item = native->Append(id, from_utf8(label));
                m_menu_ids[id] = entry.id;
                break;
            }
            case app::MenuEntryKind::Separator:
                item = native->AppendSeparator();
                break;
            case app::MenuEntryKind::About:
                item = native->Append(wxID_ABOUT, "&About");
                break;
            }
            if (item == nullptr)
                return std::unexpected("the menu item " + entry.id + " could not be created");
        }
        if (!bar->Append(native.release(), from_utf8(menu.label)))
            return std::unexpected("the menu " + menu.label + " could not be created");
    }
    SetMenuBar(bar.release());
    Bind(wxEVT_MENU, &MainFrame::on_menu, this);
    return {};
}

void MainFrame::show_window() {
    const app::WindowConfig& window = m_config.window;
    // The restored size must be known before maximizing, or un-maximizing has nothing to go to.
    SetClientSize(FromDIP(wxSize(window.width, window.height)));
    if (window.maximized)
        Maximize(true);
    Show(true);
    // The minimum is kept as a frame size worked out from the menu bar and border sizes known
    // at the time: before the window is really mapped (and maximized) they are not, and
    // 480×600 would come out as 478×575. So it is worked out again whenever the size changes.
    const wxSize minimum = FromDIP(wxSize(window.min_width, window.min_height));
    SetMinClientSize(minimum);
    Bind(wxEVT_SIZE, [this, minimum](wxSizeEvent& event) {
        if (ClientToWindowSize(minimum) != GetMinSize())
            SetMinClientSize(minimum);
        event.Skip();
    });
    if (window.focused) {
        Raise();
        m_web_view->SetFocus();
    }
}

void MainFrame::load_page() {
    m_web_view->LoadURL(from_utf8(m_config.start_url));
}

void MainFrame::emit_menu_open() {
    if (m_bridge)
        m_bridge->emit(app::menu_open_event, nullptr);
}

void MainFrame::show_about() {
    const app::AboutFacts facts = app::about_facts(m_config.identity);
    // GTK's own message dialog shows no information icon; the generic one does.
    wxGenericMessageDialog dialog(this, from_utf8(app::about_text(facts)),
                                  from_utf8(app::about_title(facts)), wxOK | wxICON_INFORMATION);
    dialog.ShowModal();
}

void MainFrame::on_menu(wxCommandEvent& event) {
    if (event.GetId() == wxID_ABOUT) {
        show_about();
        return;
    }
    const auto found = m_menu_ids.find(event.GetId());
    if (found == m_menu_ids.end()) {
        event.Skip();
        return;
    }
    switch (app::menu_action(found->second)) {
    case app::MenuAction::EmitMenuOpen:
        emit_menu_open();
        break;
    case app::MenuAction::Exit:
        Close(true);
        break;
    case app::MenuAction::None:
        break;
    }
}

void MainFrame::on_content_process_ended(const std::string& reason) {
    if (!m_page_loaded) {
        std::fprintf(stderr,
                     "clipsqueeze: cannot start: the web view's content process ended (%s)\n",
                     reason.c_str());
        std::fflush(stderr);
        std::_Exit(1);
    }
    std::fprintf(stderr, "clipsqueeze: the page's content process ended (%s); reloading the page\n",
                 reason.c_str());
    m_page_loaded = false;
    load_page();
}

} // namespace clipsqueeze::shell
