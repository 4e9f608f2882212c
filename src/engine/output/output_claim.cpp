/*
 * Lets one job at a time hold a given output, by keeping the resolved paths in a process-wide set.
 * claim() inserts the path and refuses when it is already there; the claim's destructor takes it
 * out again.
 */
#include "engine/output/output_claim.hpp"

#include <mutex>
#include <set>
#include <system_error>
#include <utility>

namespace clipsqueeze::engine {

namespace {

struct Claims {
    std::mutex mutex;
    std::set<std::filesystem::path> held;
};

Claims& claims() {
    static Claims all;
    return all;
}

std::filesystem::path identity_of(const std::filesystem::path& output) {
    std::error_code error;
    std::filesystem::path canonical = std::filesystem::weakly_canonical(output, error);
    // A path that cannot be resolved is compared by its normalized text alone.
    return error ? output.lexically_normal() : canonical;
}

} // namespace

std::expected<OutputClaim, std::string> OutputClaim::claim(const std::filesystem::path& output) {
    std::filesystem::path identity = identity_of(output);
    Claims& all = claims();
    const std::lock_guard lock(all.mutex);
    if (!all.held.insert(identity).second)
        return std::unexpected(std::string(output_claimed_text));
    return OutputClaim(std::move(identity));
}

OutputClaim::OutputClaim(std::filesystem::path identity) : m_identity(std::move(identity)) {}

// The source is left explicitly empty, which a plain move does not promise: its destructor would
// otherwise release the path this claim still holds.
OutputClaim::OutputClaim(OutputClaim&& other) noexcept
    : m_identity(std::exchange(other.m_identity, {})) {}

OutputClaim::~OutputClaim() {
    if (m_identity.empty())
        return;
    Claims& all = claims();
    const std::lock_guard lock(all.mutex);
    all.held.erase(m_identity);
}

} // namespace clipsqueeze::engine
