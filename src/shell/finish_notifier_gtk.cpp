#include "app/job_notice.hpp"
#include "desktop/notifications_dbus.hpp"
#include "shell/finish_notifier.hpp"

#include <gtk/gtk.h>
#include <optional>
#include <wx/frame.h>

namespace clipsqueeze::shell {

struct FinishNotifier::Impl {
    wxFrame* frame;
    // Connected at the first job end to tell, so that start-up does not wait for the bus.
    std::optional<desktop::Notifications> notifications = std::nullopt;

    void tell(const app::Notice& notice);

    void bring_to_front() {
        if (frame->IsIconized())
            frame->Iconize(false);
        frame->Raise();
        // Present with "now" as the time: there is no input event of ours to name, and a click
        // on a notification is the user asking for the window.
        gtk_window_present_with_time(GTK_WINDOW(frame->GetHandle()), GDK_CURRENT_TIME);
    }
};

FinishNotifier::FinishNotifier(wxFrame* frame) : m_impl(new Impl{frame}) {}

FinishNotifier::~FinishNotifier() = default;

void FinishNotifier::on_job_end(const app::JobEnd& end) {
    if (m_impl->frame->IsActive())
        return;
    m_impl->tell(app::job_notice_from_disk(end));
}

void FinishNotifier::on_queue_end(const engine::QueueSummary& summary) {
    if (m_impl->frame->IsActive())
        return;
    m_impl->tell(app::queue_notice(summary));
}

void FinishNotifier::Impl::tell(const app::Notice& notice) {
    if (!notifications)
        notifications.emplace(desktop::Notifications::on_session_bus());
    notifications->show(notice.summary, notice.body, [this] { bring_to_front(); });
}

} // namespace clipsqueeze::shell
