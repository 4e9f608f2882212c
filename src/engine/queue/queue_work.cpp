/*
 * Binds the queue's two kinds of work to the real probe and the real compress jobs. The request's
 * goal picks the job for each file at call time.
 */
#include "engine/queue/queue_work.hpp"

#include "engine/job/compress_job.hpp"
#include "engine/job/size_job.hpp"
#include "engine/report/probe.hpp"

#include <utility>
#include <variant>

namespace clipsqueeze::engine {

QueueWork real_queue_work(const AppContext& app, const FormatNote& note) {
    // Both lambdas capture by copy because they outlive this call; references to its parameters
    // could dangle.
    auto probe = [app](const std::string& path) {
        return probe_video(app, path, probe_time_limit, ProbeRun::queue);
    };
    auto compress = [app, note](JobTicket job, const ProgressSink& sink, const JobRequest& request,
                                const std::filesystem::path& scratch) {
        // get_if gives null for any other goal, and the quality job then runs; it takes no scratch
        // folder.
        if (const auto* size = std::get_if<TargetSizeGoal>(&request.goal))
            return compress_to_size(app, std::move(job), sink, request, *size, scratch, note);
        return compress_video(app, std::move(job), sink, request,
                              std::get<QualityGoal>(request.goal), note);
    };
    return QueueWork(std::move(probe), std::move(compress));
}

} // namespace clipsqueeze::engine
