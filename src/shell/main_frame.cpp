#include "shell/main_frame.hpp"

#include "app/menu.hpp"
#include "shell/page_server.hpp"
#include "shell/wx_text.hpp"

#include <chrono>
#include <cstdio>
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

namespace clipsqueeze::shell {

namespace {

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

MainFrame::MainFrame(const app::AppConfig& config)
    : wxFrame(nullptr, wxID_ANY, from_utf8(config.window.title), wxDefaultPosition, wxDefaultSize,
              config.window.resizable ? wxDEFAULT_FRAME_STYLE
                                      : wxDEFAULT_FRAME_STYLE & ~(wxRESIZE_BORDER | wxMAXIMIZE_BOX),
              from_utf8(config.window.label)),
      m_config(config), m_dialogs(this) {
    set_window_icons(*this);
    Bind(wxEVT_CLOSE_WINDOW, &MainFrame::on_close, this);
}

void MainFrame::on_close(wxCloseEvent& event) {
    if (m_page && m_page->jobs_running() && event.CanVeto()) {
        wxMessageDialog ask(this, "A video is still being compressed.",
                            from_utf8(m_config.window.title),
                            wxYES_NO | wxNO_DEFAULT | wxICON_WARNING);
        ask.SetYesNoLabels("&Stop and quit", "&Keep compressing");
        if (ask.ShowModal() != wxID_YES) {
            event.Veto();
            return;
        }
        // Its unfinished file goes; a file it was to replace stays as it was.
        if (!m_page->stop_jobs(std::chrono::seconds(10)))
            std::fprintf(stderr, "clipsqueeze: a compression had not stopped at exit\n");
    }
    event.Skip(); // the frame is destroyed as usual
}

MainFrame::~MainFrame() {
    // The page goes first: nothing may reach it once the view is on its way out.
    m_page.reset();
}

PageHost& MainFrame::hold_page(std::unique_ptr<PageHost> page) {
    m_page = std::move(page);
    return *m_page;
}

std::expected<void, std::string> MainFrame::install_menu(std::function<void()> on_open,
                                                         std::function<void()> on_reset_settings) {
    m_on_open = std::move(on_open);
    m_on_reset_settings = std::move(on_reset_settings);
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
        // Alt and the menu's first letter opens it, as in every desktop program; the label
        // reads the same.
        if (!bar->Append(native.release(), from_utf8("&" + menu.label)))
            return std::unexpected("the menu " + menu.label + " could not be created");
    }
    SetMenuBar(bar.release());
    Bind(wxEVT_MENU, &MainFrame::on_menu, this);
    return {};
}

void MainFrame::show_window(wxWindow& focus) {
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
        focus.SetFocus();
    }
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
        if (m_on_open)
            m_on_open();
        break;
    case app::MenuAction::EmitResetSettings:
        if (m_on_reset_settings)
            m_on_reset_settings();
        break;
    case app::MenuAction::Exit:
        Close(false); // may be vetoed: a running job asks first
        break;
    case app::MenuAction::None:
        break;
    }
}

} // namespace clipsqueeze::shell
