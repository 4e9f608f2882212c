/*
 * Reads, replaces and removes the settings file. A load turns every failure into defaults and a
 * log line, so it has no error to return, while a save or a removal hands its error to the caller.
 * A save reads the old file for the keys this program does not know, writes the merged text to a
 * new file in the same folder, renames that over the old one and then clears away old leftovers.
 * No state is kept between calls; the file itself is what they share.
 */
#include "app/settings_file.hpp"

#include "diagnostics/debug_log.hpp"
#include "engine/output/temporary_tag.hpp"
#include "platform/files.hpp"
#include "platform/paths.hpp"

#include <chrono>
#include <system_error>

namespace clipsqueeze::app {

namespace fs = std::filesystem;

namespace {

// A file written aside by a program that died before its rename is removed after this long,
// when no write of that age can still be under way.
constexpr auto leftover_age = std::chrono::hours(1);

// A log that cannot be written is ignored: it must not stop settings from being loaded.
void log_line(const AppContext& app, const std::string& line) {
    (void)diagnostics::write_log(app, "[settings] " + line);
}

// For settings.json this gives ".settings.json.", to which write_aside adds a tag and ".tmp".
// remove_leftovers looks for the same prefix and ending, so the two must change together. The
// leading dot also keeps the settings file itself from matching.
std::string aside_prefix(const fs::path& file) {
    return "." + platform::path_to_utf8_lossy(file.filename()) + ".";
}

// Best effort: errors go into error codes and are dropped, since by now the new settings are in
// place. A file two hours old goes; one of ten minutes stays, as another program may still be
// writing it.
void remove_leftovers(const fs::path& file) {
    const std::string prefix = aside_prefix(file);
    const auto now = fs::file_time_type::clock::now();
    std::error_code error;
    for (fs::directory_iterator entry(file.parent_path(), error), end; !error && entry != end;
         entry.increment(error)) {
        const std::string name = platform::path_to_utf8_lossy(entry->path().filename());
        std::error_code age_error;
        if (name.starts_with(prefix) && name.ends_with(".tmp") &&
            now - entry->last_write_time(age_error) > leftover_age && !age_error)
            fs::remove(entry->path(), age_error);
    }
}

// The file's text; none, without a problem, when there is no file.
std::expected<std::optional<std::string>, std::string> read_text(const fs::path& file) {
    std::error_code error;
    const auto status = fs::status(file, error);
    // Tested before the error code, which may be set for a missing file too; the other way round,
    // a first start would be logged as a failed read.
    if (status.type() == fs::file_type::not_found)
        return std::nullopt;
    if (error)
        return std::unexpected(error.message());
    // A folder or a pipe under this name is refused before the read, which on a pipe could wait
    // without end.
    if (!fs::is_regular_file(status))
        return std::unexpected(std::string("not a regular file"));
    auto text = platform::read_whole_file(file);
    if (!text)
        return std::unexpected(text.error());
    return std::optional<std::string>(std::move(*text));
}

} // namespace

std::expected<fs::path, std::string> settings_path(const AppContext& app) {
    if (!app.config_dir)
        return std::unexpected(std::string("no settings folder"));
    // Two different failures: no means of finding the folder at all, or a lookup that failed and
    // whose reason is passed on.
    auto folder = app.config_dir();
    if (!folder)
        return std::unexpected("no settings folder: " + folder.error());
    return *folder / platform::path_from_utf8(settings_file_name);
}

StoredSettings load_settings(const AppContext& app) {
    const auto file = settings_path(app);
    if (!file) {
        log_line(app, "not kept: " + file.error());
        return {};
    }
    const std::string where = platform::path_to_utf8_lossy(*file);
    const auto text = read_text(*file);
    if (!text) {
        log_line(app, where + " cannot be read (" + text.error() + "); the defaults are used");
        return {};
    }
    // The outer result holds a read error, the inner optional a missing file; an empty file passes
    // both tests and is left to parse_settings.
    if (!*text) {
        log_line(app, "none at " + where + "; the defaults are used");
        return {};
    }
    ReadSettings read = parse_settings(**text);
    if (read.problems.empty() && read.settings == StoredSettings{})
        log_line(app, where + " holds none; the defaults are used");
    // A broken key costs only itself: the sound keys beside it are still returned.
    for (const std::string& problem : read.problems)
        log_line(app, where + ": " + problem + "; its default is used");
    return std::move(read.settings);
}

std::expected<fs::path, std::string> write_aside(const fs::path& file, std::string_view text) {
    std::error_code error;
    fs::create_directories(file.parent_path(), error);
    if (error)
        return std::unexpected("cannot make the settings folder: " + error.message());
    // Made exclusively: two writers (two programs, or two writes of one) never share one.
    const fs::path aside =
        file.parent_path() /
        platform::path_from_utf8(aside_prefix(file) + engine::temporary_tag() + ".tmp");
    if (auto written = platform::write_new_file_synced(aside, text); !written) {
        fs::remove(aside, error);
        return std::unexpected("cannot write the settings: " + written.error());
    }
    return aside;
}

std::expected<void, std::string> put_in_place(const fs::path& aside, const fs::path& file) {
    // When the rename fails, the new file is removed and the old settings stay in force.
    if (auto replaced = platform::replace_file(aside, file); !replaced) {
        std::error_code error;
        fs::remove(aside, error);
        return std::unexpected("cannot put the settings in place: " + replaced.error());
    }
    return {};
}

std::expected<void, std::string> save_settings(const AppContext& app,
                                               const StoredSettings& from_page) {
    const auto file = settings_path(app);
    if (!file)
        return std::unexpected(file.error());
    // A newer program's keys, as the file holds them now (a broken file keeps none).
    StoredSettings stored;
    // Only the unknown keys of this record are used below. A read that fails does not refuse the
    // save; the record then stays empty and adds no keys.
    if (const auto text = read_text(*file); text && *text)
        stored = parse_settings(**text).settings;
    const auto aside = write_aside(*file, settings_text(with_known_keys(from_page, stored)));
    if (!aside)
        return std::unexpected(aside.error());
    if (auto placed = put_in_place(*aside, *file); !placed)
        return placed;
    // Runs after the rename, when this save's own file no longer has its temporary name.
    remove_leftovers(*file);
    return {};
}

std::expected<void, std::string> remove_settings(const AppContext& app) {
    const auto file = settings_path(app);
    if (!file)
        return std::unexpected(file.error());
    std::error_code error;
    // Removing a file that is not there is no error, so a second reset succeeds like the first.
    // Keys of a newer program go with the file.
    fs::remove(*file, error);
    if (error)
        return std::unexpected("cannot remove the settings: " + error.message());
    return {};
}

} // namespace clipsqueeze::app
