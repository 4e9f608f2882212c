/*
 * localtime_s fills the caller's own struct, so no buffer is shared.
 */
#include "platform/clock.hpp"

namespace clipsqueeze::platform {

std::tm local_time(std::time_t when) {
    std::tm result{};
    localtime_s(&result, &when);
    return result;
}

} // namespace clipsqueeze::platform
