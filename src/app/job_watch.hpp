// Watches the page's compressions from outside the commands: records the files they finish
// (what "show in folder" may open) and tells when each one ends (for the finish notification).
// Threading: watch() may be called from any thread; the sinks it makes run on job threads, and
// `on_end` is called there.
#pragma once

#include "engine/job/written_outputs.hpp"
#include "engine/records.hpp"

#include <functional>
#include <string>

namespace clipsqueeze::app {

struct JobEnd {
    bool done = false;
    std::string error;       // an "error" message's text
    std::string input_path;  // as the call named it
    std::string output_path; // a "done" message's path
};

class JobWatch {
public:
    JobWatch(engine::WrittenOutputs outputs, std::function<void(JobEnd)> on_end);

    // The sink of the job on `input_path`, watched: the first "done" or "error" ends the job.
    engine::ProgressSink watch(std::string input_path, engine::ProgressSink sink) const;

private:
    engine::WrittenOutputs m_outputs;
    std::function<void(JobEnd)> m_on_end;
};

} // namespace clipsqueeze::app
