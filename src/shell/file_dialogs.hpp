// The native Open, Save and folder dialogs behind the bridge's dialog commands.
// Threading: main thread only (modal dialogs).
#pragma once

#include "shell/bridge.hpp"

#include <string>
#include <vector>

class wxDirDialog;
class wxFileDialog;
class wxWindow;

namespace clipsqueeze::shell {

class FileDialogs : public DialogService {
public:
    explicit FileDialogs(wxWindow* parent) : m_parent(parent) {}

    DialogResult open_file(const OpenDialogRequest& request) override;
    DialogPaths open_files(const OpenDialogRequest& request) override;
    DialogResult save_file(const SaveDialogRequest& request) override;
    DialogResult choose_folder(const FolderDialogRequest& request) override;
    void note_chosen(const std::string& path) override;

private:
    // Asks before the final Save path replaces an existing file; true for "Replace".
    bool confirm_replace(const std::string& path);

    wxWindow* m_parent;
    // The folder of the video last chosen: where a bare default name is saved.
    std::string m_chosen_folder;
};

// Platform parts: whether filter patterns need spelling out in both letter cases, and the
// chosen paths' bytes (UTF-8 expected) exactly as the dialog holds them.
bool filters_match_case();
std::string chosen_path_bytes(wxFileDialog& dialog);
std::vector<std::string> chosen_paths_bytes(wxFileDialog& dialog);
std::string chosen_folder_bytes(wxDirDialog& dialog);

} // namespace clipsqueeze::shell
