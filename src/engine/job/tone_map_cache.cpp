#include "engine/job/tone_map_cache.hpp"

#include "common/utf8.hpp"
#include "engine/output/temporary_tag.hpp"
#include "engine/process/local_path.hpp"
#include "engine/process/tool_runner.hpp"
#include "platform/files.hpp"
#include "platform/paths.hpp"

#include <mutex>
#include <system_error>

namespace clipsqueeze::engine {

namespace fs = std::filesystem;

namespace {

// What a program killed while making a table leaves behind is removed after this long, when
// no making of this age can still be running.
constexpr auto leftover_age = std::chrono::hours(1);

bool is_whole(const fs::path& table) {
    std::error_code error;
    return fs::is_regular_file(fs::status(table, error)) &&
           fs::file_size(table, error) == cube_bytes() && !error;
}

// The tables of older chains for this transfer, and what a killed making left.
void remove_stale(const fs::path& folder, const fs::path& table) {
    const std::string current = platform::path_to_utf8_lossy(table.filename());
    const std::string kind = current.substr(0, current.rfind('-') + 1); // "tone-map-hlg-"
    const auto now = fs::file_time_type::clock::now();
    std::error_code error;
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
        const std::string name = platform::path_to_utf8_lossy(entry->path().filename());
        const bool old_table = name.starts_with(kind) && name.ends_with(".cube") && name != current;
        std::error_code age_error;
        const bool leftover = name.starts_with(".tone-map-") &&
                              now - entry->last_write_time(age_error) > leftover_age && !age_error;
        if (old_table || leftover)
            fs::remove(entry->path(), age_error);
    }
}

// Removes the scratch files of one making, whatever happens to it.
struct Scratch {
    fs::path samples;
    fs::path text;
    ~Scratch() {
        std::error_code ignored;
        fs::remove(samples, ignored);
        fs::remove(text, ignored);
    }
};

// ffmpeg's last word at "-loglevel error": why it failed, its paths as the user wrote them.
std::string last_line(std::string_view said) {
    while (!said.empty() && (said.back() == '\n' || said.back() == '\r'))
        said.remove_suffix(1);
    const std::size_t start = said.find_last_of('\n');
    const std::string line =
        decode_utf8_lossy(start == std::string_view::npos ? said : said.substr(start + 1));
    return without_file_urls(line);
}

std::expected<void, std::string> sample(const AppContext& app, HdrTransfer transfer,
                                        const fs::path& samples) {
    const std::string path = platform::path_to_utf8_lossy(samples);
    if (auto checked = check_local_path(path); !checked)
        return std::unexpected("the cache folder cannot be used: " + checked.error());
    auto command = ffmpeg_command(app, {"-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i",
                                        table_source(transfer), "-frames:v", "1", "-f", "rawvideo",
                                        ffmpeg_file_url(path)});
    if (!command)
        return std::unexpected("Failed to find ffmpeg: " + command.error());
    command->ends_with_program = true;
    const auto run = run_collected(*command, table_time_limit);
    if (!run)
        return std::unexpected("Failed to run ffmpeg: " + run.error());
    if (run->timed_out)
        return std::unexpected(std::string("ffmpeg took too long to make it"));
    if (run->exit_code != 0) {
        const std::string said = last_line(run->stderr_bytes);
        return std::unexpected("ffmpeg could not make it" + (said.empty() ? "" : ": " + said));
    }
    return {};
}

std::expected<void, std::string> make_table(const AppContext& app, HdrTransfer transfer,
                                            const fs::path& table) {
    const fs::path folder = table.parent_path();
    std::error_code error;
    fs::create_directories(folder, error);
    if (error)
        return std::unexpected("cannot make the cache folder: " + error.message());
    remove_stale(folder, table);

    const std::string aside =
        "." + platform::path_to_utf8_lossy(table.stem()) + "." + temporary_tag();
    const Scratch scratch{folder / platform::path_from_utf8(aside + ".rgb48"),
                          folder / platform::path_from_utf8(aside + ".cube")};
    if (auto sampled = sample(app, transfer, scratch.samples); !sampled)
        return sampled;
    const auto samples = platform::read_whole_file(scratch.samples);
    if (!samples)
        return std::unexpected(std::string("ffmpeg wrote no table"));
    const auto text = cube_text(*samples);
    if (!text)
        return std::unexpected(text.error());
    if (auto made = platform::create_new_file(scratch.text); !made)
        return std::unexpected("cannot write the table: " + made.error());
    if (auto written = platform::append_to_file(scratch.text, *text); !written)
        return std::unexpected("cannot write the table: " + written.error());
    // Replaces a file that is not a whole table; another program's whole one is the same.
    fs::rename(scratch.text, table, error);
    if (error && !is_whole(table))
        return std::unexpected("cannot put the table in place: " + error.message());
    return {};
}

} // namespace

std::expected<fs::path, std::string> tone_map_table(const AppContext& app, HdrTransfer transfer) {
    if (transfer == HdrTransfer::none)
        return std::unexpected(std::string("the source is not HDR"));
    if (!app.cache_dir)
        return std::unexpected(std::string("no cache folder"));
    const auto folder = app.cache_dir();
    if (!folder)
        return std::unexpected("no cache folder: " + folder.error());
    const fs::path table = *folder / platform::path_from_utf8(table_file_name(transfer));
    // The filter is handed the path as UTF-8 text.
    if (platform::path_from_utf8(platform::path_to_utf8_lossy(table)) != table)
        return std::unexpected(std::string("the cache folder's name is not valid text"));
    if (is_whole(table))
        return table;
    static std::mutex making;
    const std::lock_guard lock(making);
    if (is_whole(table))
        return table;
    if (auto made = make_table(app, transfer, table); !made)
        return std::unexpected(made.error());
    return table;
}

} // namespace clipsqueeze::engine
