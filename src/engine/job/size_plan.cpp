#include "engine/job/size_plan.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <limits>

namespace clipsqueeze::engine {

namespace {

// What MP4 adds around the streams: the sample tables grow with the frame count (about 1.2 KB a
// second measured for 25 frames/s video with AAC audio; 2 KiB leaves room for 60 frames/s), plus
// a fixed header, plus 1 % for the encoder's aim.
constexpr std::uint64_t container_bytes_per_second = 2048;
constexpr std::uint64_t container_fixed_bytes = 16384;
constexpr double rate_share = 0.99;

// Audio steps down before the picture gets near its floor: at twice the floor a video still
// looks like itself, below that every kilobit matters more to the picture than to the sound.
constexpr std::array<std::uint32_t, 3> audio_steps_kbps{128, 96, 64};
constexpr double comfortable_floors = 2.0;

// Far above any H.264 level; keeps the argument in range for a huge target on a short clip.
constexpr double max_video_kbps = 1000000.0;

// x264 sets each frame's quantiser from the cost it foresees, and learns a frame's real cost only
// as many frames later as it encodes at once (1.5 per core: 22 on a 15-core machine). On noise the
// cost is a cliff: below some quantiser the grain is coded, above it the frame is nearly free. The
// analysis at the target's average starts below the cliff, overspends for a second before it hears
// of it, climbs far above it and records frames that cost nothing there; the encode reads those
// records as cheap and codes them with all their grain. Measured on 720p testsrc2 with noise at 40:
// files of 1.2 to 2.2 times the target, and a second attempt on the same records over again. A
// ceiling in both passes keeps every stretch near the average, so neither pass swings. Twice the
// average at the most leaves an ordinary clip's busy scenes their peaks; a buffer of two seconds of
// it, not four, also lets a clip of a few seconds spend its whole share (88 % of the target at
// four on a 5 s clip, 94 % at two).
constexpr std::uint32_t peak_over_average = 2;
constexpr std::uint32_t buffer_seconds = 2;

// Counts converted from floating point stay below this, far inside 64 bits.
constexpr double largest_count = 1e15;

double container_bytes(double duration_secs) {
    return static_cast<double>(container_bytes_per_second) * std::ceil(duration_secs) +
           static_cast<double>(container_fixed_bytes);
}

// Bits a second left for the streams when the target is `target_bytes`.
double stream_kbps(double target_bytes, double duration_secs) {
    const double usable = target_bytes * rate_share - container_bytes(duration_secs);
    return usable * 8.0 / duration_secs / 1000.0;
}

// The smallest whole number of megabytes that carries the floor and the lowest audio step.
std::uint64_t smallest_target_megabytes(double duration_secs, std::uint32_t floor_kbps) {
    const double stream_bytes =
        (floor_kbps + audio_steps_kbps.back()) * 1000.0 * duration_secs / 8.0;
    const double target = (stream_bytes + container_bytes(duration_secs)) / rate_share;
    const double megabytes = std::ceil(target / static_cast<double>(bytes_per_megabyte));
    return static_cast<std::uint64_t>(std::clamp(megabytes, 1.0, largest_count));
}

std::string decimal(double value, int places) {
    std::array<char, 64> text{};
    std::snprintf(text.data(), text.size(), "%.*f", places, value);
    return text.data();
}

} // namespace

std::string size_text(std::uint64_t bytes) {
    const double value = static_cast<double>(bytes);
    if (bytes < 1024)
        return std::to_string(bytes) + " B";
    if (bytes < bytes_per_megabyte)
        return decimal(value / 1024.0, 1) + " KB";
    if (bytes < 1073741824)
        return decimal(value / 1048576.0, 1) + " MB";
    return decimal(value / 1073741824.0, 2) + " GB";
}

// About 0.02 bits per pixel at 30 frames/s: 640x360 at 150 kb/s, 1280x720 at 500 kb/s. Below
// that x264 smears motion into blocks. Larger pictures need a little less per pixel (their
// blocks cover less of the scene), small ones a little more.
std::uint32_t video_floor_kbps(std::uint32_t height) {
    if (height <= 240)
        return 80;
    if (height <= 360)
        return 150;
    if (height <= 480)
        return 250;
    if (height <= 720)
        return 500;
    if (height <= 1080)
        return 1000;
    return 2000;
}

std::expected<BitratePlan, std::string> plan_bitrates(const SizeGoal& goal) {
    if (!(goal.duration_secs > 0.0) || !std::isfinite(goal.duration_secs))
        return std::unexpected(std::string("Cannot aim at a size without the video's duration"));
    if (goal.input_bytes > 0 && goal.target_bytes >= goal.input_bytes) {
        return std::unexpected("The video is already " + size_text(goal.input_bytes) +
                               ", within the " + megabytes_text(goal.target_bytes) +
                               " target: there is nothing to gain");
    }
    const std::uint32_t floor = video_floor_kbps(goal.height);
    const double total = stream_kbps(static_cast<double>(goal.target_bytes), goal.duration_secs);
    BitratePlan plan;
    plan.audio_kbps = audio_steps_kbps.back();
    for (const std::uint32_t audio : audio_steps_kbps) {
        if (total - audio >= comfortable_floors * floor) {
            plan.audio_kbps = audio;
            break;
        }
    }
    const double video = total - plan.audio_kbps;
    if (!(video >= floor)) {
        return std::unexpected(
            "Target too small for a " + duration_text(goal.duration_secs) +
            " video: choose at least " +
            std::to_string(smallest_target_megabytes(goal.duration_secs, floor)) + " MB");
    }
    plan.video_kbps = static_cast<std::uint32_t>(std::floor(std::min(video, max_video_kbps)));
    return plan;
}

RateCeiling video_ceiling(std::uint32_t video_kbps) {
    const auto times = [video_kbps](std::uint32_t factor) {
        const std::uint64_t product = std::uint64_t{video_kbps} * factor;
        return static_cast<std::uint32_t>(
            std::min<std::uint64_t>(product, std::numeric_limits<std::uint32_t>::max()));
    };
    return RateCeiling{.peak_kbps = times(peak_over_average),
                       .buffer_kbits = times(buffer_seconds)};
}

std::uint32_t lower_video_kbps(std::uint32_t video_kbps, std::uint64_t target_bytes,
                               std::uint64_t actual_bytes) {
    if (actual_bytes == 0)
        return video_kbps;
    // Scaled by the whole file's overshoot, though only the picture changes: the extra cut, and
    // a further 3 %, is what makes one more attempt enough.
    const double scaled = static_cast<double>(video_kbps) * static_cast<double>(target_bytes) /
                          static_cast<double>(actual_bytes) * 0.97;
    return scaled < 1.0 ? 1 : static_cast<std::uint32_t>(std::floor(scaled));
}

std::string over_target_text(std::uint64_t target_bytes, std::uint64_t actual_bytes) {
    const std::uint64_t over = actual_bytes > target_bytes ? actual_bytes - target_bytes : 0;
    return "Could not fit the " + megabytes_text(target_bytes) + " target: the new file is " +
           size_text(actual_bytes) + ", " + size_text(over) + " too large";
}

std::string megabytes_text(std::uint64_t bytes) {
    if (bytes > 0 && bytes % bytes_per_megabyte == 0)
        return std::to_string(bytes / bytes_per_megabyte) + " MB";
    return size_text(bytes);
}

std::string duration_text(double seconds) {
    const double whole = std::isfinite(seconds) && seconds > 0.0
                             ? std::floor(std::min(seconds, largest_count))
                             : 0.0;
    const auto total = static_cast<std::uint64_t>(whole);
    const std::uint64_t hours = total / 3600;
    const std::uint64_t minutes = total % 3600 / 60;
    const std::uint64_t secs = total % 60;
    const auto two = [](std::uint64_t n) { return (n < 10 ? "0" : "") + std::to_string(n); };
    if (hours > 0)
        return std::to_string(hours) + ":" + two(minutes) + ":" + two(secs);
    return std::to_string(minutes) + ":" + two(secs);
}

} // namespace clipsqueeze::engine
