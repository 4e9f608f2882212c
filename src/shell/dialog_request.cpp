/*
 * Turns the JSON arguments of the dialog commands into typed requests, and carries filters and
 * paths between those requests and the native dialogs. Each parser stops at the first bad argument
 * and returns an error text that starts with the command's name, so a half-filled request never
 * reaches a dialog. The checked filters are used twice: dialog_wildcard before a dialog opens and
 * with_filter_extension on the path a Save returns. Chosen bytes go through dialog_path_result
 * first, and replace_question words the last step of a Save. No state is kept between calls.
 */
#include "shell/dialog_request.hpp"

#include "common/ascii.hpp"
#include "common/utf8.hpp"
#include "platform/paths.hpp"

namespace clipsqueeze::shell {

namespace {

using nlohmann::json;

// Compared by range rather than with std::isalnum, whose answer depends on the locale and which is
// undefined for negative values. Bytes of a multi-byte UTF-8 character fall in none of the ranges.
bool is_ascii_alnum(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Absent or null filters give an empty list, which is no error and later allows every file. The
// lookup also finds nothing when args is not an object, so null arguments read as none given. One
// bad entry fails the whole list.
std::expected<std::vector<FileFilter>, std::string> parse_filters(std::string_view command,
                                                                  const json& args) {
    const std::string prefix = std::string(command) + ": ";
    std::vector<FileFilter> filters;
    const auto found = args.find("filters");
    if (found == args.end() || found->is_null())
        return filters;
    if (!found->is_array())
        return std::unexpected(prefix + "\"filters\" must be an array");
    for (const json& entry : *found) {
        if (!entry.is_object())
            return std::unexpected(prefix + "each filter must be an object");
        const auto name = entry.find("name");
        const auto extensions = entry.find("extensions");
        if (name == entry.end() || !name->is_string())
            return std::unexpected(prefix + "a filter's \"name\" must be a string");
        if (extensions == entry.end() || !extensions->is_array())
            return std::unexpected(prefix + "a filter's \"extensions\" must be an array");
        FileFilter filter{name->get<std::string>(), {}};
        // The name and extensions end up in a wildcard text where '|' and ';' are syntax.
        if (filter.name.find_first_of("|") != std::string::npos)
            return std::unexpected(prefix + "a filter's name must not contain '|'");
        for (const json& extension : *extensions) {
            if (!extension.is_string())
                return std::unexpected(prefix + "each extension must be a string");
            const auto& text = extension.get_ref<const std::string&>();
            // Starts false for an empty extension, which the loop alone would let through. "mp4"
            // passes; ".mp4", "tar.gz" and "*" fail, which keeps pattern characters out of the
            // text built later.
            bool plain = !text.empty();
            for (const char c : text)
                plain = plain && is_ascii_alnum(c);
            if (!plain)
                return std::unexpected(prefix + "unsupported extension \"" + text +
                                       "\" (letters and digits only)");
            filter.extensions.push_back(text);
        }
        filters.push_back(std::move(filter));
    }
    return filters;
}

// An optional text argument: absent and null read as empty.
std::expected<std::string, std::string> optional_text(std::string_view command, const json& args,
                                                      const char* key) {
    const auto found = args.find(key);
    if (found == args.end() || found->is_null())
        return std::string();
    if (!found->is_string())
        return std::unexpected(std::string(command) + ": \"" + key + "\" must be a string");
    return found->get<std::string>();
}

} // namespace

std::expected<OpenDialogRequest, std::string> parse_open_request(const json& args) {
    // Absent and null mean one file. A number such as 1 is refused, not converted.
    bool several = false;
    const auto multiple = args.find("multiple");
    if (multiple != args.end() && !multiple->is_null()) {
        if (!multiple->is_boolean())
            return std::unexpected(std::string("dialog.open: \"multiple\" must be a boolean"));
        several = multiple->get<bool>();
    }
    auto filters = parse_filters("dialog.open", args);
    if (!filters)
        return std::unexpected(filters.error());
    return OpenDialogRequest{std::move(*filters), several};
}

std::expected<SaveDialogRequest, std::string> parse_save_request(const json& args) {
    SaveDialogRequest request;
    auto default_path = optional_text("dialog.save", args, "defaultPath");
    if (!default_path)
        return std::unexpected(default_path.error());
    request.default_path = std::move(*default_path);
    auto filters = parse_filters("dialog.save", args);
    if (!filters)
        return std::unexpected(filters.error());
    request.filters = std::move(*filters);
    return request;
}

std::expected<FolderDialogRequest, std::string> parse_folder_request(const json& args) {
    // An empty title or folder stands for "not given"; the dialog code then puts its own default
    // in place.
    auto title = optional_text("dialog.folder", args, "title");
    if (!title)
        return std::unexpected(title.error());
    auto default_path = optional_text("dialog.folder", args, "defaultPath");
    if (!default_path)
        return std::unexpected(default_path.error());
    return FolderDialogRequest{std::move(*title), std::move(*default_path)};
}

// Relies on parse_filters having let only letters and digits in: a bracket in the extension would
// break the pattern. Digits stand as they are, so "7z" gives "*.7[zZ]".
std::string any_case_pattern(std::string_view extension) {
    std::string pattern = "*.";
    for (const char c : extension) {
        const bool lower = c >= 'a' && c <= 'z';
        const bool upper = c >= 'A' && c <= 'Z';
        if (lower || upper) {
            // Both forms come from the small letter, so "MP4" and "mp4" give the same pattern. For
            // 'P' this is 80 - 65 + 97 = 112, which is 'p'.
            const char small = lower ? c : static_cast<char>(c - 'A' + 'a');
            const char big = static_cast<char>(small - 'a' + 'A');
            pattern += '[';
            pattern += small;
            pattern += big;
            pattern += ']';
        } else {
            pattern += c;
        }
    }
    return pattern;
}

std::string dialog_wildcard(const std::vector<FileFilter>& filters, bool fold_case) {
    std::string wildcard;
    for (const FileFilter& filter : filters) {
        // A label without patterns would upset the label|patterns pairs, so such a filter is left
        // out whole. If that leaves nothing, the empty result tells the caller to use the default
        // wildcard.
        if (filter.extensions.empty())
            continue;
        // Tests the text so far and not the position, so a skipped first filter leaves no leading
        // '|'. Two filters give "Video|*.mp4;*.mkv|Audio|*.mp3".
        if (!wildcard.empty())
            wildcard += '|';
        wildcard += filter.name;
        wildcard += '|';
        bool first = true;
        for (const std::string& extension : filter.extensions) {
            if (!first)
                wildcard += ';';
            first = false;
            wildcard += fold_case ? any_case_pattern(extension) : "*." + extension;
        }
    }
    return wildcard;
}

// Cancel must be handled before this call: an empty path is an error here, and a success always
// holds a path.
DialogResult dialog_path_result(std::string_view path_bytes) {
    if (path_bytes.empty())
        return std::unexpected(std::string("The dialog returned no file path"));
    // A path that decoding would alter is refused, because the altered text would no longer name
    // the chosen file.
    if (decode_utf8_lossy(path_bytes) != path_bytes)
        return std::unexpected(std::string(invalid_utf8_path));
    return std::optional<std::string>(std::string(path_bytes));
}

DialogPaths dialog_paths_result(const std::vector<std::string>& paths_bytes) {
    std::vector<std::string> paths;
    for (const std::string& bytes : paths_bytes) {
        auto path = dialog_path_result(bytes);
        if (!path)
            return std::unexpected(path.error());
        // The double dereference goes through the expected and then the optional, which
        // dialog_path_result never leaves empty on success.
        paths.push_back(std::move(**path));
    }
    // Keeps a successful list non-empty; open_files takes its front() without a further check.
    if (paths.empty())
        return std::unexpected(std::string("The dialog returned no file path"));
    return std::optional<std::vector<std::string>>(std::move(paths));
}

namespace {

bool ends_with_any_case(std::string_view text, std::string_view suffix) {
    // Must come before the subtraction below, which would wrap around for a text shorter than the
    // suffix.
    if (text.size() < suffix.size())
        return false;
    const std::string_view tail = text.substr(text.size() - suffix.size());
    for (std::size_t i = 0; i < suffix.size(); ++i)
        if (ascii_lower(tail[i]) != ascii_lower(suffix[i]))
            return false;
    return true;
}

// Cut by the platform's own separators: a backslash is part of a name on POSIX.
std::string name_part(std::string_view path) {
    return platform::path_to_utf8_lossy(platform::path_from_utf8(path).filename());
}

std::string folder_part(std::string_view path) {
    return platform::path_to_utf8_lossy(platform::path_from_utf8(path).parent_path());
}

} // namespace

// Looks only at the last part of the path, so a dot in a folder's name does not count as an
// extension.
std::string with_filter_extension(std::string_view path, const std::vector<FileFilter>& filters) {
    const std::string name = name_part(path);
    const std::string* first = nullptr;
    for (const FileFilter& filter : filters) {
        for (const std::string& extension : filter.extensions) {
            // Remembered in case nothing matches, but all filters are searched before it is used:
            // "clip.MKV" is kept even if mkv belongs to the second filter. The pointer refers into
            // the caller's list, which outlives the call.
            if (first == nullptr)
                first = &extension;
            // Asks for at least one character before the dot. The name ".mp4" has 4 characters,
            // not more than 3 + 1, so it becomes ".mp4.mp4".
            if (name.size() > extension.size() + 1 && ends_with_any_case(name, "." + extension))
                return std::string(path);
        }
    }
    if (first == nullptr)
        return std::string(path);
    return std::string(path) + "." + *first;
}

// Expects the path as with_filter_extension left it, or the question would name another file than
// the one replaced.
ReplaceQuestion replace_question(std::string_view path) {
    ReplaceQuestion question;
    question.message = "A file named \u201c" + name_part(path) +
                       "\u201d already exists. Do you want to replace it?";
    question.extended = "The file already exists in \u201c" + folder_part(path) +
                        "\u201d. Replacing it will overwrite its contents.";
    return question;
}

} // namespace clipsqueeze::shell
