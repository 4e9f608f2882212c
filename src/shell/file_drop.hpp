// Files dropped on the window: the shell takes the drop from the web view (so WebKit never
// loads a dropped file) and tells the page what came, as the "file-drop" event.
// Threading: main thread.
#pragma once

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace clipsqueeze::shell {

inline constexpr std::string_view file_drop_event = "file-drop";

// {"count": items dropped, "path": the one local file's path or null, "folder": whether that
// path is a folder, "paths": every dropped item that is a local file or folder, in order}.
// Several items, or an item that is no local file, give a null path.
nlohmann::ordered_json file_drop_payload(const std::vector<std::string>& uris,
                                         const std::function<bool(const std::string&)>& is_folder);

// Whether a local path is a folder, as the file system says now.
bool is_folder(const std::string& path);

class FileDropTarget {
public:
    using OnDrop = std::function<void(std::vector<std::string> uris)>;

    // `widget` is the web view's GtkWidget. Every drag over it is decided here: a list of URIs
    // may be dropped (and goes to `on_drop`), anything else is refused.
    static std::unique_ptr<FileDropTarget> attach(void* widget, OnDrop on_drop);
    ~FileDropTarget();
    FileDropTarget(const FileDropTarget&) = delete;
    FileDropTarget& operator=(const FileDropTarget&) = delete;

    struct Impl;

private:
    explicit FileDropTarget(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m_impl;
};

} // namespace clipsqueeze::shell
