#include "engine/scratch_folder.hpp"

#include <random>
#include <system_error>

namespace clipsqueeze::engine {

std::expected<std::filesystem::path, std::string>
make_private_folder(const std::filesystem::path& parent, const std::string& prefix) {
    // The user's temp folder already admits only its owner; a new folder inherits that.
    std::random_device entropy;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const auto path = parent / (prefix + std::to_string(entropy()));
        std::error_code error;
        if (std::filesystem::create_directory(path, error))
            return path;
        if (error)
            return std::unexpected(error.message());
    }
    return std::unexpected(std::string("no free folder name"));
}

} // namespace clipsqueeze::engine
