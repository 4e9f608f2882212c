// An MP4 as the program reads one without ffmpeg: a source's movie box (its keyframes and frame
// sizes, for the estimate), a sample's weights, and whether a finished file is whole.
#include "engine/job/finished_movie.hpp"
#include "engine/report/mp4_boxes.hpp"
#include "engine/sample/sample_measure.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace clipsqueeze::engine;
    const std::string_view file(reinterpret_cast<const char*>(data), size);

    const Mp4Layout layout = mp4_layout(file);
    std::uint64_t end = 0;
    for (const Mp4Layout::Placed& box : layout.top) {
        // Each box starts where the one before it ended and lies inside the file.
        if (box.at != end || box.size < box.header || box.size > size - box.at)
            std::abort();
        end = box.at + box.size;
    }
    if (layout.whole != (end == size) && layout.top.size() < 64)
        std::abort();
    if (const auto seconds = whole_movie_seconds(layout); seconds && !(*seconds > 0.0))
        std::abort();

    const Keyframes keyframes = video_keyframes(file);
    if (!keyframes.frames.empty()) {
        std::size_t keys = 0;
        for (const StoredFrame& frame : keyframes.frames)
            keys += frame.key ? 1 : 0;
        if (keys > keyframes.times.size())
            std::abort();
    }
    if (const auto measure = measure_sample(file)) {
        // Every byte of the file is counted once.
        const std::uint64_t counted = measure->first_video_frame + measure->other_video_frames +
                                      measure->audio_bytes + measure->other_bytes +
                                      measure->table_bytes + measure->fixed_bytes;
        if (counted != size)
            std::abort();
    }
    return 0;
}
