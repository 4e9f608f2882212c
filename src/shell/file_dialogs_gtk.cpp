#include "common/glib_ptr.hpp"
#include "shell/file_dialogs.hpp"

#include <gtk/gtk.h>
#include <wx/dirdlg.h>
#include <wx/filedlg.h>

namespace clipsqueeze::shell {

bool filters_match_case() {
    return true;
}

namespace {

// Straight from the chooser: wx would turn a name that is not UTF-8 into something else. Both wx
// dialogs are a GtkFileChooserDialog on GTK.
std::string chooser_filename(wxWindow& dialog) {
    auto* chooser = GTK_FILE_CHOOSER(dialog.GetHandle());
    const GlibPtr<gchar, g_free> name(gtk_file_chooser_get_filename(chooser));
    return name != nullptr ? name.get() : "";
}

} // namespace

std::string chosen_path_bytes(wxFileDialog& dialog) {
    return chooser_filename(dialog);
}

std::string chosen_folder_bytes(wxDirDialog& dialog) {
    return chooser_filename(dialog);
}

std::vector<std::string> chosen_paths_bytes(wxFileDialog& dialog) {
    std::vector<std::string> paths;
    GSList* names = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog.GetHandle()));
    for (GSList* name = names; name != nullptr; name = name->next)
        paths.emplace_back(static_cast<const char*>(name->data));
    g_slist_free_full(names, g_free);
    return paths;
}

} // namespace clipsqueeze::shell
