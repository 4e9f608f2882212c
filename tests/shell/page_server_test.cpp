/*
 * Tests how a request of the app's page is answered. The address is reduced to a key, the key is
 * looked up in a table of brotli-packed files, and the unpacked bytes go out with a content type
 * and, for the document, a policy. Most tests use a small table with known contents; the picture
 * tests add a real comparison room as a second source. The last tests compare what is built into
 * the executable with the files on disk, so they need the page build and the icons there.
 */
#include "engine/sample/compare_room.hpp"
#include "shell/page_server.hpp"
#include "support/temp_dir.hpp"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <set>
#include <vector>

namespace clipsqueeze::shell {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps the bytes as they are on every platform. A file that cannot be opened reads as
// empty, so it shows up as a mismatch in the comparisons.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// "hello" and "<!doctype html>x", packed by the brotli program.
const unsigned char hello_br[] = {0x0f, 0x02, 0x80, 0x68, 0x65, 0x6c, 0x6c, 0x6f, 0x03};
const unsigned char doc_br[] = {0x1f, 0x0f, 0x00, 0xf8, 0x25, 0xf0,
                                0x4a, 0x11, 0x61, 0x02, 0x83, 0x01};

// The last number is the size after unpacking: 16 for the document text and 5 for "hello". Paths
// are stored unescaped, which is why one holds a plain space.
const EmbeddedFile small_table[] = {
    {"/index.html", doc_br, sizeof(doc_br), 16},
    {"/assets/hello.js", hello_br, sizeof(hello_br), 5},
    {"/my file.txt", hello_br, sizeof(hello_br), 5},
};

// The query or fragment is cut off, escapes are decoded, a missing leading slash is added, and an
// empty path or "/" means the document. A broken escape such as "%zz" or a cut-off "%2" is kept as
// written.
TEST(PageServer, RequestKeys) {
    const std::pair<const char*, const char*> cases[] = {
        {"", "/index.html"},
        {"/", "/index.html"},
        {"/?x=1", "/index.html"},
        {"/#top", "/index.html"},
        {"/index.html", "/index.html"},
        {"/assets/a.js?v=3", "/assets/a.js"},
        {"/assets/a.js#frag", "/assets/a.js"},
        {"/my%20file.txt", "/my file.txt"},
        {"/bad%zzescape", "/bad%zzescape"},
        {"/end%2", "/end%2"},
        {"assets/a.js", "/assets/a.js"},
    };
    for (const auto& [path, key] : cases) {
        SCOPED_TRACE(path);
        EXPECT_EQ(request_key(path), key);
    }
}

// The origin must end where the host ends: a slash, a question mark or nothing may follow, but not
// the dot of "clipsqueeze.evil". An empty result means the bare origin, which request_key turns
// into the document; nullopt means another origin.
TEST(PageServer, PathOnOrigin) {
    const std::pair<const char*, std::optional<std::string_view>> cases[] = {
        {"app://clipsqueeze/index.html", "/index.html"},
        {"app://clipsqueeze", ""},
        {"app://clipsqueeze/", "/"},
        {"app://clipsqueeze?x", "?x"},
        {"app://clipsqueeze.evil/index.html", std::nullopt},
        {"app://other/index.html", std::nullopt},
        {"https://clipsqueeze/index.html", std::nullopt},
    };
    for (const auto& [uri, path] : cases) {
        SCOPED_TRACE(uri);
        EXPECT_EQ(path_on_origin(uri, "app://clipsqueeze"), path);
    }
}

// Only the last dot of the last path part counts, in any letter case. So "/dir.v2/README" has no
// extension, and "/archive.tar.gz" is judged by "gz", which is not known and gets the general
// type.
TEST(PageServer, ContentTypeFollowsTheExtension) {
    const std::pair<const char*, const char*> cases[] = {
        {"/index.html", "text/html"},
        {"/assets/index-CGz4A36P.js", "text/javascript"},
        {"/assets/index-CDEOqNZq.css", "text/css"},
        {"/favicon-32x32.png", "image/png"},
        {"/ICON.PNG", "image/png"},
        {"/logo.svg", "image/svg+xml"},
        {"/data.json", "application/json"},
        {"/font.woff2", "font/woff2"},
        {"/README", "application/octet-stream"},
        {"/dir.v2/README", "application/octet-stream"},
        {"/archive.tar.gz", "application/octet-stream"},
    };
    for (const auto& [path, type] : cases) {
        SCOPED_TRACE(path);
        EXPECT_EQ(content_type_for(path), type);
    }
}

// A path that is not in the table is answered with the document, not with an error. Lookup
// respects letter case, so "/assets/HELLO.JS" does not find hello.js and gets the document too.
TEST(PageServer, ServesFilesAndTheDocumentForUnknownPaths) {
    struct Case {
        const char* path;
        const char* answered_by;
        const char* body;
        bool has_policy;
    };
    const Case cases[] = {
        {"/", "/index.html", "<!doctype html>x", true},
        {"/index.html", "/index.html", "<!doctype html>x", true},
        {"/assets/hello.js", "/assets/hello.js", "hello", false},
        {"/my%20file.txt", "/my file.txt", "hello", false},
        {"/asset/helo.js", "/index.html", "<!doctype html>x", true},
        {"/assets/HELLO.JS", "/index.html", "<!doctype html>x", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const auto response = serve_page(small_table, c.path, "default-src 'self'");
        ASSERT_TRUE(response.has_value()) << response.error();
        EXPECT_EQ(response->path, c.answered_by);
        EXPECT_EQ(response->body, c.body);
        // The type belongs to the file that answered, not to the path asked for: "/asset/helo.js"
        // comes back as text/html.
        EXPECT_EQ(response->content_type, content_type_for(c.answered_by));
        if (c.has_policy)
            EXPECT_EQ(response->content_security_policy, "default-src 'self'");
        else
            EXPECT_EQ(response->content_security_policy, std::nullopt);
    }
}

TEST(PageServer, ATableWithoutDocumentOrWithDamagedBytesIsAnError) {
    // Without a document there is nothing to fall back on, so a request that needs it is an error.
    // An empty table gives the same text, whatever path was asked for.
    const EmbeddedFile no_document[] = {{"/a.js", hello_br, sizeof(hello_br), 5}};
    EXPECT_EQ(serve_page(no_document, "/", "p").error(), "The page has no /index.html");
    EXPECT_EQ(serve_page({}, "/a.js", "p").error(), "The page has no /index.html");

    // The first five of the nine bytes of hello_br, so the stream ends too early.
    const unsigned char damaged[] = {0x0f, 0x02, 0x80, 0x68, 0x65};
    const EmbeddedFile broken[] = {{"/index.html", damaged, sizeof(damaged), 5}};
    EXPECT_EQ(serve_page(broken, "/", "p").error(), "Embedded file /index.html is damaged");
    // A size that disagrees with the stream is damage too.
    const EmbeddedFile wrong_size[] = {{"/index.html", hello_br, sizeof(hello_br), 6}};
    EXPECT_EQ(serve_page(wrong_size, "/", "p").error(), "Embedded file /index.html is damaged");
}

// A comparison's pair made by hand in a real room: what the page server answers for it.
class ComparePictures : public ::testing::Test {
protected:
    // A pair of the room's own, its two files holding `tag` and their name.
    std::string install(const std::string& tag) {
        // The order matters: open gives the pair a folder, both files are written into it, and
        // only then is the pair installed and its token used in requests.
        const auto pair = m_room.open(m_room.begin());
        EXPECT_TRUE(pair.has_value()) << pair.error();
        // EXPECT_TRUE does not stop the helper, so this return keeps it from using a pair that
        // does not exist.
        if (!pair)
            return {};
        for (const std::string_view name : engine::compare_picture_names)
            std::ofstream(pair->folder / std::string(name), std::ios::binary) << tag << " " << name;
        EXPECT_TRUE(m_room.install(*pair));
        return pair->token;
    }

    std::expected<PageResponse, std::string> get(const std::string& path) {
        return serve_page(small_table, path, "default-src 'self'", m_source);
    }

    // A missing picture is a normal response with status 404, not an error result and not the
    // document that other unknown paths get.
    void expect_not_found(const std::string& path) {
        SCOPED_TRACE(path);
        const auto response = get(path);
        ASSERT_TRUE(response.has_value()) << response.error();
        EXPECT_EQ(response->status, 404);
        EXPECT_EQ(response->content_type, "text/plain");
    }

    testing::TempDir m_temp;
    // Declared after the temporary folder it works in, so the room is destroyed first.
    engine::CompareRoom m_room{m_temp.path()};
    PictureSource m_source = [this](std::string_view token, std::string_view name) {
        return m_room.picture(token, name);
    };
};

TEST_F(ComparePictures, OnlyTheCurrentPairIsServedAsPictures) {
    const std::string old_token = install("old");
    const std::string token = install("new");
    // A full token has 32 characters; the refused list below uses the first 31 of them.
    ASSERT_EQ(token.size(), 32u);
    ASSERT_NE(token, old_token);
    for (const std::string_view name : engine::compare_picture_names) {
        const auto response = get("/compare/" + token + "/" + std::string(name));
        ASSERT_TRUE(response.has_value()) << response.error();
        EXPECT_EQ(response->status, 200);
        EXPECT_EQ(response->body, "new " + std::string(name));
        // The headers of the page's other files: its type, no policy of its own.
        EXPECT_EQ(response->content_type, "image/png");
        EXPECT_EQ(response->content_security_policy, std::nullopt);
    }
    // With a slash after "compare", a path that names no current picture is refused with 404 and
    // never falls back to the document. Without that slash, "/compare" is an ordinary unknown path
    // and gets it.
    const std::vector<std::string> refused = {
        "/compare/" + old_token + "/original.png",            // replaced
        "/compare/" + token + "/other.png",                   // not one of the two
        "/compare/" + token + "/Original.png",                // letter case counts
        "/compare/" + token + "/../" + token + "/result.png", // no path walks
        "/compare/" + token + "/%2e%2e/index.html",           // nor escaped ones
        std::string("/compare/../index.html"),                // nor above the folder
        "/compare/" + token + "/original.png/x",              // two parts only
        "/compare/" + token.substr(0, 31) + "/original.png",  // the whole token
        "/compare//original.png",                             // a token at all
        "/compare/" + token,                                  // a name at all
        "/compare/",
        "/compare/" + token + "/" + (m_temp.path() / "x.png").string(), // nor a path
    };
    for (const std::string& path : refused)
        expect_not_found(path);
    // Other paths are the page's as before.
    EXPECT_EQ(get("/compare")->path, "/index.html");
    EXPECT_EQ(get("/assets/hello.js")->body, "hello");
}

TEST_F(ComparePictures, ACloseOrTheRoomsEndTakesThePairAway) {
    const std::string token = install("one");
    // Closing takes away the current pair, but the room stays usable, as the second install shows.
    m_room.close();
    expect_not_found("/compare/" + token + "/result.png");
    // Without a source (or once the room is gone) every picture is not found.
    EXPECT_EQ(serve_page(small_table, "/compare/" + token + "/result.png", "p")->status, 404);
    const std::string again = install("two");
    // After the shutdown the pair is gone and the room opens no new one, so this has to come last.
    m_room.shut_down();
    expect_not_found("/compare/" + again + "/result.png");
    EXPECT_FALSE(m_room.open(m_room.begin()).has_value());
}

// Every file of the page build is in the executable, byte for byte, and nothing else is.
TEST(EmbeddedPage, RoundTripsEveryFileOfTheBuild) {
    const fs::path dist = CLIPSQUEEZE_UI_DIST;
    std::set<std::string> on_disk;
    for (const auto& entry : fs::recursive_directory_iterator(dist))
        if (entry.is_regular_file())
            on_disk.insert("/" + entry.path().lexically_relative(dist).generic_string());
    // Stops early if the folder holds no page build, where the comparisons below would mean
    // little.
    ASSERT_TRUE(on_disk.contains("/index.html"));

    std::set<std::string> embedded;
    for (const EmbeddedFile& file : embedded_page()) {
        SCOPED_TRACE(std::string(file.path));
        embedded.insert(std::string(file.path));
        const auto bytes = unpack(file);
        ASSERT_TRUE(bytes.has_value()) << bytes.error();
        // The leading slash must go: joining a folder with an absolute path would drop the folder.
        const std::string expected = read_file(dist / std::string(file.path).substr(1));
        EXPECT_EQ(bytes->size(), expected.size());
        // Comparing inside EXPECT_TRUE keeps a mismatch from printing two whole files.
        EXPECT_TRUE(*bytes == expected);
        // Packing may make a tiny file larger, so 16 extra bytes are allowed: a 5-byte file may
        // take up to 21.
        EXPECT_LE(file.stored_size, file.size + 16) << "stored compressed";
    }
    // Comparing the sets works both ways: it finds a file that was not embedded as well as an
    // embedded one that is no longer in the build.
    EXPECT_EQ(embedded, on_disk);

    const auto document = serve_page(embedded_page(), "/", "policy");
    ASSERT_TRUE(document.has_value());
    EXPECT_EQ(document->body, read_file(dist / "index.html"));
    EXPECT_EQ(document->content_type, "text/html");
    EXPECT_EQ(document->content_security_policy, "policy");
}

TEST(EmbeddedIcons, HoldTheWindowIcon) {
    // The lookup gives a null pointer when the table has no such path, so it is checked before
    // use.
    const EmbeddedFile* icon = find_file(embedded_icons(), "/32x32.png");
    ASSERT_NE(icon, nullptr);
    const auto bytes = unpack(*icon);
    ASSERT_TRUE(bytes.has_value());
    // These eight bytes start every PNG file. They include both kinds of line ending, so a text
    // conversion along the way would show here.
    EXPECT_EQ(bytes->substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    EXPECT_EQ(*bytes,
              read_file(fs::path(CLIPSQUEEZE_UI_DIST) / ".." / ".." / "icons" / "32x32.png"));
}

} // namespace
} // namespace clipsqueeze::shell
