// Answers the web view's requests on the app's own origin from the embedded page files.
// Threading: pure functions; safe anywhere.
#pragma once

#include "shell/embedded_files.hpp"

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace clipsqueeze::shell {

struct PageResponse {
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

// A path that is not in the table is answered with the document, not with an error page.
std::expected<PageResponse, std::string> serve_page(EmbeddedFiles files, std::string_view uri_path,
                                                    std::string_view content_security_policy);

} // namespace clipsqueeze::shell
