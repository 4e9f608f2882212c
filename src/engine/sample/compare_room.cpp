/*
 * Keeps at most one pair of pictures served and decides which of several overlapping calls may
 * replace it. Calls get rising numbers, and those at or below m_moot_up_to have lost, so one
 * comparison tells whether a call still counts. A call runs through begin(), open(), stop_of() and
 * then install() or discard(). No lock is held between these steps, so open() and install() each
 * check the mark again.
 */
#include "engine/sample/compare_room.hpp"

#include "engine/sample/sample_source.hpp"
#include "platform/files.hpp"

#include <algorithm>
#include <cstdio>
#include <random>
#include <system_error>
#include <utility>

namespace clipsqueeze::engine {

namespace {

// 128 random bits as hex: a token no page can guess, and a folder name that is only that.
std::string new_token() {
    std::random_device random;
    std::string token;
    for (int i = 0; i < 4; ++i) {
        // Eight hex digits and the closing null. Zero padding keeps the token at 32 characters: a
        // draw of 0x2a gives "0000002a".
        char part[9];
        std::snprintf(part, sizeof part, "%08x", static_cast<unsigned>(random()));
        token += part;
    }
    return token;
}

// Errors are dropped so that a file that will not go cannot make the destructor throw or fail a
// call.
void remove_folder(const std::filesystem::path& folder) {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

} // namespace

CompareRoom::CompareRoom(std::filesystem::path parent) : m_parent(std::move(parent)) {}

CompareRoom::~CompareRoom() {
    shut_down();
}

std::uint64_t CompareRoom::begin() {
    std::lock_guard lock(m_mutex);
    const std::uint64_t call = ++m_last_call;
    // The mark stops one short of the new call: with calls 1 and 2 begun, call 3 moves it to 2.
    // The current pair stays served until install() replaces it.
    stop_calls_up_to(call - 1);
    if (!m_shut)
        m_calls.emplace(call, ChildStop());
    return call;
}

std::expected<CompareRoom::Pair, std::string> CompareRoom::open(std::uint64_t call) {
    std::lock_guard lock(m_mutex);
    if (m_shut || call <= m_moot_up_to)
        return std::unexpected(std::string(compare_moot_text));
    // The folder is kept for later calls; when making it fails, m_folder stays empty and the next
    // call tries again.
    if (!m_folder) {
        auto made = ScratchFolder::create(m_parent, "clipsqueeze-compare-");
        if (!made)
            return std::unexpected("Failed to create a folder for the pictures: " + made.error());
        m_folder.emplace(std::move(*made));
    }
    Pair pair{call, new_token(), {}};
    pair.folder = m_folder->path() / pair.token;
    std::error_code error;
    // create_directory returns false without an error when the folder already exists; that is
    // refused too, so two pairs cannot share files.
    if (!std::filesystem::create_directory(pair.folder, error) || error)
        return std::unexpected("Failed to create a folder for the pictures: " +
                               (error ? error.message() : std::string("it exists")));
    return pair;
}

ChildStop CompareRoom::stop_of(std::uint64_t call) const {
    std::lock_guard lock(m_mutex);
    if (const auto found = m_calls.find(call); found != m_calls.end())
        return found->second;
    // Moot, or over: whatever is handed to it is killed at once.
    const ChildStop moot;
    (void)moot.stop();
    return moot;
}

bool CompareRoom::moot(std::uint64_t call) const {
    std::lock_guard lock(m_mutex);
    return m_shut || call <= m_moot_up_to;
}

bool CompareRoom::install(const Pair& pair) {
    std::lock_guard lock(m_mutex);
    // The run is over whichever way this goes, so its stop leaves the map before the verdict.
    m_calls.erase(pair.call);
    if (m_shut || pair.call <= m_moot_up_to) {
        remove_folder(pair.folder);
        return false;
    }
    remove_current();
    m_current = pair;
    return true;
}

void CompareRoom::discard(const Pair& pair) {
    std::lock_guard lock(m_mutex);
    m_calls.erase(pair.call);
    remove_folder(pair.folder);
}

void CompareRoom::close() {
    std::lock_guard lock(m_mutex);
    // Calls begun after this get numbers above the mark, so the room goes on working.
    stop_calls_up_to(m_last_call);
    remove_current();
}

void CompareRoom::shut_down() {
    std::lock_guard lock(m_mutex);
    // The mark covers only the calls begun so far; this flag refuses the later ones as well.
    m_shut = true;
    stop_calls_up_to(m_last_call);
    remove_current();
    m_folder.reset();
}

std::optional<std::string> CompareRoom::picture(std::string_view token,
                                                std::string_view name) const {
    // The name is matched before it becomes part of a path, so something like "../x" never reaches
    // the file system.
    if (std::find(compare_picture_names.begin(), compare_picture_names.end(), name) ==
        compare_picture_names.end())
        return std::nullopt;
    // Read under the lock: a replace or close cannot take the file away half read.
    std::lock_guard lock(m_mutex);
    if (!m_current || token.empty() || token != m_current->token)
        return std::nullopt;
    auto bytes = platform::read_whole_file(m_current->folder / std::string(name));
    if (!bytes)
        return std::nullopt;
    return std::move(*bytes);
}

void CompareRoom::stop_calls_up_to(std::uint64_t call) {
    m_moot_up_to = std::max(m_moot_up_to, call);
    // The map is in call order: the moot ones are its start.
    const auto moot_end = m_calls.upper_bound(call);
    for (auto moot = m_calls.begin(); moot != moot_end; ++moot)
        (void)moot->second.stop(); // one that already ended counts as killed
    m_calls.erase(m_calls.begin(), moot_end);
}

// The pair is forgotten even when its files could not be deleted, so its token stops matching
// either way.
void CompareRoom::remove_current() {
    if (m_current)
        remove_folder(m_current->folder);
    m_current.reset();
}

} // namespace clipsqueeze::engine
