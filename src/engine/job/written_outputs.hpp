// The files that compressions of this run have finished writing: what "show in folder" may open.
// Threading: every operation takes the record's lock; copies share the one record.
#pragma once

#include "engine/records.hpp"

#include <memory>
#include <mutex>
#include <set>
#include <string>

namespace clipsqueeze::engine {

class WrittenOutputs {
public:
    WrittenOutputs();

    void record(std::string path);
    // Exactly as the job was given it: the page hands back the path its "done" message named.
    bool contains(const std::string& path) const;

private:
    struct Record {
        mutable std::mutex mutex;
        std::set<std::string> paths;
    };
    std::shared_ptr<Record> m_record;
};

// A job's sink that records the `output_path` of a "done" message before it goes to the page,
// so a path the page has seen as done is already known when the page asks to show it. Reads the
// messages, not the job, so every kind of compression is covered.
ProgressSink recording_outputs(ProgressSink sink, WrittenOutputs outputs);

} // namespace clipsqueeze::engine
