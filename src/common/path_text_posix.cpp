/*
 * POSIX paths are plain bytes, so text goes in unchanged and only the way out needs decoding.
 */
#include "common/path_text.hpp"
#include "common/utf8.hpp"

namespace clipsqueeze {

std::filesystem::path path_from_utf8(std::string_view text) {
    return std::filesystem::path(std::string(text));
}

std::string path_to_utf8_lossy(const std::filesystem::path& path) {
    return decode_utf8_lossy(path.native());
}

} // namespace clipsqueeze
