#include "engine/output/output_target.hpp"

#include "common/utf8.hpp"
#include "platform/files.hpp"
#include "platform/paths.hpp"

#include <atomic>
#include <cstdio>
#include <random>
#include <system_error>

namespace clipsqueeze::engine {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t max_name_bytes = 255;

std::string random_tag() {
    static std::atomic<unsigned> counter{0};
    static const unsigned seed = std::random_device{}();
    char tag[9];
    std::snprintf(tag, sizeof tag, "%08x", seed ^ (counter++ * 2654435761u));
    return tag;
}

// A free hidden name beside the target. ffmpeg creates the file itself, so nothing is left
// behind when it cannot be started; a random tag keeps two jobs from picking one name.
std::expected<fs::path, std::string> temporary_beside(const fs::path& target) {
    const std::string name = platform::path_to_utf8_lossy(target.filename());
    for (int attempt = 0; attempt < 16; ++attempt) {
        const fs::path candidate =
            target.parent_path() / platform::path_from_utf8(temporary_name(name, random_tag()));
        std::error_code error;
        if (fs::symlink_status(candidate, error).type() == fs::file_type::not_found)
            return candidate;
    }
    return std::unexpected(std::string(temporary_failed_prefix) + "every name tried was taken");
}

} // namespace

bool same_file(const fs::path& a, const fs::path& b) {
    std::error_code error;
    const bool a_exists = fs::exists(a, error);
    const bool b_exists = fs::exists(b, error);
    if (a_exists && b_exists)
        return fs::equivalent(a, b, error);
    const fs::path canonical_a = fs::weakly_canonical(a, error);
    if (error)
        return a.lexically_normal() == b.lexically_normal();
    const fs::path canonical_b = fs::weakly_canonical(b, error);
    if (error)
        return a.lexically_normal() == b.lexically_normal();
    return canonical_a == canonical_b;
}

std::expected<OutputPlan, std::string> plan_output(const fs::path& input, const fs::path& output) {
    if (same_file(input, output))
        return std::unexpected(std::string(output_is_input_text));
    std::error_code error;
    const fs::file_status status = fs::status(output, error);
    if (fs::is_directory(status))
        return std::unexpected(std::string(output_is_folder_text));

    OutputPlan plan{output, std::nullopt};
    if (fs::is_regular_file(status)) {
        // Through a link the linked file is replaced and the link stays.
        const bool link = fs::is_symlink(fs::symlink_status(output, error));
        const fs::path target = link ? fs::canonical(output, error) : output;
        plan.replaces = error ? output : target;
    }
    const fs::path written = plan.replaces.value_or(output);
    const fs::path folder = written.has_parent_path() ? written.parent_path() : fs::path(".");
    if (const auto writable = platform::check_folder_writable(folder); !writable)
        return std::unexpected(std::string(folder_not_writable_prefix) + writable.error());
    if (plan.replaces) {
        auto temporary = temporary_beside(*plan.replaces);
        if (!temporary)
            return std::unexpected(temporary.error());
        plan.write_to = std::move(*temporary);
    }
    return plan;
}

std::string temporary_name(std::string_view target_name, std::string_view tag) {
    const fs::path name = platform::path_from_utf8(target_name);
    const std::string extension = platform::path_to_utf8_lossy(name.extension());
    std::string stem(target_name.substr(0, target_name.size() - extension.size()));
    const std::string suffix = ".clipsqueeze-" + std::string(tag) + extension;
    const std::size_t room =
        max_name_bytes > suffix.size() + 1 ? max_name_bytes - suffix.size() - 1 : 0;
    stem.resize(utf8_cut_point(stem, room));
    return "." + stem + suffix;
}

std::expected<void, std::string> replace_with_finished(const OutputPlan& plan) {
    if (!plan.replaces)
        return {};
    std::error_code error;
    const fs::perms permissions = fs::status(*plan.replaces, error).permissions();
    if (!error)
        fs::permissions(plan.write_to, permissions, error); // best effort
    error.clear();
    fs::rename(plan.write_to, *plan.replaces, error);
    if (error)
        return std::unexpected(error.message());
    return {};
}

} // namespace clipsqueeze::engine
