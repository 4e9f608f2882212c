// Files compiled into the executable by the build (Brotli-compressed), keyed by request path.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace clipsqueeze::shell {

struct EmbeddedFile {
    std::string_view path; // "/index.html", "/assets/index-1a2b.js"
    const unsigned char* stored;
    std::size_t stored_size;
    std::size_t size; // unpacked
};

using EmbeddedFiles = std::span<const EmbeddedFile>;

// The page's build output (empty in the development build, which shows the dev server instead).
EmbeddedFiles embedded_page();
// The application icon images, e.g. "/32x32.png".
EmbeddedFiles embedded_icons();

} // namespace clipsqueeze::shell
