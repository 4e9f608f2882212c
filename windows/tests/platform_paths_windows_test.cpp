// The Windows answers to "where is the executable", "where does the log go", path ↔ text and
// the system's error texts.
#include "diagnostics/debug_log.hpp"
#include "platform/paths.hpp"
#include "platform/windows_text.hpp"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <windows.h>

namespace clipsqueeze {
namespace {

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(RunningExecutableDir, IsTheFolderThatHoldsThisTest) {
    const auto dir = platform::running_executable_dir();
    ASSERT_TRUE(dir.has_value()) << dir.error();
    EXPECT_TRUE(dir->is_absolute());
    EXPECT_TRUE(std::filesystem::is_regular_file(*dir / L"windows_engine_test.exe"));
}

TEST(PlatformLogDir, IsTheAppFolderUnderLocalAppData) {
    // Windows keeps the LocalAppData known folder in the environment as well.
    const wchar_t* local = _wgetenv(L"LOCALAPPDATA");
    ASSERT_NE(local, nullptr);
    const auto dir = platform::user_log_dir();
    ASSERT_TRUE(dir.has_value()) << dir.error();
    EXPECT_EQ(*dir, std::filesystem::path(local) / L"com.clipsqueeze.desktop" / L"logs");
    EXPECT_TRUE(std::filesystem::is_directory(dir->parent_path().parent_path()));
}

TEST(PlatformLogDir, WriteLogCreatesBothFoldersAndTheFile) {
    const auto dir = platform::user_log_dir();
    ASSERT_TRUE(dir.has_value()) << dir.error();
    std::filesystem::remove_all(dir->parent_path()); // a first run
    const AppContext app{.executable_dir = {}, .log_dir = platform::user_log_dir};

    const auto path = diagnostics::get_log_path(app);
    ASSERT_TRUE(path.has_value()) << path.error();
    EXPECT_FALSE(std::filesystem::exists(dir->parent_path()));
    EXPECT_TRUE(path->ends_with("\\com.clipsqueeze.desktop\\logs\\debug.log")) << *path;

    const std::string first = "[file-selected] C:\\Vid\xC3\xA9os\\clip.mp4";
    // The escape character is escaped itself, so that no name can read like a line feed.
    const std::string first_logged = "[file-selected] C:\\\\Vid\xC3\xA9os\\\\clip.mp4";
    const std::string second = "two\nlines";
    // A line feed in a message is written as "\n": each call stays one line of the log.
    const std::string second_logged = "two\\nlines";
    ASSERT_TRUE(diagnostics::write_log(app, first).has_value());
    ASSERT_TRUE(diagnostics::write_log(app, second).has_value());
    // "HH:MM:SS.mmm " before each message, one line feed after it, no carriage returns.
    const std::string log = read_file(platform::path_from_utf8(*path));
    ASSERT_EQ(log.size(), 13 + first_logged.size() + 1 + 13 + second_logged.size() + 1) << log;
    EXPECT_EQ(log.substr(12, first_logged.size() + 2), " " + first_logged + "\n");
    EXPECT_EQ(log.substr(13 + first_logged.size() + 1 + 12), " " + second_logged + "\n");
    std::filesystem::remove_all(dir->parent_path());
}

struct PathCase {
    const char* utf8;
    const wchar_t* native;
};

TEST(PathText, ConvertsBetweenUtf8AndWindowsPaths) {
    const PathCase cases[] = {
        {"C:\\Videos\\clip.mp4", L"C:\\Videos\\clip.mp4"},
        {"C:\\Vid\xC3\xA9os\\\xE6\x97\xA5\xE6\x9C\xAC.mp4", L"C:\\Vid\u00E9os\\\u65E5\u672C.mp4"},
        {"\\\\server\\share\\\xF0\x9F\x8E\xAC.mov", L"\\\\server\\share\\\U0001F3AC.mov"},
        {"", L""},
    };
    for (const PathCase& c : cases) {
        SCOPED_TRACE(c.utf8);
        EXPECT_EQ(platform::path_from_utf8(c.utf8).native(), c.native);
        EXPECT_EQ(platform::path_to_utf8_lossy(std::filesystem::path(c.native)), c.utf8);
    }
}

TEST(PathText, InvalidUtf8BecomesReplacementCharacters) {
    // The standard library's own conversion throws here; a path from outside must never throw.
    EXPECT_EQ(platform::path_from_utf8("a\xFF\x62").native(), L"a\uFFFDb");
    EXPECT_EQ(platform::path_from_utf8("C:\\x\xC3").native(), L"C:\\x\uFFFD");
}

TEST(PathText, ALoneSurrogateBecomesAReplacementCharacter) {
    const PathCase cases[] = {
        {"C:\\bad\xEF\xBF\xBDname.mp4", L"C:\\bad\xD800name.mp4"},
        {"C:\\bad\xEF\xBF\xBD", L"C:\\bad\xDC00"},
        {"\xEF\xBF\xBD\xEF\xBF\xBD", L"\xDC00\xD800"},
    };
    for (const PathCase& c : cases) {
        SCOPED_TRACE(c.utf8);
        EXPECT_EQ(platform::path_to_utf8_lossy(std::filesystem::path(c.native)), c.utf8);
    }
}

TEST(SystemErrorText, IsTheSystemsSentenceWithoutTheLineBreak) {
    for (const unsigned long code :
         {ERROR_FILE_NOT_FOUND, ERROR_ACCESS_DENIED, ERROR_BROKEN_PIPE}) {
        SCOPED_TRACE(code);
        const std::string text = platform::system_error_text(code);
        EXPECT_EQ(text, platform::system_message(code));
        ASSERT_FALSE(text.empty());
        EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << text;
        // Windows words each text as a sentence; its full stop stays.
        EXPECT_EQ(text.back(), '.') << text;
    }
}

TEST(SystemErrorText, NamesTheCodeWhenTheSystemHasNoText) {
    // Bit 29 marks codes that applications define; the system has text for none of them.
    const unsigned long code = 0x20001234;
    EXPECT_EQ(platform::system_message(code), "");
    EXPECT_EQ(platform::system_error_text(code), "error 536875572");
}

} // namespace
} // namespace clipsqueeze
