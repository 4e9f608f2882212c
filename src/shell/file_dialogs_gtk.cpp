#include "shell/file_dialogs.hpp"

#include <gtk/gtk.h>
#include <wx/filedlg.h>

namespace clipsqueeze::shell {

bool filters_match_case() {
    return true;
}

std::string chosen_path_bytes(wxFileDialog& dialog) {
    // Straight from the chooser: wx would turn a name that is not UTF-8 into something else.
    auto* chooser = GTK_FILE_CHOOSER(dialog.GetHandle());
    gchar* name = gtk_file_chooser_get_filename(chooser);
    std::string bytes(name != nullptr ? name : "");
    g_free(name);
    return bytes;
}

} // namespace clipsqueeze::shell
