/*
 * Maps a job's status and stage to fixed words; a value outside either enum reads as "error" or
 * "encode" instead of running off the function's end.
 */
#include "engine/records.hpp"

namespace clipsqueeze::engine {

std::string_view status_name(JobStatus status) {
    switch (status) {
    case JobStatus::compressing:
        return "compressing";
    case JobStatus::done:
        return "done";
    case JobStatus::error:
        return "error";
    }
    return "error";
}

std::string_view stage_name(JobStage stage) {
    switch (stage) {
    case JobStage::search:
        return "search";
    case JobStage::encode:
        return "encode";
    }
    return "encode";
}

} // namespace clipsqueeze::engine
