/*
 * Checks the steps around a file dialog that need no window. Page arguments are parsed into a
 * request, its filters become a wildcard string, and the path that comes back is checked,
 * completed with an extension and named in the replace question. The parsers and path checks
 * return either a value or an error text, and parser errors start with the name of the command
 * that was called.
 */
#include "shell/dialog_request.hpp"

#include <gtest/gtest.h>

namespace clipsqueeze::shell {
namespace {

using nlohmann::json;

// Used by the parse test and the wildcard test, so a change to this list or its order must be made
// in the expected values of both.
const json video_open_args = json::parse(R"({"multiple":false,"filters":[{"name":"Video",
    "extensions":["mp4","mkv","mov","avi","webm","ts","mts","m2ts","flv"]}]})");

TEST(DialogRequest, OpenRequestFromThePage) {
    const auto request = parse_open_request(video_open_args);
    // Stops the test before the request is used, since reading a failed result would be undefined.
    ASSERT_TRUE(request.has_value()) << request.error();
    ASSERT_EQ(request->filters.size(), 1u);
    EXPECT_EQ(request->filters[0].name, "Video");
    EXPECT_EQ(
        request->filters[0].extensions,
        (std::vector<std::string>{"mp4", "mkv", "mov", "avi", "webm", "ts", "mts", "m2ts", "flv"}));
    EXPECT_FALSE(request->multiple);
    // Everything is optional: an empty object is a valid request without filters.
    EXPECT_TRUE(parse_open_request(json::object())->filters.empty());
    EXPECT_TRUE(parse_open_request(json::parse(R"({"multiple":true})"))->multiple);
}

TEST(DialogRequest, FolderRequestFromThePage) {
    const auto request =
        parse_folder_request(json::parse(R"({"title":"Save to folder","defaultPath":"/v"})"));
    ASSERT_TRUE(request.has_value()) << request.error();
    EXPECT_EQ(request->title, "Save to folder");
    EXPECT_EQ(request->default_path, "/v");
    // A null path counts as left out, and so does a missing title; both end as empty strings. A
    // value of any other type than string is an error, as the checks below show.
    const auto bare = parse_folder_request(json::parse(R"({"defaultPath":null})"));
    EXPECT_EQ(bare->title, "");
    EXPECT_EQ(bare->default_path, "");
    EXPECT_EQ(parse_folder_request(json::parse(R"({"title":1})")).error(),
              "dialog.folder: \"title\" must be a string");
    EXPECT_EQ(parse_folder_request(json::parse(R"({"defaultPath":["/v"]})")).error(),
              "dialog.folder: \"defaultPath\" must be a string");
}

TEST(DialogRequest, SaveRequestFromThePage) {
    const auto request = parse_save_request(json::parse(
        R"({"defaultPath":"clip_compressed.mp4","filters":[{"name":"Video","extensions":["mp4"]}]})"));
    ASSERT_TRUE(request.has_value()) << request.error();
    EXPECT_EQ(request->default_path, "clip_compressed.mp4");
    ASSERT_EQ(request->filters.size(), 1u);
    EXPECT_EQ(request->filters[0].extensions, std::vector<std::string>{"mp4"});
}

