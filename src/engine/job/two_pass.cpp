#include "engine/job/two_pass.hpp"

#include "engine/process/local_path.hpp"

#include <algorithm>

namespace clipsqueeze::engine {

std::vector<std::string> pass_arguments(const JobRequest& request, Pass pass,
                                        const BitratePlan& plan, const std::string& passlog_prefix,
                                        const std::string& output) {
    std::vector<std::string> args = input_arguments(request);
    const bool analyse = pass == Pass::analyse;
    const std::vector<std::string> video{
        "-c:v",         "libx264",      "-b:v",  std::to_string(plan.video_kbps) + "k",
        "-preset",      request.preset, "-pass", analyse ? "1" : "2",
        "-passlogfile", passlog_prefix};
    args.insert(args.end(), video.begin(), video.end());
    // The analysis only needs the picture: no audio, and the muxer that writes nothing.
    const std::vector<std::string> rest =
        analyse ? std::vector<std::string>{"-an", "-f", "null", "-"}
                : std::vector<std::string>{"-c:a",
                                           "aac",
                                           "-b:a",
                                           std::to_string(plan.audio_kbps) + "k",
                                           "-movflags",
                                           "+faststart",
                                           ffmpeg_file_url(output)};
    args.insert(args.end(), rest.begin(), rest.end());
    return args;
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
