/*
 * Mixes one random seed per process with a counter times an odd constant, so tags repeat only once
 * the counter wraps.
 */
#include "engine/output/temporary_tag.hpp"

#include <atomic>
#include <cstdio>
#include <random>

namespace clipsqueeze::engine {

std::string temporary_tag() {
    static std::atomic<unsigned> counter{0};
    static const unsigned seed = std::random_device{}();
    char tag[9];
    std::snprintf(tag, sizeof tag, "%08x", seed ^ (counter++ * 2654435761u));
    return tag;
}

} // namespace clipsqueeze::engine
