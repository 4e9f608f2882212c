// The running program's temporary folder: found once from the system's setting, or the reason
// there is none, as every command that needs the folder answers.
#include "app/production_context.hpp"
#include "support/temp_dir.hpp"

#include <cstdlib>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace clipsqueeze::app {
namespace {

using ::testing::StartsWith;

// Sets TMPDIR for one scope and puts back what was there.
class TmpdirSetting {
public:
    explicit TmpdirSetting(const std::string& value) {
        if (const char* old = std::getenv("TMPDIR"))
            m_old = old;
        ::setenv("TMPDIR", value.c_str(), 1);
    }
    TmpdirSetting(const TmpdirSetting&) = delete;
    TmpdirSetting& operator=(const TmpdirSetting&) = delete;
    ~TmpdirSetting() {
        if (m_old)
            ::setenv("TMPDIR", m_old->c_str(), 1);
        else
            ::unsetenv("TMPDIR");
    }

private:
    std::optional<std::string> m_old;
};

TEST(ProductionContext, TakesTheSystemsTemporaryFolderOrSaysWhyThereIsNone) {
    const testing::TempDir temp;
    {
        const TmpdirSetting setting(temp.path().string());
        const AppContext app = production_context();
        ASSERT_TRUE(app.scratch_dir.has_value()) << app.scratch_dir.error();
        EXPECT_EQ(*app.scratch_dir, temp.path());
    }
    {
        const TmpdirSetting setting((temp.path() / "missing").string());
        const AppContext app = production_context();
        ASSERT_FALSE(app.scratch_dir.has_value());
        EXPECT_THAT(app.scratch_dir.error(), StartsWith("No folder for temporary files: "));
        EXPECT_GT(app.scratch_dir.error().size(),
                  std::string("No folder for temporary files: ").size());
    }
}

} // namespace
} // namespace clipsqueeze::app