// Some cases guard the wildcard string, where '|' separates names from patterns and ';' separates
// patterns. A filter named "A|*.sh" would otherwise come out as "A|*.sh|*.mp4" and offer files
// that the filter does not list. The extension "mp4;*" would add a pattern matching everything.
TEST(DialogRequest, RefusesWhatItCannotShow) {
    const std::pair<const char*, const char*> open_cases[] = {
        {R"({"multiple":"no"})", "dialog.open: \"multiple\" must be a boolean"},
        {R"({"filters":{}})", "dialog.open: \"filters\" must be an array"},
        {R"({"filters":[1]})", "dialog.open: each filter must be an object"},
        {R"({"filters":[{"extensions":["mp4"]}]})",
         "dialog.open: a filter's \"name\" must be a string"},
        {R"({"filters":[{"name":"V"}]})",
         "dialog.open: a filter's \"extensions\" must be an array"},
        {R"({"filters":[{"name":"V","extensions":[4]}]})",
         "dialog.open: each extension must be a string"},
        {R"({"filters":[{"name":"V","extensions":["mp4;*"]}]})",
         "dialog.open: unsupported extension \"mp4;*\" (letters and digits only)"},
        {R"({"filters":[{"name":"V","extensions":[""]}]})",
         "dialog.open: unsupported extension \"\" (letters and digits only)"},
        {R"({"filters":[{"name":"A|*.sh","extensions":["mp4"]}]})",
         "dialog.open: a filter's name must not contain '|'"},
    };
    for (const auto& [args, error] : open_cases) {
        SCOPED_TRACE(args);
        EXPECT_EQ(parse_open_request(json::parse(args)).error(), error);
    }
    // Filter mistakes are reported under the command that was called, so "filters" has a
    // dialog.save text here and a dialog.open text above.
    EXPECT_EQ(parse_save_request(json::parse(R"({"defaultPath":3})")).error(),
              "dialog.save: \"defaultPath\" must be a string");
    EXPECT_EQ(parse_save_request(json::parse(R"({"filters":"mp4"})")).error(),
              "dialog.save: \"filters\" must be an array");
}

// Each letter becomes a pair with the small one first, whatever case came in, and digits stay as
// they are: m2ts gives [mM], 2, [tT], [sS]. A pattern like *.mp4 would miss CLIP.MP4 where
// matching respects letter case.
TEST(DialogRequest, PatternsMatchAnyLetterCase) {
    const std::pair<const char*, const char*> cases[] = {
        {"mp4", "*.[mM][pP]4"},
        {"MKV", "*.[mM][kK][vV]"},
        {"m2ts", "*.[mM]2[tT][sS]"},
        {"3gp", "*.3[gG][pP]"},
    };
    for (const auto& [extension, pattern] : cases) {
        SCOPED_TRACE(extension);
        EXPECT_EQ(any_case_pattern(extension), pattern);
    }
}

TEST(DialogRequest, Wildcards) {
    const std::vector<FileFilter> filters = parse_open_request(video_open_args)->filters;
    EXPECT_EQ(dialog_wildcard(filters, false),
              "Video|*.mp4;*.mkv;*.mov;*.avi;*.webm;*.ts;*.mts;*.m2ts;*.flv");
    // The flag switches from plain patterns to the any-case ones; names, order and separators stay
    // the same.
    EXPECT_EQ(dialog_wildcard(filters, true),
              "Video|*.[mM][pP]4;*.[mM][kK][vV];*.[mM][oO][vV];*.[aA][vV][iI];*.[wW][eE][bB][mM];"
              "*.[tT][sS];*.[mM][tT][sS];*.[mM]2[tT][sS];*.[fF][lL][vV]");
    // Filters follow each other as name, patterns, name, patterns, all joined by '|'.
    EXPECT_EQ(dialog_wildcard({{"Video", {"mp4"}}, {"Audio", {"m4a", "aac"}}}, false),
              "Video|*.mp4|Audio|*.m4a;*.aac");
    EXPECT_EQ(dialog_wildcard({}, true), "");
    // A filter without extensions has no pattern to go with its name, so it is left out whole.
    EXPECT_EQ(dialog_wildcard({{"Nothing", {}}}, true), "");
}

