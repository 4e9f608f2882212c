#include "engine/report/probe.hpp"

#include "common/utf8.hpp"
#include "engine/process/local_path.hpp"
#include "engine/process/tool_runner.hpp"
#include "engine/report/absent_file.hpp"
#include "engine/report/file_name.hpp"
#include "engine/report/report_structure.hpp"
#include "engine/report/report_text.hpp"
#include "engine/report/source_facts.hpp"
#include "platform/paths.hpp"

#include <deque>
#include <filesystem>
#include <limits>
#include <mutex>
#include <system_error>
#include <utility>

namespace clipsqueeze::engine {

namespace {

// The first line of ffmpeg's own that `accept` takes, and what it returned for it.
template <typename Accept>
std::optional<std::string_view> first_own_line(std::string_view report, Accept&& accept) {
    for (const std::string_view line : report_own_lines(report)) {
        if (const std::optional<std::string_view> found = accept(line))
            return found;
    }
    return std::nullopt;
}

std::string_view strip_trailing_commas(std::string_view word) {
    while (!word.empty() && word.back() == ',')
        word.remove_suffix(1);
    return word;
}

// ASCII digits after at most one "+", no more than 4294967295.
std::optional<std::uint32_t> parse_dimension(std::string_view text) {
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    if (text.empty())
        return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        if (value > std::numeric_limits<std::uint32_t>::max())
            return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

// "1920x1080" or "640x480,"; both sides must be above 100 so that stream ids and the like
// ("0x1", "#0:0[0x1](und):") never pass for a picture size.
std::optional<std::pair<std::uint32_t, std::uint32_t>> picture_size(std::string_view word) {
    const std::size_t x = word.find('x');
    if (x == std::string_view::npos)
        return std::nullopt;
    const auto width = parse_dimension(strip_trailing_commas(word.substr(0, x)));
    const auto height = parse_dimension(strip_trailing_commas(word.substr(x + 1)));
    if (!width || !height || *width <= 100 || *height <= 100)
        return std::nullopt;
    return std::pair{*width, *height};
}

// A folder, pipe or device would leave ffmpeg waiting or reading without end. A path that
// cannot be looked at goes on, so that ffmpeg reports it as before.
std::expected<void, std::string> refuse_special_file(const std::string& file_path) {
    std::error_code error;
    const auto status = std::filesystem::status(platform::path_from_utf8(file_path), error);
    if (error || std::filesystem::is_regular_file(status))
        return {};
    return std::unexpected(std::string(not_regular_prefix) + file_path);
}

std::string timed_out_text(std::chrono::milliseconds limit) {
    const auto seconds = std::chrono::ceil<std::chrono::seconds>(limit).count();
    return "ffmpeg did not finish reading the file within " + std::to_string(seconds) +
           (seconds == 1 ? " second" : " seconds");
}

// A file as this program last saw it: a change of content shows in its size or its time of last
// change, and another ffmpeg may read it otherwise.
struct SeenFile {
    std::string path;
    std::filesystem::path tool_dir;
    std::uintmax_t size = 0;
    std::filesystem::file_time_type written;

    bool operator==(const SeenFile&) const = default;
};

std::optional<SeenFile> seen_file(const AppContext& app, const std::string& file_path) {
    if (!app.executable_dir)
        return std::nullopt;
    const auto tool_dir = app.executable_dir();
    if (!tool_dir)
        return std::nullopt;
    const std::filesystem::path path = platform::path_from_utf8(file_path);
    std::error_code error;
    SeenFile file{file_path, *tool_dir, std::filesystem::file_size(path, error), {}};
    if (error)
        return std::nullopt;
    file.written = std::filesystem::last_write_time(path, error);
    if (error)
        return std::nullopt;
    return file;
}

// The last files probed: a page probes a file, then compresses it; a queue probes a whole
// folder's files, then compresses them one by one. About a kilobyte each.
class RecentProbes {
public:
    void remember(SeenFile file, const ProbedSource& source) {
        const std::lock_guard lock(m_mutex);
        std::erase_if(m_entries, [&](const auto& entry) { return entry.first == file; });
        m_entries.emplace_back(std::move(file), source);
        if (m_entries.size() > kept)
            m_entries.pop_front();
    }

    std::optional<ProbedSource> find(const SeenFile& file) const {
        const std::lock_guard lock(m_mutex);
        for (const auto& [seen, source] : m_entries) {
            if (seen == file)
                return source;
        }
        return std::nullopt;
    }

private:
    static constexpr std::size_t kept = 1024;
    mutable std::mutex m_mutex;
    std::deque<std::pair<SeenFile, ProbedSource>> m_entries;
};

RecentProbes& recent_probes() {
    static RecentProbes probes;
    return probes;
}

} // namespace

std::optional<ProbedSource> recent_probe(const AppContext& app, const std::string& file_path) {
    if (!check_local_path(file_path))
        return std::nullopt;
    const auto file = seen_file(app, file_path);
    if (!file)
        return std::nullopt;
    return recent_probes().find(*file);
}

// A report line reads "  Duration: 00:01:23.46, start: 0.000000, bitrate: 1234 kb/s"; a still
// picture gives "  Duration: N/A, bitrate: N/A".
std::optional<double> parse_duration(std::string_view report) {
    constexpr std::string_view label = "Duration:";
    const auto after_label = first_own_line(report, [&](std::string_view line) {
        return line.starts_with(label) ? std::optional(line.substr(label.size())) : std::nullopt;
    });
    if (!after_label)
        return std::nullopt;
    std::string_view text = trim_unicode(*after_label);
    text = trim_unicode(text.substr(0, text.find(',')));

    double fields[3] = {};
    std::size_t count = 0;
    std::size_t start = 0;
    while (true) {
        const std::size_t colon = text.find(':', start);
        const std::string_view field =
            text.substr(start, colon == std::string_view::npos ? colon : colon - start);
        if (count == 3)
            return std::nullopt;
        const auto value = parse_decimal_float(field);
        if (!value)
            return std::nullopt;
        fields[count++] = *value;
        if (colon == std::string_view::npos)
            break;
        start = colon + 1;
    }
    if (count != 3)
        return std::nullopt;
    return (fields[0] * 3600.0 + fields[1] * 60.0) + fields[2];
}

// A stream line reads "  Stream #0:0[0x1](und): Video: h264 (High), yuv420p(tv, bt709,
// progressive), 1920x1080 [SAR 1:1 DAR 16:9], 30 fps, 30 tbr, 15360 tbn (default)".
std::optional<VideoStream> parse_video_stream(std::string_view report) {
    constexpr std::string_view label = "Video:";
    const auto after = first_own_line(
        report, [](std::string_view line) { return stream_line_body(line, "Video"); });
    if (!after)
        return std::nullopt;
    const std::string_view codec_part = trim_unicode(after->substr(0, after->find(label)));
    const auto codec_words = split_unicode_words(codec_part);
    if (codec_words.empty())
        return std::nullopt;

    VideoStream stream;
    stream.codec = std::string(strip_trailing_commas(codec_words.front()));
    for (const std::string_view word : split_unicode_words(*after)) {
        if (const auto size = picture_size(word)) {
            stream.width = size->first;
            stream.height = size->second;
            break;
        }
    }
    return stream;
}

ShownSize shown_size(std::uint32_t stored_width, std::uint32_t stored_height,
                     std::int32_t rotation) {
    const std::int32_t quarter = ((rotation % 360) + 360) % 360;
    if (quarter == 90 || quarter == 270)
        return {stored_height, stored_width};
    return {stored_width, stored_height};
}

std::expected<VideoInfo, std::string> probe_video(const AppContext& app,
                                                  const std::string& file_path,
                                                  std::chrono::milliseconds time_limit,
                                                  ProbeRun run) {
    auto source = probe_source(app, file_path, run, time_limit);
    if (!source)
        return std::unexpected(source.error());
    return std::move(source->info);
}

std::expected<ProbedSource, std::string> probe_source(const AppContext& app,
                                                      const std::string& file_path, ProbeRun run,
                                                      std::chrono::milliseconds time_limit) {
    if (auto checked = check_local_path(file_path); !checked)
        return std::unexpected("Invalid file path: " + checked.error());
    // ffmpeg would only say that it found nothing there; a file that is simply not there keeps
    // the duration's text, as ever.
    if (names_file_not_text(file_path))
        return std::unexpected(std::string(name_not_text));
    if (auto regular = refuse_special_file(file_path); !regular)
        return std::unexpected(regular.error());
    const std::string url = ffmpeg_file_url(file_path);
    std::vector<std::string> args{"-i", url};
    if (run == ProbeRun::job)
        args.insert(args.begin(), "-hide_banner");
    auto command = ffmpeg_command(app, std::move(args));
    if (!command)
        return std::unexpected("Failed to find ffmpeg: " + command.error());
    command->ends_with_program = true;
    command->background = run == ProbeRun::queue;
    // Taken before ffmpeg reads the file, so that a change while it reads shows later.
    const auto seen = seen_file(app, file_path);
    auto output = run_collected(*command, time_limit);
    if (!output)
        return std::unexpected("Failed to run ffmpeg: " + output.error());
    if (output->timed_out)
        return std::unexpected(timed_out_text(time_limit));

    // ffmpeg ends with a failure status here because no output file was named; only the report
    // on standard error matters, from the line that names the input on.
    const std::string whole_report = decode_utf8_lossy(output->stderr_bytes);
    const std::string_view report = report_after_input_line(whole_report, url);
    const auto duration = parse_duration(report);
    if (!duration)
        return std::unexpected(std::string(no_duration_text));
    const VideoStream stream = parse_video_stream(report).value_or(VideoStream{"unknown", 0, 0});

    const std::filesystem::path path = platform::path_from_utf8(file_path);
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    if (error)
        return std::unexpected("Cannot read file: " + error.message());
    std::uint64_t size = 0;
    if (std::filesystem::is_regular_file(status)) {
        size = std::filesystem::file_size(path, error);
        if (error)
            return std::unexpected("Cannot read file: " + error.message());
    }

    ProbedSource source;
    source.facts = parse_source_facts(report);
    VideoInfo& info = source.info;
    info.duration_secs = *duration;
    info.codec = stream.codec;
    const ShownSize shown = shown_size(stream.width, stream.height, source.facts.rotation);
    info.width = shown.width;
    info.height = shown.height;
    info.file_size_bytes = size;
    info.file_name = file_name_of(file_path);
    if (seen)
        recent_probes().remember(*seen, source);
    return source;
}

std::expected<VideoInfo, std::string> probe_file_once_seen(const AppContext& app,
                                                           const std::string& file_path) {
    auto info = probe_video(app, file_path);
    if (!info && info.error() == no_duration_text) {
        if (const auto absent = why_absent(file_path))
            return std::unexpected(std::string(*absent));
    }
    return info;
}

} // namespace clipsqueeze::engine
