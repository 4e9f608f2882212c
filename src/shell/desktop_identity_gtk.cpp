#include "shell/desktop_identity.hpp"

#include <glib.h>
#include <wx/app.h>

namespace clipsqueeze::shell {

void claim_desktop_identity(const app::ProductIdentity& identity) {
    // The program name becomes the window's Wayland app id and the instance half of its X11
    // WM_CLASS; desktops match either against the entry's file name, <identifier>.desktop.
    g_set_prgname(identity.identifier.c_str());
    // wx hands the display name to GDK as the class half of WM_CLASS each time it creates a
    // window (so setting GDK's class directly would not last); the desktop entry's
    // StartupWMClass says the same.
    wxTheApp->SetAppDisplayName(wxString::FromUTF8(identity.name));
    // What GTK shows where it names the program rather than a window.
    g_set_application_name(identity.name.c_str());
}

} // namespace clipsqueeze::shell
