#include "engine/scratch_folder.hpp"

#include <cerrno>
#include <cstdlib>
#include <system_error>
#include <vector>

namespace clipsqueeze::engine {

std::expected<std::filesystem::path, std::string>
make_private_folder(const std::filesystem::path& parent, const std::string& prefix) {
    const std::string pattern = (parent / (prefix + "XXXXXX")).string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    // mkdtemp creates the folder with mode 0700 under a name nobody could have prepared.
    if (::mkdtemp(name.data()) == nullptr)
        return std::unexpected(std::system_category().message(errno));
    return std::filesystem::path(name.data());
}

} // namespace clipsqueeze::engine
