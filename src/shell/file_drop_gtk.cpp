/*
 * Takes over the drag signals of the web view's widget and turns dropped URIs into the payload for
 * the page. While a drag moves, the source is told whether a drop would be taken; the drop then
 * requests the URI list, and its arrival ends the drag and passes the strings to the callback. The
 * handlers share one Impl through a raw pointer, so they must be disconnected before it is freed.
 */
#include "common/glib_ptr.hpp"
#include "shell/file_drop.hpp"

#include <glib.h>
#include <gtk/gtk.h>
#include <optional>
#include <utility>

namespace clipsqueeze::shell {

namespace {

// Only a local file has a path; a dropped web link has none and is never fetched.
std::optional<std::string> local_path(const std::string& uri) {
    char* host_text = nullptr;
    const GlibPtr<char, g_free> path(g_filename_from_uri(uri.c_str(), &host_text, nullptr));
    const GlibPtr<char, g_free> host(host_text);
    if (!path || (host && std::string_view(host.get()) != "localhost"))
        return std::nullopt;
    return std::string(path.get());
}

} // namespace

nlohmann::ordered_json file_drop_payload(const std::vector<std::string>& uris,
                                         const std::function<bool(const std::string&)>& is_folder) {
    // All keys get their defaults first, so the early return below still gives a complete payload.
    nlohmann::ordered_json payload;
    payload["count"] = uris.size();
    payload["path"] = nullptr;
    payload["folder"] = false;
    payload["paths"] = nlohmann::ordered_json::array();
    for (const std::string& uri : uris)
        if (auto path = local_path(uri))
            payload["paths"].push_back(*path);
    // The count includes items without a path. A file dropped together with a web link gives count
    // 2, one entry in paths and a null path.
    if (uris.size() != 1 || payload["paths"].empty())
        return payload;
    const std::string text = payload["paths"][0].get<std::string>();
    payload["path"] = text;
    // Calls the parameter, which hides the function of the same name below.
    payload["folder"] = is_folder(text);
    return payload;
}

// Follows symbolic links, so a link to a folder counts as one; a missing path does not.
bool is_folder(const std::string& path) {
    return g_file_test(path.c_str(), G_FILE_TEST_IS_DIR) != FALSE;
}

namespace {

// Equal names share one atom, so comparing the pointers is enough.
GdkAtom uri_list() {
    return gdk_atom_intern_static_string("text/uri-list");
}

// The list belongs to the drag context and must not be freed here.
bool offers_uris(GdkDragContext* context) {
    for (GList* target = gdk_drag_context_list_targets(context); target != nullptr;
         target = target->next)
        if (GDK_POINTER_TO_ATOM(target->data) == uri_list())
            return true;
    return false;
}

} // namespace

// Each handler runs before WebKit's own and ends the signal there: WebKit would otherwise hand
// the drop to the page and, with nobody taking it, load the dropped file in place of the page.
struct FileDropTarget::Impl {
    GtkWidget* widget = nullptr;
    OnDrop on_drop;
    gulong signals[4] = {};

    static gboolean on_motion(GtkWidget*, GdkDragContext* context, gint, gint, guint time,
                              gpointer) {
        // Returning TRUE makes this handler responsible for the status, so it is set on refusal as
        // well.
        gdk_drag_status(context, offers_uris(context) ? GDK_ACTION_COPY : GdkDragAction(0), time);
        return TRUE;
    }

    // This signal has no return value to end it with, so the emission is stopped by name.
    static void on_leave(GtkWidget* widget, GdkDragContext*, guint, gpointer) {
        g_signal_stop_emission_by_name(widget, "drag-leave");
    }

    // The data comes later, through on_data. Each drop must be finished once: here when refused,
    // there when requested.
    static gboolean on_drop_signal(GtkWidget* widget, GdkDragContext* context, gint, gint,
                                   guint time, gpointer) {
        if (offers_uris(context))
            gtk_drag_get_data(widget, context, uri_list(), time);
        else
            gtk_drag_finish(context, FALSE, FALSE, time);
        return TRUE;
    }

    static void on_data(GtkWidget* widget, GdkDragContext* context, gint, gint,
                        GtkSelectionData* data, guint, guint time, gpointer user_data) {
        g_signal_stop_emission_by_name(widget, "drag-data-received");
        auto* self = static_cast<Impl*>(user_data);
        const GlibPtr<gchar*, g_strfreev> uris(gtk_selection_data_get_uris(data));
        // Finished before the callback runs, so the source does not wait for it. The second FALSE
        // means the source is not asked to delete its files.
        gtk_drag_finish(context, uris != nullptr, FALSE, time);
        if (!uris)
            return;
        std::vector<std::string> dropped;
        for (gchar** uri = uris.get(); *uri != nullptr; ++uri)
            dropped.emplace_back(*uri);
        self->on_drop(std::move(dropped));
    }
};

std::unique_ptr<FileDropTarget> FileDropTarget::attach(void* widget, OnDrop on_drop) {
    auto impl = std::make_unique<Impl>();
    impl->widget = GTK_WIDGET(g_object_ref(widget));
    impl->on_drop = std::move(on_drop);
    // Stays valid after the move below, which passes on ownership without moving the Impl itself.
    Impl* data = impl.get();
    impl->signals[0] =
        g_signal_connect(impl->widget, "drag-motion", G_CALLBACK(Impl::on_motion), data);
    impl->signals[1] =
        g_signal_connect(impl->widget, "drag-leave", G_CALLBACK(Impl::on_leave), data);
    impl->signals[2] =
        g_signal_connect(impl->widget, "drag-drop", G_CALLBACK(Impl::on_drop_signal), data);
    impl->signals[3] =
        g_signal_connect(impl->widget, "drag-data-received", G_CALLBACK(Impl::on_data), data);
    return std::unique_ptr<FileDropTarget>(new FileDropTarget(std::move(impl)));
}

FileDropTarget::FileDropTarget(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}

// The reference taken in attach keeps the widget alive until its handlers are gone, so it is
// released last.
FileDropTarget::~FileDropTarget() {
    for (const gulong signal : m_impl->signals)
        if (signal != 0)
            g_signal_handler_disconnect(m_impl->widget, signal);
    g_object_unref(m_impl->widget);
}

} // namespace clipsqueeze::shell
