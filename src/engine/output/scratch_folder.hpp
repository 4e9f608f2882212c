// A private folder for temporary files (a job's pass logs, samples, the pictures of a comparison),
// removed with what it holds when its owner ends in any way, and every such folder still there
// removed at program end. Threading: any thread; the list of live folders has its own lock.
#pragma once

#include <expected>
#include <filesystem>
#include <string>

namespace clipsqueeze::engine {

class ScratchFolder {
public:
    // A new folder under `parent` that only this user can enter, its name `prefix` and a unique
    // ending.
    static std::expected<ScratchFolder, std::string>
    create(const std::filesystem::path& parent, const std::string& prefix = "clipsqueeze-passes-");

    ScratchFolder(ScratchFolder&& other) noexcept;
    ScratchFolder& operator=(ScratchFolder&&) = delete;
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    ~ScratchFolder();

    const std::filesystem::path& path() const { return m_path; }

private:
    explicit ScratchFolder(std::filesystem::path path);

    std::filesystem::path m_path; // empty once moved from
};

// Removes every scratch folder not yet removed: the program's last act when its window closes
// while a job still runs (the job's own thread never gets to clean up).
void remove_scratch_folders();

} // namespace clipsqueeze::engine
