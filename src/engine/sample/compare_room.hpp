// Where the pictures of a comparison live: one private folder for the program's life (made on
// first use), holding the current pair only. Every call gets a new token and its own folder; the
// page is served a picture only by the current pair's token and one of the two names, never by
// a path. A newer call makes older ones moot (their ffmpeg is stopped) and a close ends them all.
// Threading: every operation takes the room's lock, a stop's lock after it; a kill happens under
// both.
#pragma once

#include "engine/output/scratch_folder.hpp"
#include "engine/process/child_stop.hpp"

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace clipsqueeze::engine {

inline constexpr std::string_view compare_original_name = "original.png";
inline constexpr std::string_view compare_result_name = "result.png";
inline constexpr std::array<std::string_view, 2> compare_picture_names{compare_original_name,
                                                                       compare_result_name};

inline constexpr std::string_view compare_moot_text =
    "Pictures no longer wanted: a newer comparison or a close came first";

class CompareRoom {
public:
    // The room's folder goes under `parent` once a pair is first made.
    explicit CompareRoom(std::filesystem::path parent);
    CompareRoom(const CompareRoom&) = delete;
    CompareRoom& operator=(const CompareRoom&) = delete;
    ~CompareRoom();

    // A call's place, taken when it arrives: every older call still running is moot from now on.
    std::uint64_t begin();

    // Where one call's pictures are made before they are served.
    struct Pair {
        std::uint64_t call = 0;
        std::string token;
        std::filesystem::path folder; // holds compare_picture_names once made
    };
    // A new token and an empty folder for `call`; compare_moot_text when the call is already
    // moot, "Failed to create a folder for the pictures: ..." when none can be made.
    std::expected<Pair, std::string> open(std::uint64_t call);
    // What the call's ffmpeg is handed to (run_sampling): stopped once the call is moot, and
    // already stopped when it is.
    ChildStop stop_of(std::uint64_t call) const;
    // Whether a newer call, a close or the program's end has made `call` moot.
    bool moot(std::uint64_t call) const;
    // Makes `pair` the one served, the previous pair's files removed. False when the call became
    // moot meanwhile: its own files are removed instead.
    bool install(const Pair& pair);
    // The pair of a call that will not be installed (it failed): its files go.
    void discard(const Pair& pair);

    // The page closed its view: the current pair's files go and no call begun so far installs.
    void close();
    // The program ends: as close, and the room's folder goes.
    void shut_down();

    // The bytes of picture `name` of the pair whose token is `token`, when that is the current
    // pair and `name` one of compare_picture_names; none otherwise.
    std::optional<std::string> picture(std::string_view token, std::string_view name) const;

private:
    void stop_calls_up_to(std::uint64_t call); // with the lock held
    void remove_current();                     // with the lock held

    mutable std::mutex m_mutex;
    std::filesystem::path m_parent;
    std::optional<ScratchFolder> m_folder;
    std::uint64_t m_last_call = 0;
    std::uint64_t m_moot_up_to = 0;             // calls up to this one never install
    std::map<std::uint64_t, ChildStop> m_calls; // begun, neither moot nor over
    std::optional<Pair> m_current;
    bool m_shut = false;
};

} // namespace clipsqueeze::engine
