#include "engine/job/two_pass.hpp"

#include <algorithm>

namespace clipsqueeze::engine {

EncodePlan pass_plan(const JobRequest& request, Pass pass, const BitratePlan& plan,
                     const std::string& passlog_prefix, const std::string& output,
                     const OutputFormat& format) {
    JobRequest writing = request;
    writing.output_path = output;
    EncodePlan encode = job_plan(writing, format);
    const bool analyse = pass == Pass::analyse;
    encode.video.rate = Bitrate{plan.video_kbps, video_ceiling(plan.video_kbps)};
    encode.video.pass = EncoderPass{analyse ? 1u : 2u, passlog_prefix};
    if (analyse) {
        encode.streams.audio_track.reset();
        encode.streams.text_subtitles.clear();
        encode.audio.reset();
        encode.subtitle_encoder.clear();
        encode.keep_metadata = false;
        encode.muxer = Muxer::discard;
    } else {
        encode.audio->kbps = plan.audio_kbps;
    }
    return encode;
}

void place_on_bar(Pass pass, CompressProgress& message) {
    const bool analyse = pass == Pass::analyse;
    const double start = analyse ? 0.0 : analysis_share;
    const double width = analyse ? analysis_share : 1.0 - analysis_share;
    // A pass's first reports can stand before its start: ffmpeg says 0 before the first frame is
    // out and then that frame's decoding time, one frame below 0 when the encoder reorders
    // frames. On the job's bar that would reach back into the part before; it stays at the
    // start. (The position itself goes on as reported.)
    message.progress = start + width * std::max(message.progress, 0.0);
    message.pass = static_cast<std::uint32_t>(pass);
}

} // namespace clipsqueeze::engine
