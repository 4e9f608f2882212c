#include "shell/file_dialogs.hpp"

#include <filesystem>
#include <wx/filedlg.h>

namespace clipsqueeze::shell {

namespace {

wxString wildcard_for(const std::vector<FileFilter>& filters) {
    const std::string wildcard = dialog_wildcard(filters, filters_match_case());
    return wildcard.empty() ? wxString(wxFileSelectorDefaultWildcardStr)
                            : wxString::FromUTF8(wildcard);
}

DialogResult finish(wxFileDialog& dialog) {
    // GetPath() is not empty after Cancel on GTK: only OK counts.
    if (dialog.ShowModal() != wxID_OK)
        return std::optional<std::string>();
    return dialog_path_result(chosen_path_bytes(dialog));
}

} // namespace

DialogResult FileDialogs::open_file(const OpenDialogRequest& request) {
    wxFileDialog dialog(m_parent, "Open", wxEmptyString, wxEmptyString,
                        wildcard_for(request.filters), wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    return finish(dialog);
}

DialogResult FileDialogs::save_file(const SaveDialogRequest& request) {
    // A bare default name opens in the dialog's usual folder; a path opens its own folder.
    const std::filesystem::path suggested(
        std::u8string(reinterpret_cast<const char8_t*>(request.default_path.data()),
                      request.default_path.size()));
    const auto folder = suggested.parent_path().u8string();
    const auto name = suggested.filename().u8string();
    wxFileDialog dialog(m_parent, "Save",
                        wxString::FromUTF8(reinterpret_cast<const char*>(folder.c_str())),
                        wxString::FromUTF8(reinterpret_cast<const char*>(name.c_str())),
                        wildcard_for(request.filters), wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    return finish(dialog);
}

} // namespace clipsqueeze::shell
