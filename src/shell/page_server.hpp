// Answers the web view's requests on the app's own origin from the embedded page files, and the
// current comparison's two pictures under app::compare_path.
// Threading: pure functions but for what the picture source does; safe anywhere.
#pragma once

#include "shell/embedded_files.hpp"

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace clipsqueeze::shell {

struct PageResponse {
    int status = 200; // 404 for a picture that is not the current pair's
    std::string path; // the table entry that answered
    std::string body;
    std::string content_type;
    // Sent with documents (HTML) only.
    std::optional<std::string> content_security_policy;
};

inline constexpr std::string_view page_document = "/index.html";

// The table key a request asks for: query and fragment dropped, %XX decoded, "/" (or nothing)
// meaning the document.
std::string request_key(std::string_view uri_path);

// The path part of "app://clipsqueeze/assets/x.js?v=1" when the URI is on `origin`.
std::optional<std::string_view> path_on_origin(std::string_view uri, std::string_view origin);

// By extension, ignoring letter case; unknown extensions are plain bytes.
std::string_view content_type_for(std::string_view path);

const EmbeddedFile* find_file(EmbeddedFiles files, std::string_view key);

// The file's bytes exactly as built.
std::expected<std::string, std::string> unpack(const EmbeddedFile& file);

// The bytes of a comparison's picture, by its pair's token and its name; none unless that is the
// current pair and one of its two names.
using PictureSource =
    std::function<std::optional<std::string>(std::string_view token, std::string_view name)>;

// A path that is not in the table is answered with the document, not with an error page; a path
// under app::compare_path is a picture of `pictures` (with the headers of the page's other
// files) or 404, never a file looked up by its path.
std::expected<PageResponse, std::string> serve_page(EmbeddedFiles files, std::string_view uri_path,
                                                    std::string_view content_security_policy,
                                                    const PictureSource& pictures = {});

} // namespace clipsqueeze::shell
