// What the shell needs of the platform's web view beyond wxWebView 3.2: serving the embedded
// page with response headers, a message handler without start-up cost, sending to the page
// without eval, a window.open that does nothing, and Ctrl+plus / Ctrl+minus / Ctrl+0 zooming
// the page. One implementation per platform.
// Threading: main thread only; the hooks are called on the main thread.
#pragma once

#include "app/app_config.hpp"
#include "shell/embedded_files.hpp"
#include "shell/page_server.hpp"

#include <expected>
#include <functional>
#include <memory>
#include <string>

class wxWebView;

namespace clipsqueeze::shell {

class NativeWebView {
public:
    struct Hooks {
        // One message the page posted; `is_text` is false for anything but a string.
        std::function<void(std::string text, bool is_text)> on_message;
        // Whether the view may go to `uri` (main frame and sub-frames alike).
        std::function<bool(const std::string& uri)> allow_navigation;
        // A new document replaced the previous one.
        std::function<void()> on_document_committed;
        // The document finished loading.
        std::function<void()> on_document_loaded;
        // The web content process died; the page is gone.
        std::function<void(std::string reason)> on_content_process_ended;
    };

    // Prepares `view` (created on about:blank) before anything is loaded into it. The app's
    // scheme serves `page` and `pictures` for as long as the process lives.
    static std::expected<std::unique_ptr<NativeWebView>, std::string>
    attach(wxWebView* view, const app::AppConfig& config, EmbeddedFiles page,
           PictureSource pictures, Hooks hooks);

    ~NativeWebView();
    NativeWebView(const NativeWebView&) = delete;
    NativeWebView& operator=(const NativeWebView&) = delete;

    void evaluate(const std::string& script);
    std::string current_uri() const;

    struct Impl;

private:
    explicit NativeWebView(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m_impl;
};

} // namespace clipsqueeze::shell
