// One job per output within this program: a job holds a claim on the file it will write for as
// long as it runs, and a second job for the same file, by any spelling of its path, is refused
// before it starts. (Other programs are kept apart by the job's own temporary file.)
// Threading: any thread; the claims have their own lock.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace clipsqueeze::engine {

inline constexpr std::string_view output_claimed_text =
    "Another compression is already writing this file";

class OutputClaim {
public:
    // The file's identity is its canonical folder and name, so "a/./b.mp4" and a linked folder
    // reach the same claim.
    static std::expected<OutputClaim, std::string> claim(const std::filesystem::path& output);

    OutputClaim(OutputClaim&& other) noexcept;
    OutputClaim& operator=(OutputClaim&&) = delete;
    OutputClaim(const OutputClaim&) = delete;
    OutputClaim& operator=(const OutputClaim&) = delete;
    ~OutputClaim();

private:
    explicit OutputClaim(std::filesystem::path identity);

    std::filesystem::path m_identity; // empty once moved from
};

} // namespace clipsqueeze::engine
