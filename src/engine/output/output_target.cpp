/*
 * Chooses where a job's output goes and puts the finished file there. plan_output() refuses
 * unusable paths and, as its last step, creates the temporary on disk, so a plan it returns stands
 * for a real file that must later be placed, removed or kept. place_finished() takes a finished
 * file, remove_unfinished() a broken-off one, and keep_finished() is the fallback when placing
 * fails. They share only the plan, which the last three leave unchanged, and the file system,
 * which may change between calls.
 */
#include "engine/output/output_target.hpp"

#include "engine/output/output_names.hpp"
#include "engine/output/temporary_tag.hpp"
#include "engine/process/local_path.hpp"
#include "platform/files.hpp"
#include "platform/paths.hpp"

#include <cstdint>
#include <system_error>

namespace clipsqueeze::engine {

namespace fs = std::filesystem;

namespace {

// A hidden file beside the target, created here and only here: another job, or another program,
// can never be handed the same one. A random tag keeps two jobs from trying one name.
std::expected<fs::path, std::string> temporary_beside(const fs::path& target) {
    const std::string name = platform::path_to_utf8_lossy(target.filename());
    for (int attempt = 0; attempt < 16; ++attempt) {
        const fs::path candidate =
            target.parent_path() / platform::path_from_utf8(temporary_name(name, temporary_tag()));
        const auto created = platform::create_new_file(candidate);
        if (created)
            return candidate;
        // A name that is still absent was not the obstacle, so the error is real and ends the
        // search. A name in use costs only this attempt: the next one draws a new tag.
        std::error_code error;
        if (fs::symlink_status(candidate, error).type() == fs::file_type::not_found)
            return std::unexpected(std::string(temporary_failed_prefix) + created.error());
    }
    return std::unexpected(std::string(temporary_failed_prefix) + "every name tried was taken");
}

// "clip.mp4" → "clip (2).mp4", "clip (3).mp4", ...
fs::path numbered(const fs::path& output, std::uint32_t number) {
    const std::string name = platform::path_to_utf8_lossy(output.filename());
    return output.parent_path() / platform::path_from_utf8(numbered_name(name, number));
}

} // namespace

bool same_file(const fs::path& a, const fs::path& b) {
    std::error_code error;
    const bool a_exists = fs::exists(a, error);
    const bool b_exists = fs::exists(b, error);
    // Hard links to one file have different canonical paths, so only equivalent() can match them,
    // and it needs both files to exist.
    if (a_exists && b_exists)
        return fs::equivalent(a, b, error);
    // A new output has no inode to compare yet. weakly_canonical() resolves the part that exists,
    // so "link/new.mp4" and "real/new.mp4" match when link leads to real.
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
    // Catches "new/" where no such folder exists; the test above knows only existing folders.
    if (!output.has_filename())
        return std::unexpected(std::string(not_a_file_name_text));
    // Too long, a loop of links, a folder that may not be searched: said as such, never taken
    // for a file that is not there.
    if (error && status.type() != fs::file_type::not_found)
        return std::unexpected(std::string(unusable_output_prefix) + error.message());
    if (fs::exists(status) && !fs::is_regular_file(status))
        return std::unexpected(std::string(not_regular_prefix) +
                               platform::path_to_utf8_lossy(output));

    // write_to holds the output path only as a placeholder until the temporary exists; a refusal
    // before that drops the plan.
    OutputPlan plan{output, output, std::nullopt};
    if (fs::is_regular_file(status)) {
        // Through a link the linked file is replaced and the link stays.
        const bool link = fs::is_symlink(fs::symlink_status(output, error));
        const fs::path target = link ? fs::canonical(output, error) : output;
        plan.replaces = error ? output : target;
    }
    // Beside the link's target, not the link: the later rename then stays within one folder, even
    // when the link leads to another file system.
    const fs::path written = plan.replaces.value_or(output);
    // A bare "clip.mp4" has an empty parent path, which names no folder to check.
    const fs::path folder = written.has_parent_path() ? written.parent_path() : fs::path(".");
    if (const auto writable = platform::check_folder_writable(folder); !writable)
        return std::unexpected(std::string(folder_not_writable_prefix) + writable.error());
    auto temporary = temporary_beside(written);
    if (!temporary)
        return std::unexpected(temporary.error());
    plan.write_to = std::move(*temporary);
    return plan;
}

std::string temporary_name(std::string_view target_name, std::string_view tag) {
    const SplitName split = split_extension(target_name);
    // With an eight-digit tag and ".mp4" the suffix takes 25 bytes. The 1 taken off the limit
    // below is for the leading dot.
    const std::string suffix = ".clipsqueeze-" + std::string(tag) + std::string(split.extension);
    return "." + fitted_name(split.stem, suffix, max_name_bytes - 1);
}

std::expected<Placed, std::string> place_finished(const OutputPlan& plan) {
    std::error_code error;
    if (plan.replaces) {
        // Copied before the rename, so the file does not first appear under its final name with
        // the temporary's permissions.
        const fs::perms permissions = fs::status(*plan.replaces, error).permissions();
        if (!error)
            fs::permissions(plan.write_to, permissions, error); // best effort
        error.clear();
        fs::rename(plan.write_to, *plan.replaces, error);
        if (error)
            return std::unexpected(error.message());
        return Placed{*plan.replaces, true};
    }
    // Number 1 is the chosen name itself. With "clip.mp4" and "clip (2).mp4" taken, the file lands
    // on "clip (3).mp4" and at_chosen_name is false. A taken name moves on to the next; an error
    // ends the loop.
    for (std::uint32_t number = 1; number < 100; ++number) {
        const fs::path target = number == 1 ? plan.output : numbered(plan.output, number);
        const auto moved = platform::move_if_absent(plan.write_to, target);
        if (!moved)
            return std::unexpected(moved.error());
        if (*moved)
            return Placed{target, number == 1};
    }
    return std::unexpected(std::string("every name tried was taken"));
}

std::optional<fs::path> remove_unfinished(const OutputPlan& plan) {
    std::error_code error;
    if (fs::symlink_status(plan.write_to, error).type() == fs::file_type::not_found)
        return std::nullopt;
    // remove() also gives false when the file vanished since the check above, so the name is
    // looked at again before it is reported as left behind.
    if (fs::remove(plan.write_to, error) || !fs::exists(fs::symlink_status(plan.write_to, error)))
        return std::nullopt;
    return plan.write_to;
}

fs::path keep_finished(const OutputPlan& plan) {
    const fs::path beside = plan.replaces.value_or(plan.output);
    // Starts at 2 because the plain name belongs to the file to be replaced or was already tried
    // by place_finished().
    for (std::uint32_t number = 2; number < 100; ++number) {
        const auto moved = platform::move_if_absent(plan.write_to, numbered(beside, number));
        if (!moved)
            break;
        if (*moved)
            return numbered(beside, number);
    }
    return plan.write_to;
}

} // namespace clipsqueeze::engine
