#include "common/glib_ptr.hpp"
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
    const GlibPtr<gchar, g_free> name(gtk_file_chooser_get_filename(chooser));
    return name != nullptr ? name.get() : "";
}

} // namespace clipsqueeze::shell
