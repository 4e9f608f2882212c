#include "shell/file_dialogs.hpp"

#include "platform/paths.hpp"

#include <filesystem>
#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/msgdlg.h>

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
    auto chosen = finish(dialog);
    if (chosen && *chosen)
        note_chosen(**chosen);
    return chosen;
}

DialogPaths FileDialogs::open_files(const OpenDialogRequest& request) {
    wxFileDialog dialog(m_parent, "Open", wxEmptyString, wxEmptyString,
                        wildcard_for(request.filters),
                        wxFD_OPEN | wxFD_FILE_MUST_EXIST | wxFD_MULTIPLE);
    if (dialog.ShowModal() != wxID_OK)
        return std::optional<std::vector<std::string>>();
    auto chosen = dialog_paths_result(chosen_paths_bytes(dialog));
    if (chosen && *chosen)
        note_chosen((**chosen).front());
    return chosen;
}

DialogResult FileDialogs::choose_folder(const FolderDialogRequest& request) {
    // Beside the videos last chosen unless the page names a folder.
    const std::string& start =
        request.default_path.empty() ? m_chosen_folder : request.default_path;
    wxDirDialog dialog(
        m_parent, wxString::FromUTF8(request.title.empty() ? "Choose a folder" : request.title),
        wxString::FromUTF8(start), wxDD_DEFAULT_STYLE | wxDD_DIR_MUST_EXIST);
    if (dialog.ShowModal() != wxID_OK)
        return std::optional<std::string>();
    return dialog_path_result(chosen_folder_bytes(dialog));
}

void FileDialogs::note_chosen(const std::string& path) {
    const auto folder = platform::path_from_utf8(path).parent_path().u8string();
    m_chosen_folder.assign(folder.begin(), folder.end());
}

DialogResult FileDialogs::save_file(const SaveDialogRequest& request) {
    // A path opens its own folder; a bare name opens beside the video last chosen (the
    // dialog's usual folder before any).
    const std::filesystem::path suggested(
        std::u8string(reinterpret_cast<const char8_t*>(request.default_path.data()),
                      request.default_path.size()));
    const std::u8string own_folder = suggested.parent_path().u8string();
    const std::u8string folder = own_folder.empty()
                                     ? std::u8string(m_chosen_folder.begin(), m_chosen_folder.end())
                                     : own_folder;
    const auto name = suggested.filename().u8string();
    // No overwrite prompt from the dialog itself: it would ask about the typed name, while the
    // file written may be that name with the extension added. The question below is about the
    // final path.
    wxFileDialog dialog(m_parent, "Save",
                        wxString::FromUTF8(reinterpret_cast<const char*>(folder.c_str())),
                        wxString::FromUTF8(reinterpret_cast<const char*>(name.c_str())),
                        wildcard_for(request.filters), wxFD_SAVE);
    for (;;) {
        auto chosen = finish(dialog);
        if (!chosen || !*chosen)
            return chosen;
        const std::string path = with_filter_extension(**chosen, request.filters);
        std::error_code error;
        const auto type =
            std::filesystem::symlink_status(platform::path_from_utf8(path), error).type();
        // Too long, a loop, a folder that may not be searched: said as such, not asked about
        // as a file that exists.
        if (error && type != std::filesystem::file_type::not_found) {
            wxMessageDialog refuse(
                m_parent, wxString::FromUTF8("This name cannot be used: " + error.message()),
                "Save", wxOK | wxICON_ERROR);
            refuse.ShowModal();
            dialog.SetPath(wxString::FromUTF8(path));
            continue;
        }
        const bool taken = type != std::filesystem::file_type::not_found;
        if (!taken || confirm_replace(path))
            return std::optional<std::string>(path);
        // Declined: back to the dialog, on the final name, to choose again.
        dialog.SetPath(wxString::FromUTF8(path));
    }
}

bool FileDialogs::confirm_replace(const std::string& path) {
    const ReplaceQuestion question = replace_question(path);
    // A title of its own: the Save dialog it follows is a different window.
    wxMessageDialog ask(m_parent, wxString::FromUTF8(question.message), "Replace File",
                        wxYES_NO | wxNO_DEFAULT | wxICON_WARNING);
    ask.SetExtendedMessage(wxString::FromUTF8(question.extended));
    ask.SetYesNoLabels("&Replace", "&Cancel");
    return ask.ShowModal() == wxID_YES;
}

} // namespace clipsqueeze::shell
