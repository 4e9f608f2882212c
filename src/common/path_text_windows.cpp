#include "common/path_text.hpp"
#include "common/windows_text.hpp"

namespace clipsqueeze {

std::filesystem::path path_from_utf8(std::string_view text) {
    // Not std::u8string: the standard library throws on invalid UTF-8, and this must not throw.
    return std::filesystem::path(widen_utf8(text));
}

std::string path_to_utf8_lossy(const std::filesystem::path& path) {
    // Windows paths are UTF-16 and may hold lone surrogates, which std's u8string rejects.
    return narrow_to_utf8(path.native());
}

} // namespace clipsqueeze
