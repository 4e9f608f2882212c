/*
 * Turns the path of a request into the bytes and headers of its answer. serve_page has request_key
 * reduce the path to a table key, then either asks the picture source or finds the embedded file,
 * unpacks it and picks the content type by extension. A path that names no file falls back to the
 * document, so an error comes back only when the document itself is absent or a file does not
 * unpack. Nothing is cached between calls: each response owns its strings.
 */
#include "shell/page_server.hpp"

#include "app/app_config.hpp"

#include <algorithm>
#include <array>
#include <brotli/decode.h>
#include <utility>

namespace clipsqueeze::shell {

namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Decodes once, from left to right: "%252F" becomes "%2F", not "/". "%2F" gives 2 * 16 + 15 = 47,
// the slash. A '%' without two hex digits after it, as in "100%" or "%zz", is kept as it stands.
std::string percent_decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            const int high = hex_value(text[i + 1]);
            const int low = hex_value(text[i + 2]);
            if (high >= 0 && low >= 0) {
                out += static_cast<char>(high * 16 + low);
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

// Changes A to Z alone, so the result does not depend on the locale.
char lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

PageResponse not_found(std::string key) {
    return PageResponse{.status = 404,
                        .path = std::move(key),
                        .body = "Not found",
                        .content_type = "text/plain",
                        .content_security_policy = std::nullopt};
}

// "/compare/<token>/<name>": exactly two parts, neither empty; the source decides the rest.
PageResponse serve_picture(std::string key, const PictureSource& pictures) {
    // A view into key: key may be moved only after the last use of rest.
    const std::string_view rest = std::string_view(key).substr(app::compare_path.size());
    const std::size_t slash = rest.find('/');
    // For "abc/a.jpg" slash is 3 and the key passes; "/a.jpg", "abc/" and "abc/x/a.jpg" are
    // refused. The key is already decoded, so a %2F counts as a separator too. An empty source has
    // to be caught here, as calling it would throw std::bad_function_call.
    if (slash == std::string_view::npos || slash == 0 || slash + 1 == rest.size() ||
        rest.find('/', slash + 1) != std::string_view::npos || !pictures)
        return not_found(std::move(key));
    auto bytes = pictures(rest.substr(0, slash), rest.substr(slash + 1));
    if (!bytes)
        return not_found(std::move(key));
    const std::string type(content_type_for(key));
    return PageResponse{.status = 200,
                        .path = std::move(key),
                        .body = std::move(*bytes),
                        .content_type = type,
                        .content_security_policy = std::nullopt};
}

} // namespace

std::string request_key(std::string_view uri_path) {
    const std::size_t end = uri_path.find_first_of("?#");
    if (end != std::string_view::npos)
        uri_path = uri_path.substr(0, end);
    // Decoding comes after the cut, so an encoded "?" stays part of the path: "/a%3Fb?v=1" gives
    // the key "/a?b".
    std::string key = percent_decode(uri_path);
    if (key.empty() || key == "/")
        return std::string(page_document);
    if (key.front() != '/')
        key.insert(key.begin(), '/');
    return key;
}

std::optional<std::string_view> path_on_origin(std::string_view uri, std::string_view origin) {
    // Every string starts with the empty one, so without the first test an empty origin would
    // match any URI.
    if (origin.empty() || !uri.starts_with(origin))
        return std::nullopt;
    std::string_view rest = uri.substr(origin.size());
    if (!rest.empty() && rest.front() != '/' && rest.front() != '?' && rest.front() != '#')
        return std::nullopt;
    return rest;
}

std::string_view content_type_for(std::string_view path) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 16> types{{
        {".html", "text/html"},
        {".htm", "text/html"},
        {".js", "text/javascript"},
        {".mjs", "text/javascript"},
        {".css", "text/css"},
        {".png", "image/png"},
        {".svg", "image/svg+xml"},
        {".ico", "image/x-icon"},
        {".jpg", "image/jpeg"},
        {".jpeg", "image/jpeg"},
        {".webp", "image/webp"},
        {".json", "application/json"},
        {".map", "application/json"},
        {".woff2", "font/woff2"},
        {".woff", "font/woff"},
        {".txt", "text/plain"},
    }};
    const std::size_t slash = path.rfind('/');
    const std::size_t dot = path.rfind('.');
    // A dot before the last slash belongs to a directory: "/v1.2/readme" has no extension.
    if (dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash)) {
        std::string extension;
        for (const char c : path.substr(dot))
            extension += lower(c);
        for (const auto& [known, type] : types)
            if (extension == known)
                return type;
    }
    return "application/octet-stream";
}

const EmbeddedFile* find_file(EmbeddedFiles files, std::string_view key) {
    const auto found = std::find_if(files.begin(), files.end(),
                                    [&](const EmbeddedFile& file) { return file.path == key; });
    return found == files.end() ? nullptr : &*found;
}

std::expected<std::string, std::string> unpack(const EmbeddedFile& file) {
    std::string body(file.size, '\0');
    std::size_t written = body.size();
    const BrotliDecoderResult result = BrotliDecoderDecompress(
        file.stored_size, file.stored, &written, reinterpret_cast<std::uint8_t*>(body.data()));
    // written goes in as the room in body and comes out as the bytes decoded. Data longer than
    // file.size does not fit and fails; shorter data decodes well, so only the comparison catches
    // it.
    if (result != BROTLI_DECODER_RESULT_SUCCESS || written != file.size)
        return std::unexpected("Embedded file " + std::string(file.path) + " is damaged");
    return body;
}

std::expected<PageResponse, std::string> serve_page(EmbeddedFiles files, std::string_view uri_path,
                                                    std::string_view content_security_policy,
                                                    const PictureSource& pictures) {
    std::string key = request_key(uri_path);
    // Must come before the table lookup, or a picture that is gone would be answered with the
    // document and status 200.
    if (key.starts_with(app::compare_path))
        return serve_picture(std::move(key), pictures);
    const EmbeddedFile* file = find_file(files, key);
    if (file == nullptr)
        file = find_file(files, page_document);
    if (file == nullptr)
        return std::unexpected("The page has no " + std::string(page_document));
    auto body = unpack(*file);
    if (!body)
        return std::unexpected(body.error());
    // Path and type come from the file found, not from the key: a missing "/assets/gone.js" is
    // answered as "/index.html" with text/html.
    PageResponse response{
        .status = 200,
        .path = std::string(file->path),
        .body = std::move(*body),
        .content_type = std::string(content_type_for(file->path)),
        .content_security_policy = std::nullopt,
    };
    // Every document gets the policy, not only the start page.
    if (response.content_type == "text/html")
        response.content_security_policy = std::string(content_security_policy);
    return response;
}

} // namespace clipsqueeze::shell
