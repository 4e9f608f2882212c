// The main window: the frame with its icon, sizes and menu, the About box, the native dialogs,
// and the page that fills it (held here, made in compose).
// Threading: a wx window; everything here runs on the main thread.
#pragma once

#include "app/app_config.hpp"
#include "shell/file_dialogs.hpp"
#include "shell/page_host.hpp"

#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <wx/event.h>
#include <wx/frame.h>

namespace clipsqueeze::shell {

class MainFrame : public wxFrame {
public:
    explicit MainFrame(const app::AppConfig& config);
    ~MainFrame() override;

    DialogService& dialogs() { return m_dialogs; }
    // The page lives as long as the window, and goes before the web view does.
    PageHost& hold_page(std::unique_ptr<PageHost> page);

    // The setup step: the application menu on this window. File > Open... calls `on_open`,
    // File > Reset settings `on_reset_settings`.
    std::expected<void, std::string> install_menu(std::function<void()> on_open,
                                                  std::function<void()> on_reset_settings);
    // Maximized, with its restored and minimum inner sizes; `focus` gets the keyboard.
    void show_window(wxWindow& focus);
    void show_about();

private:
    void on_menu(wxCommandEvent& event);
    // Closing while a job runs asks first: stop it and quit, or keep compressing.
    void on_close(wxCloseEvent& event);

    app::AppConfig m_config;
    FileDialogs m_dialogs;
    std::unique_ptr<PageHost> m_page;
    std::function<void()> m_on_open;
    std::function<void()> m_on_reset_settings;
    std::map<int, std::string> m_menu_ids;
};

} // namespace clipsqueeze::shell
