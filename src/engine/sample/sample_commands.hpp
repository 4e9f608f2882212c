// The ffmpeg argument lists of the sampling runs, made from a job's own list so that samples are
// encoded with exactly the job's settings, and the readers of what those runs report. Pure.
#pragma once

#include "engine/job/job_request.hpp"
#include "engine/job/output_format.hpp"
#include "engine/sample/sample_plan.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace clipsqueeze::engine {

// A job's list cut at its input: what comes before "-i", the input, what comes after it up to
// the output (the job's output options), and the output. None for a list without "-i" and an
// output after it.
struct JobArguments {
    std::string input;
    std::vector<std::string> output_options;
};
std::optional<JobArguments> split_job_arguments(const std::vector<std::string>& args);

// One ffmpeg that encodes every stretch to its own file, `outputs[i]` for `stretches[i]` (as
// "file:" URLs), each with the job's output options; stream choices that name the job's one
// input name the stretch's. A job that leaves the choice to ffmpeg gets its video and its first
// sound track chosen explicitly, since every stretch is an input of its own.
std::vector<std::string> sample_encode_arguments(const JobArguments& job,
                                                 const std::vector<Stretch>& stretches,
                                                 const std::vector<std::string>& outputs);

// The filters the job puts between its source and the encoder ("-vf"'s chain, empty for none).
std::vector<std::string> job_video_filters(const JobRequest& request, const OutputFormat& format);
// The source's video stream as the job chooses it, as a stream specifier ("V:0", "v:0").
std::string job_video_stream(const OutputFormat& format);

// One ffmpeg that joins the stretches of the source, puts them through the job's filters once
// and encodes them with each job's video options (one job a rate factor), each encoder
// measuring its own SSIM against what it was given; nothing is written. The search runs this
// once per round.
std::vector<std::string> search_arguments(const std::vector<JobArguments>& jobs,
                                          const std::vector<Stretch>& stretches,
                                          const std::vector<std::string>& source_filters,
                                          const std::string& source_stream);

// One ffmpeg that measures, for each stretch, the output against the source put through the
// job's filters and scaled to the output's size, with ffmpeg's ssim filter.
std::vector<std::string> look_arguments(const std::string& output_url,
                                        const std::string& source_url,
                                        const std::vector<Stretch>& stretches,
                                        const std::vector<std::string>& source_filters,
                                        const std::string& source_stream);

// One ffmpeg that takes the picture at `at_secs` of the output and of the source, the source's
// put through the job's filters and scaled to the output's `width` x `height`, each as one PNG
// (the URLs are "file:" ones). Both go through 4:2:0 first, so that they differ only by what the
// encoder did.
struct ComparePictureUrls {
    std::string original;
    std::string result;
};
std::vector<std::string> compare_arguments(const std::string& output_url,
                                           const std::string& source_url, double at_secs,
                                           std::uint32_t width, std::uint32_t height,
                                           const std::vector<std::string>& source_filters,
                                           const std::string& source_stream,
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
