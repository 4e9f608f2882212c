/*
 * Builds the argument lists of four kinds of ffmpeg run (encoding samples, searching a rate
 * factor, measuring a look, taking comparison pictures) and reads SSIM figures back from the
 * reports. Each builder starts from the same head, then adds inputs, then filters and outputs.
 * Filters and maps name inputs by number, so the order in which inputs are added must match the
 * numbers written into the graph. Results carry no rate factor or stretch, only their order, which
 * callers rely on.
 */
#include "engine/sample/sample_commands.hpp"

#include "engine/report/report_text.hpp"

#include <algorithm>
#include <utility>

namespace clipsqueeze::engine {

namespace {

using Args = std::vector<std::string>;

void add(Args& args, const Args& part) {
    args.insert(args.end(), part.begin(), part.end());
}

void add_stretch_input(Args& args, const Stretch& stretch, const std::string& url) {
    add(args, input_arguments({url, stretch.start_secs, stretch.length_secs}));
}

// The chain put before a later filter: "" or "a,b,".
std::string leading_chain(const EncodePlan& job) {
    // The trailing comma lets a caller append its own filter directly; an empty chain stays empty,
    // since a lone comma would break the graph.
    std::string chain = filter_chain_text(job.video_filters);
    if (!chain.empty())
        chain += ',';
    return chain;
}

// Overwrites outputs without asking, keeps ffmpeg off the console's input, and leaves the running
// progress line out of the report.
Args head() {
    return {"-y", "-hide_banner", "-nostdin", "-nostats"};
}

// Reads up to the next space or bracket: for the key "All:", the text "All:0.987 (18.9)" gives
// 0.987. With neither after it, the rest of the line is read.
std::optional<double> number_after(std::string_view line, std::string_view key) {
    const auto at = line.find(key);
    if (at == std::string_view::npos)
        return std::nullopt;
    std::string_view rest = line.substr(at + key.size());
    const auto end = rest.find_first_of(" (");
    return parse_decimal_float(rest.substr(0, end));
}

} // namespace

std::vector<std::string> sample_encode_arguments(const EncodePlan& job,
                                                 const std::vector<Stretch>& stretches,
                                                 const std::vector<std::string>& outputs) {
    Args args = head();
    for (const Stretch& stretch : stretches)
        add_stretch_input(args, stretch, job.input.url);
    // Every output reuses the job's whole plan; only its address changes from sample to sample.
    EncodePlan sample = job;
    // Stops at the shorter list, so a stretch without an output address is an input that no output
    // uses.
    for (std::size_t i = 0; i < stretches.size() && i < outputs.size(); ++i) {
        const std::string input = std::to_string(i);
        // Left to itself, ffmpeg picks streams from among all inputs, so each output is tied to
        // its own stretch. The question mark lets a clip without sound through. When the job names
        // streams, output_arguments gets the input's number instead.
        if (!job.streams.names_any())
            args.insert(args.end(), {"-map", input + ":v:0", "-map", input + ":a:0?"});
        sample.output_url = outputs[i];
        add(args, output_arguments(sample, i));
    }
    return args;
}

std::vector<std::string> search_arguments(const std::vector<EncodePlan>& jobs,
                                          const std::vector<Stretch>& stretches) {
    Args args = head();
    if (jobs.empty())
        return args;
    // Input, streams and filters come from the first plan alone, so the plans must differ only in
    // their encoder settings.
    const EncodePlan& source = jobs.front();
    const std::string stream = video_stream_specifier(source.streams);
    std::string graph;
    for (std::size_t i = 0; i < stretches.size(); ++i) {
        add_stretch_input(args, stretches[i], source.input.url);
        graph += "[" + std::to_string(i) + ":" + stream + "]";
    }
    // The stretches are joined into one picture stream, so each encoder reports one figure over
    // all of them. Filters run once, ahead of the split: two stretches, two jobs and no filters
    // end the graph with "concat=n=2:v=1:a=0,split=2[v0][v1]".
    graph += "concat=n=" + std::to_string(stretches.size()) + ":v=1:a=0";
    if (!source.video_filters.empty())
        graph += "," + filter_chain_text(source.video_filters);
    graph += ",split=" + std::to_string(jobs.size());
    for (std::size_t k = 0; k < jobs.size(); ++k)
        graph += "[v" + std::to_string(k) + "]";
    args.insert(args.end(), {"-filter_complex", graph});
    for (std::size_t k = 0; k < jobs.size(); ++k) {
        args.insert(args.end(), {"-map", "[v" + std::to_string(k) + "]"});
        // The job's encoder alone, on the graph's copy: no sound, nothing written.
        EncodePlan measured;
        measured.video = jobs[k].video;
        measured.video.measure_ssim = true;
        measured.muxer = Muxer::discard;
        add(args, output_arguments(measured));
    }
    return args;
}

std::vector<std::string> look_arguments(const std::string& output_url, const EncodePlan& job,
                                        const std::vector<Stretch>& stretches) {
    Args args = head();
    std::string graph;
    const std::string chain = leading_chain(job);
    const std::string source_stream = video_stream_specifier(job.streams);
    for (std::size_t i = 0; i < stretches.size(); ++i) {
        // Inputs go in pairs, the output first: stretch 0 has inputs 0 and 1, stretch 1 has 2 and
        // 3. The numbers below depend on this order.
        add_stretch_input(args, stretches[i], output_url);
        add_stretch_input(args, stretches[i], job.input.url);
        const std::string k = std::to_string(i);
        const std::string output_input = std::to_string(2 * i);
        const std::string source_input = std::to_string(2 * i + 1);
        if (!graph.empty())
            graph += ';';
        // The ssim filter needs two pictures of one size and format. Both sides become yuv420p,
        // and scale2ref fits its first input, the filtered source, to the second, the output; r is
        // the scaled source and n the output passed through.
        graph += "[" + output_input + ":v:0]format=yuv420p[m" + k + "];[" + source_input + ":" +
                 source_stream + "]" + chain + "format=yuv420p[s" + k + "];[s" + k + "][m" + k +
                 "]scale2ref=flags=bicubic[r" + k + "][n" + k + "];[n" + k + "][r" + k + "]ssim[o" +
                 k + "]";
    }
    args.insert(args.end(), {"-filter_complex", graph});
    // Each stretch's ssim result needs an output of its own to be drawn through the graph; the
    // null one discards the pictures and leaves the figure in the report.
    for (std::size_t i = 0; i < stretches.size(); ++i)
        args.insert(args.end(), {"-map", "[o" + std::to_string(i) + "]", "-f", "null", "-"});
    return args;
}

// Takes one picture from each file at the same time. Only the source is scaled, so width and
// height must be the output's own for the two pictures to match.
std::vector<std::string> compare_arguments(const std::string& output_url, const EncodePlan& job,
                                           double at_secs, std::uint32_t width,
                                           std::uint32_t height,
                                           const ComparePictureUrls& pictures) {
    Args args = head();
    add(args, input_arguments({output_url, at_secs}));
    add(args, input_arguments({job.input.url, at_secs}));
    const std::string graph = "[0:v:0]format=yuv420p[m];[1:" + video_stream_specifier(job.streams) +
                              "]" + leading_chain(job) + "scale=" + std::to_string(width) + ":" +
                              std::to_string(height) + ":flags=bicubic,format=yuv420p[s]";
    args.insert(args.end(), {"-filter_complex", graph});
    // One frame each; the update option lets the image writer use a plain file name instead of a
    // numbered pattern.
    for (const auto& [label, url] :
         {std::pair{"[m]", &pictures.result}, std::pair{"[s]", &pictures.original}})
        args.insert(args.end(), {"-map", label, "-frames:v", "1", "-c:v", "png", "-f", "image2",
                                 "-update", "1", *url});
    return args;
}

// One figure per filter line, in report order. A line whose total cannot be read is left out, so
// callers must compare the count with the stretches they asked for.
std::vector<double> parse_ssim_filter(std::string_view report) {
    std::vector<double> figures;
    for_each_report_line(report, [&](std::string_view line) {
        if (line.find("SSIM Y:") == std::string_view::npos)
            return;
        if (const auto all = number_after(line, "All:"))
            figures.push_back(*all);
    });
    return figures;
}

// Encoders are told apart by the text after the @ in their line tag, and keep the place of their
// first line. If A speaks before B but B's SSIM line comes first, A's figure is still first. An
// encoder that never gives a mean keeps an empty entry.
std::vector<std::optional<double>> parse_encoder_ssims(std::string_view report) {
    std::vector<std::string_view> encoders;
    std::vector<std::optional<double>> figures;
    constexpr std::string_view tag = "[libx264 @ ";
    for_each_report_line(report, [&](std::string_view line) {
        if (!line.starts_with(tag))
            return;
        const auto end = line.find(']');
        if (end == std::string_view::npos)
            return;
        const std::string_view encoder = line.substr(tag.size(), end - tag.size());
        auto known = std::find(encoders.begin(), encoders.end(), encoder);
        if (known == encoders.end()) {
            encoders.push_back(encoder);
            figures.emplace_back();
            // Adding to the vector can move it, so the iterator is taken afresh before its index
            // is used.
            known = encoders.end() - 1;
        }
        if (const auto mean = number_after(line, "SSIM Mean Y:"))
            figures[static_cast<std::size_t>(known - encoders.begin())] = mean;
    });
    return figures;
}

} // namespace clipsqueeze::engine
