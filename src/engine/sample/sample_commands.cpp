#include "engine/sample/sample_commands.hpp"

#include "engine/report/report_text.hpp"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace clipsqueeze::engine {

namespace {

using Args = std::vector<std::string>;

std::string seconds_text(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", seconds);
    return text;
}

void add_stretch_input(Args& args, const Stretch& stretch, const std::string& url) {
    args.insert(args.end(), {"-ss", seconds_text(stretch.start_secs), "-t",
                             seconds_text(stretch.length_secs), "-i", url});
}

// "0:V:0" for input `index`: the job's one input becomes the stretch's.
std::string for_input(const std::string& choice, std::size_t index) {
    if (choice == "0")
        return std::to_string(index);
    if (choice.starts_with("0:"))
        return std::to_string(index) + choice.substr(1);
    return choice;
}

std::string filter_chain(const std::vector<std::string>& filters) {
    std::string chain;
    for (const std::string& filter : filters) {
        if (!chain.empty())
            chain += ',';
        chain += filter;
    }
    return chain;
}

Args head() {
    return {"-y", "-hide_banner", "-nostdin", "-nostats"};
}

std::optional<double> number_after(std::string_view line, std::string_view key) {
    const auto at = line.find(key);
    if (at == std::string_view::npos)
        return std::nullopt;
    std::string_view rest = line.substr(at + key.size());
    const auto end = rest.find_first_of(" (");
    return parse_decimal_float(rest.substr(0, end));
}

} // namespace

std::optional<JobArguments> split_job_arguments(const std::vector<std::string>& args) {
    const auto input = std::find(args.begin(), args.end(), "-i");
    if (input == args.end() || input + 2 >= args.end())
        return std::nullopt;
    return JobArguments{*(input + 1), Args(input + 2, args.end() - 1)};
}

std::vector<std::string> sample_encode_arguments(const JobArguments& job,
                                                 const std::vector<Stretch>& stretches,
                                                 const std::vector<std::string>& outputs) {
    Args args = head();
    for (const Stretch& stretch : stretches)
        add_stretch_input(args, stretch, job.input);
    const bool chooses = std::find(job.output_options.begin(), job.output_options.end(), "-map") !=
                         job.output_options.end();
    for (std::size_t i = 0; i < stretches.size() && i < outputs.size(); ++i) {
        if (!chooses)
            args.insert(args.end(),
                        {"-map", std::to_string(i) + ":v:0", "-map", std::to_string(i) + ":a:0?"});
        for (std::size_t at = 0; at < job.output_options.size(); ++at) {
            const std::string& option = job.output_options[at];
            args.push_back(option);
            if ((option == "-map" || option == "-map_metadata") &&
                at + 1 < job.output_options.size())
                args.push_back(for_input(job.output_options[++at], i));
        }
        args.push_back(outputs[i]);
    }
    return args;
}

std::vector<std::string> job_video_filters(const JobRequest& request, const OutputFormat& format) {
    if (!format.video_filters.empty())
        return format.video_filters;
    if (request.resolution != "original")
        return {"scale=-2:" + request.resolution};
    return {};
}

std::string job_video_stream(const OutputFormat& format) {
    if (format.video_map.size() == 2 && format.video_map[1].starts_with("0:"))
        return format.video_map[1].substr(2);
    return "v:0";
}

std::vector<std::string> search_arguments(const std::vector<JobArguments>& jobs,
                                          const std::vector<Stretch>& stretches,
                                          const std::vector<std::string>& source_filters,
                                          const std::string& source_stream) {
    Args args = head();
    std::string graph;
    const std::string input = jobs.empty() ? std::string() : jobs.front().input;
    for (std::size_t i = 0; i < stretches.size(); ++i) {
        add_stretch_input(args, stretches[i], input);
        graph += "[" + std::to_string(i) + ":" + source_stream + "]";
    }
    graph += "concat=n=" + std::to_string(stretches.size()) + ":v=1:a=0";
    if (!source_filters.empty())
        graph += "," + filter_chain(source_filters);
    graph += ",split=" + std::to_string(jobs.size());
    for (std::size_t k = 0; k < jobs.size(); ++k)
        graph += "[v" + std::to_string(k) + "]";
    args.insert(args.end(), {"-filter_complex", graph});
    for (std::size_t k = 0; k < jobs.size(); ++k) {
        args.insert(args.end(), {"-map", "[v" + std::to_string(k) + "]"});
        // The job's video options: from its encoder to its sound.
        const auto& options = jobs[k].output_options;
        const auto video = std::find(options.begin(), options.end(), "-c:v");
        const auto audio = std::find(video, options.end(), "-c:a");
        args.insert(args.end(), video, audio);
        args.insert(args.end(), {"-ssim", "1", "-an", "-f", "null", "-"});
    }
    return args;
}

std::vector<std::string> look_arguments(const std::string& output_url,
                                        const std::string& source_url,
                                        const std::vector<Stretch>& stretches,
                                        const std::vector<std::string>& source_filters,
                                        const std::string& source_stream) {
    Args args = head();
    std::string graph;
    std::string chain = filter_chain(source_filters);
    if (!chain.empty())
        chain += ',';
    for (std::size_t i = 0; i < stretches.size(); ++i) {
        add_stretch_input(args, stretches[i], output_url);
        add_stretch_input(args, stretches[i], source_url);
        const std::string k = std::to_string(i);
        const std::string output_input = std::to_string(2 * i);
        const std::string source_input = std::to_string(2 * i + 1);
        if (!graph.empty())
            graph += ';';
        graph += "[" + output_input + ":v:0]format=yuv420p[m" + k + "];[" + source_input + ":" +
                 source_stream + "]" + chain + "format=yuv420p[s" + k + "];[s" + k + "][m" + k +
                 "]scale2ref=flags=bicubic[r" + k + "][n" + k + "];[n" + k + "][r" + k + "]ssim[o" +
                 k + "]";
    }
    args.insert(args.end(), {"-filter_complex", graph});
    for (std::size_t i = 0; i < stretches.size(); ++i)
        args.insert(args.end(), {"-map", "[o" + std::to_string(i) + "]", "-f", "null", "-"});
    return args;
}

std::vector<std::string> compare_arguments(const std::string& output_url,
                                           const std::string& source_url, double at_secs,
                                           std::uint32_t width, std::uint32_t height,
                                           const std::vector<std::string>& source_filters,
                                           const std::string& source_stream,
                                           const ComparePictureUrls& pictures) {
    Args args = head();
    const std::string at = seconds_text(at_secs);
    args.insert(args.end(), {"-ss", at, "-i", output_url, "-ss", at, "-i", source_url});
    std::string chain = filter_chain(source_filters);
    if (!chain.empty())
        chain += ',';
    const std::string graph = "[0:v:0]format=yuv420p[m];[1:" + source_stream + "]" + chain +
                              "scale=" + std::to_string(width) + ":" + std::to_string(height) +
                              ":flags=bicubic,format=yuv420p[s]";
    args.insert(args.end(), {"-filter_complex", graph});
    for (const auto& [label, url] :
         {std::pair{"[m]", &pictures.result}, std::pair{"[s]", &pictures.original}})
        args.insert(args.end(), {"-map", label, "-frames:v", "1", "-c:v", "png", "-f", "image2",
                                 "-update", "1", *url});
    return args;
}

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
            known = encoders.end() - 1;
        }
        if (const auto mean = number_after(line, "SSIM Mean Y:"))
            figures[static_cast<std::size_t>(known - encoders.begin())] = mean;
    });
    return figures;
}

} // namespace clipsqueeze::engine
