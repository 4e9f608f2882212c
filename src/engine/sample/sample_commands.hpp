// The ffmpeg argument lists of the sampling runs, made from a job's own plan so that samples are
// encoded with exactly the job's settings, and the readers of what those runs report. Pure.
#pragma once

#include "engine/job/encode_plan.hpp"
#include "engine/sample/sample_plan.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace clipsqueeze::engine {

// One ffmpeg that encodes every stretch to its own file, `outputs[i]` for `stretches[i]` (as
// "file:" URLs), each with the job's plan for its output; the stream choices and copied tags of
// the job's one input name the stretch's. A job that leaves the choice to ffmpeg gets its video
// and its first sound track chosen explicitly, since every stretch is an input of its own.
std::vector<std::string> sample_encode_arguments(const EncodePlan& job,
                                                 const std::vector<Stretch>& stretches,
                                                 const std::vector<std::string>& outputs);

// One ffmpeg that joins the stretches of the jobs' source, puts them through the jobs' filters
// once and encodes them with each job's video settings (one job a rate factor), each encoder
// measuring its own SSIM against what it was given; nothing is written. The jobs differ only in
// their encoders: the source, its stream and its filters are the first's. The search runs this
// once per round.
std::vector<std::string> search_arguments(const std::vector<EncodePlan>& jobs,
                                          const std::vector<Stretch>& stretches);

// One ffmpeg that measures, for each stretch, the output against the job's source put through
// the job's filters and scaled to the output's size, with ffmpeg's ssim filter.
std::vector<std::string> look_arguments(const std::string& output_url, const EncodePlan& job,
                                        const std::vector<Stretch>& stretches);

// One ffmpeg that takes the picture at `at_secs` of the output and of the job's source, the
// source's put through the job's filters and scaled to the output's `width` x `height`, each as
// one PNG (the URLs are "file:" ones). Both go through 4:2:0 first, so that they differ only by
// what the encoder did.
struct ComparePictureUrls {
    std::string original;
    std::string result;
};
std::vector<std::string> compare_arguments(const std::string& output_url, const EncodePlan& job,
                                           double at_secs, std::uint32_t width,
                                           std::uint32_t height,
                                           const ComparePictureUrls& pictures);

// Each ssim filter's closing figure over all planes, in the order printed:
//   [Parsed_ssim_3 @ 0x55d6] SSIM Y:0.979354 (16.851725) U:0.988198 (19.280531) ... All:0.983028
//   (17.702590)
std::vector<double> parse_ssim_filter(std::string_view report);
// The encoders' own figures, of the luma, in the order the encoders first spoke (the order of
// the outputs, each set up as its first picture arrives):
//   [libx264 @ 0x5612f6874040] using cpu capabilities: MMX2 SSE2Fast SSSE3 SSE4.2 AVX
//   ...
//   [libx264 @ 0x5612f6874040] SSIM Mean Y:0.9820910 (17.469db)
// None for an encoder that gave no figure.
std::vector<std::optional<double>> parse_encoder_ssims(std::string_view report);

} // namespace clipsqueeze::engine
