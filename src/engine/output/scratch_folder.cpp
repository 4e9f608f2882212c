/*
 * Ties each scratch folder's life to one object and lists the live ones in a set shared by the
 * whole process. The constructor enters the path; the destructor, or remove_scratch_folders() at
 * program end, deletes the folder and takes the path out, both under the set's lock.
 */
#include "engine/output/scratch_folder.hpp"

#include "platform/files.hpp"

#include <mutex>
#include <set>
#include <system_error>
#include <utility>

namespace clipsqueeze::engine {

namespace {

struct LiveFolders {
    std::mutex mutex;
    std::set<std::filesystem::path> paths;
};

// Never destroyed: a job thread may still finish and remove its folder while the program ends.
LiveFolders& live_folders() {
    static auto* live = new LiveFolders;
    return *live;
}

void remove_folder(const std::filesystem::path& path) {
    // The destructor comes through here, so a failed removal is dropped, not thrown.
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

} // namespace

std::expected<ScratchFolder, std::string> ScratchFolder::create(const std::filesystem::path& parent,
                                                                const std::string& prefix) {
    auto made = platform::make_private_folder(parent, prefix);
    if (!made)
        return std::unexpected(made.error());
    return ScratchFolder(std::move(*made));
}

ScratchFolder::ScratchFolder(std::filesystem::path path) : m_path(std::move(path)) {
    LiveFolders& live = live_folders();
    std::lock_guard lock(live.mutex);
    live.paths.insert(m_path);
}

// The set is keyed by path, so a move leaves it alone; the emptied source then skips its
// destructor's work.
ScratchFolder::ScratchFolder(ScratchFolder&& other) noexcept
    : m_path(std::exchange(other.m_path, {})) {}

ScratchFolder::~ScratchFolder() {
    if (m_path.empty())
        return;
    LiveFolders& live = live_folders();
    // Held during the removal too, so this and remove_scratch_folders() never delete one tree at
    // once. Whichever comes second finds nothing left.
    std::lock_guard lock(live.mutex);
    remove_folder(m_path);
    live.paths.erase(m_path);
}

void remove_scratch_folders() {
    LiveFolders& live = live_folders();
    std::lock_guard lock(live.mutex);
    for (const auto& path : live.paths)
        remove_folder(path);
    live.paths.clear();
}

} // namespace clipsqueeze::engine