// The bytes c3 a9 are a valid two-byte character and pass unchanged. The byte ff can never occur
// in UTF-8, and c3 followed by a dot is a character cut short. An empty path is an error too, not
// an empty optional.
TEST(DialogRequest, ChosenPathMustBeText) {
    EXPECT_EQ(dialog_path_result("/home/me/Vid\xc3\xa9o/CLIP.MP4").value(),
              std::optional<std::string>("/home/me/Vid\xc3\xa9o/CLIP.MP4"));
    EXPECT_EQ(dialog_path_result("/home/me/\xff\xfe.mp4").error(),
              "path contains invalid UTF-8 characters");
    EXPECT_EQ(dialog_path_result("/tmp/\xc3.mp4").error(),
              "path contains invalid UTF-8 characters");
    EXPECT_EQ(dialog_path_result("").error(), "The dialog returned no file path");
}

TEST(DialogRequest, SeveralChosenPathsAreEachChecked) {
    using Paths = std::vector<std::string>;
    EXPECT_EQ(dialog_paths_result({"/v/a.mp4", "/v/\xc3\xa9.MOV"}).value(),
              std::optional<Paths>(Paths{"/v/a.mp4", "/v/\xc3\xa9.MOV"}));
    // One bad path fails the whole answer; the good one beside it is not returned. An empty list
    // gives the same error as a single empty path.
    EXPECT_EQ(dialog_paths_result({"/v/a.mp4", "/v/\xff.mp4"}).error(),
              "path contains invalid UTF-8 characters");
    EXPECT_EQ(dialog_paths_result({}).error(), "The dialog returned no file path");
}

// The extension is added unless the file name already ends in an offered one, in any letter case.
// Only the last part of the path counts, so the folder "me.mp4" does not help "clip". A file
// called just ".mp4" has no name before the dot and gets the extension as well.
TEST(DialogRequest, SaveAnswerEndsAsTheFilterSays) {
    const std::vector<FileFilter> video{{"Video", {"mp4"}}};
    const std::pair<const char*, const char*> cases[] = {
        {"/home/me/clip", "/home/me/clip.mp4"},
        {"/home/me/clip.mp4", "/home/me/clip.mp4"},
        {"/home/me/CLIP.MP4", "/home/me/CLIP.MP4"},
        // Another kind's extension must not give a file of that kind under an MP4's contents.
        {"/home/me/clip.mkv", "/home/me/clip.mkv.mp4"},
        {"/home/me/trip.2024", "/home/me/trip.2024.mp4"},
        {"/home/me/clip.", "/home/me/clip..mp4"},
        {"/home/me/.mp4", "/home/me/.mp4.mp4"},
        {"/home/me.mp4/clip", "/home/me.mp4/clip.mp4"},
        {"/home/me/Ã©tÃ©", "/home/me/Ã©tÃ©.mp4"},
    };
    for (const auto& [chosen, final_path] : cases) {
        SCOPED_TRACE(chosen);
        EXPECT_EQ(with_filter_extension(chosen, video), final_path);
    }
    // An extension from any filter is accepted, here m4a from the second. If none fits, the first
    // extension of the first filter is added, and without filters the path stays as chosen.
    EXPECT_EQ(with_filter_extension("/a/b.m4a", {{"V", {"mp4"}}, {"A", {"m4a", "aac"}}}),
              "/a/b.m4a");
    EXPECT_EQ(with_filter_extension("/a/b", {{"V", {"mp4"}}, {"A", {"m4a"}}}), "/a/b.mp4");
    EXPECT_EQ(with_filter_extension("/a/b", {}), "/a/b");
}

// The path is split at its last slash: the file name goes into the question, and the folder,
// without a closing slash, into the longer text.
TEST(DialogRequest, ReplaceQuestionNamesTheFinalFile) {
    const ReplaceQuestion question = replace_question("/home/me/VidÃ©os/clip.mp4");
    EXPECT_EQ(question.message,
              "A file named \u201cclip.mp4\u201d already exists. Do you want to replace it?");
    EXPECT_EQ(question.extended, "The file already exists in \u201c/home/me/VidÃ©os\u201d. "
                                 "Replacing it will overwrite its contents.");
}

} // namespace
} // namespace clipsqueeze::shell
