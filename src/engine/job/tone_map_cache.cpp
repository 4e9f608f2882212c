#include "engine/job/tone_map_cache.hpp"

#include "common/utf8.hpp"
#include "engine/job/checked_table.hpp"
#include "engine/output/temporary_tag.hpp"
#include "engine/process/local_path.hpp"
#include "engine/process/tool_runner.hpp"
#include "platform/files.hpp"
#include "platform/link_safe_files.hpp"
#include "platform/paths.hpp"

#include <mutex>
#include <optional>
#include <string_view>
#include <system_error>

namespace clipsqueeze::engine {

namespace fs = std::filesystem;

namespace {

// What a program killed while making a table leaves behind is removed after this long, when
// no making of this age can still be running.
constexpr auto leftover_age = std::chrono::hours(1);

constexpr std::string_view hex_digits = "0123456789abcdef";

bool is_hex(std::string_view text, std::size_t digits) {
    return text.size() == digits && text.find_first_not_of(hex_digits) == std::string_view::npos;
}

// "hlg-" or "pq-" and 16 hexadecimal digits: a table's stem after "tone-map-" as
// table_file_name writes it, of any chain.
bool is_chain_stem(std::string_view stem, std::string_view kind) {
    return stem.size() > kind.size() && stem.starts_with(kind) && stem[kind.size()] == '-' &&
           is_hex(stem.substr(kind.size() + 1), 16);
}

std::string_view kind_of(HdrTransfer transfer) {
    return transfer == HdrTransfer::hlg ? "hlg" : "pq";
}

// A table this cache wrote for `kind`, of any chain: its exact form of name, and content that
// its own digest vouches for. A user's file that only looks like one stays.
bool is_our_table(const fs::path& file, std::string_view name, std::string_view kind) {
    constexpr std::string_view prefix = "tone-map-";
    constexpr std::string_view suffix = ".cube";
    if (!name.starts_with(prefix) || !name.ends_with(suffix) ||
        !is_chain_stem(name.substr(prefix.size(), name.size() - prefix.size() - suffix.size()),
                       kind))
        return false;
    const auto text = platform::read_plain_file(file);
    return text && is_checked_table(*text);
}

// A making's scratch file, of any chain, named exactly as make_table names them: "." and a
// table's stem, "." and 8 hexadecimal digits, ".rgb48" or ".cube".
bool is_our_scratch(std::string_view name) {
    constexpr std::string_view prefix = ".tone-map-";
    if (!name.starts_with(prefix))
        return false;
    name.remove_prefix(prefix.size());
    for (const std::string_view ending : {std::string_view(".rgb48"), std::string_view(".cube")}) {
        if (!name.ends_with(ending))
            continue;
        const std::string_view rest = name.substr(0, name.size() - ending.size());
        const std::size_t dot = rest.rfind('.');
        if (dot == std::string_view::npos || !is_hex(rest.substr(dot + 1), 8))
            return false;
        const std::string_view stem = rest.substr(0, dot);
        return is_chain_stem(stem, "hlg") || is_chain_stem(stem, "pq");
    }
    return false;
}

// The tables of older chains for this transfer, and what a killed making left: only plain
// files of the names this cache writes, never through a link, never another of the folder's.
void remove_stale(const fs::path& folder, const fs::path& table, HdrTransfer transfer) {
    const std::string current = platform::path_to_utf8_lossy(table.filename());
    const auto now = fs::file_time_type::clock::now();
    std::error_code error;
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
        const std::string name = platform::path_to_utf8_lossy(entry->path().filename());
        if (platform::is_link(entry->path()) || name == current)
            continue;
        std::error_code entry_error;
        const bool leftover = is_our_scratch(name) && entry->is_regular_file(entry_error) &&
                              now - entry->last_write_time(entry_error) > leftover_age &&
                              !entry_error;
        if (leftover || is_our_table(entry->path(), name, kind_of(transfer)))
            fs::remove(entry->path(), entry_error);
    }
}

// Why the file at `table` is not a table to use; nothing when it is one.
std::optional<std::string> fault_of(const fs::path& table) {
    const auto text = platform::read_plain_file(table);
    if (!text)
        return text.error();
    if (!is_checked_table(*text))
        return std::string("not the table that was written");
    return std::nullopt;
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
    if (platform::is_link(folder))
        return std::unexpected(std::string("the cache folder is a link"));
    remove_stale(folder, table, transfer);

    const std::string aside =
        "." + platform::path_to_utf8_lossy(table.stem()) + "." + temporary_tag();
    const Scratch scratch{folder / platform::path_from_utf8(aside + ".rgb48"),
                          folder / platform::path_from_utf8(aside + ".cube")};
    if (auto sampled = sample(app, transfer, scratch.samples); !sampled)
        return sampled;
    const auto samples = platform::read_plain_file(scratch.samples);
    if (!samples)
        return std::unexpected(std::string("ffmpeg wrote no table"));
    const auto cube = cube_text(*samples);
    if (!cube)
        return std::unexpected(cube.error());
    // On the disk before its name is: a power cut after the rename leaves the whole table or
    // none, never a name for zeros.
    if (auto written = platform::write_new_file_synced(scratch.text, checked_table_text(*cube));
        !written)
        return std::unexpected("cannot write the table: " + written.error());
    // Replaces whatever had the name (a damaged table, a link: the link itself, never what it
    // points to); another program's table put there meanwhile is as good.
    if (auto placed = platform::replace_file(scratch.text, table); !placed && fault_of(table))
        return std::unexpected("cannot put the table in place: " + placed.error());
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
    // A link may lead into a folder of the user's own, whose files are not the cache's to read
    // or remove.
    if (platform::is_link(*folder))
        return std::unexpected(std::string("the cache folder is a link"));
    const fs::path table = *folder / platform::path_from_utf8(table_file_name(transfer));
    // The filter is handed the path as UTF-8 text.
    if (platform::path_from_utf8(platform::path_to_utf8_lossy(table)) != table)
        return std::unexpected(std::string("the cache folder's name is not valid text"));
    // Read whole and checked on every job (9 MB, a few milliseconds): a table is believed for
    // its content, not its size.
    if (!fault_of(table))
        return table;
    static std::mutex making;
    const std::lock_guard lock(making);
    if (!fault_of(table))
        return table;
    if (auto made = make_table(app, transfer, table); !made)
        return std::unexpected(made.error());
    return table;
}

} // namespace clipsqueeze::engine
