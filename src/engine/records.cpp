/*
 * Maps a job status to fixed text, with no allocation.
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
    // Reached only by a value outside the enumerators.
    return "error";
}

} // namespace clipsqueeze::engine
