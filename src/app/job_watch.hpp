// Watches the page's compressions from outside the commands: records the files they finish
// (what "show in folder" may open) and tells when each one ends (for the finish notification).
// Threading: note_call and the channel factory run on the main thread, as the dispatcher's do;
// the sinks run on job threads, and `on_end` is called there.
#pragma once

#include "app/dispatcher.hpp"
#include "engine/written_outputs.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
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

    // A page call about to be dispatched: a call with a channel and an input is a job.
    void note_call(const CommandCall& call);
    // The dispatcher's channels, each watched: the first "done" or "error" ends the job.
    ChannelFactory watch(ChannelFactory channels);

private:
    engine::WrittenOutputs m_outputs;
    std::function<void(JobEnd)> m_on_end;
    std::map<std::uint64_t, std::string> m_inputs; // by channel, until the channel is bound
};

} // namespace clipsqueeze::app
