/*
 * Takes the text from the generic category, which returns an owned string.
 */
#include "platform/errno_text.hpp"

#include <system_error>

namespace clipsqueeze::platform {

std::string errno_text(int error) {
    return std::generic_category().message(error);
}

} // namespace clipsqueeze::platform
