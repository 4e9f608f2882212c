/*
 * Checks the menu as plain data and text, with no window involved. The tree test fixes the order,
 * ids, labels and accelerators of the entries, and the action test feeds ids back in to see what
 * each one triggers. The two share the strings "open", "reset-settings" and "exit", so an id
 * renamed in the code has to be renamed in both.
 */
#include "app/menu.hpp"

#include <gtest/gtest.h>

namespace clipsqueeze::app {
namespace {

TEST(Menu, TreeIsFileThenHelpInDisplayOrder) {
    const std::vector<Menu> tree = menu_tree();
    // An ASSERT and not an EXPECT, as are the entry counts below: the indexing that follows would
    // read past the end of a shorter vector.
    ASSERT_EQ(tree.size(), 2u);
    EXPECT_EQ(tree[0].label, "File");
    ASSERT_EQ(tree[0].entries.size(), 4u);
    EXPECT_EQ(tree[0].entries[0].kind, MenuEntryKind::Item);
    EXPECT_EQ(tree[0].entries[0].id, "open");
    EXPECT_EQ(tree[0].entries[0].label, "Open...");
    EXPECT_EQ(tree[0].entries[0].accelerator, "CmdOrCtrl+O");
    EXPECT_EQ(tree[0].entries[1].kind, MenuEntryKind::Item);
    EXPECT_EQ(tree[0].entries[1].id, "reset-settings");
    EXPECT_EQ(tree[0].entries[1].label, "Reset settings");
    EXPECT_EQ(tree[0].entries[1].accelerator, "");
    EXPECT_EQ(tree[0].entries[2].kind, MenuEntryKind::Separator);
    EXPECT_EQ(tree[0].entries[3].kind, MenuEntryKind::Item);
    EXPECT_EQ(tree[0].entries[3].id, "exit");
    EXPECT_EQ(tree[0].entries[3].label, "Exit");
    EXPECT_EQ(tree[0].entries[3].accelerator, "Alt+F4");
    EXPECT_EQ(tree[1].label, "Help");
    ASSERT_EQ(tree[1].entries.size(), 1u);
    EXPECT_EQ(tree[1].entries[0].kind, MenuEntryKind::About);
}

TEST(Menu, AcceleratorsAsWrittenOnThisDesktop) {
    // Only the CmdOrCtrl part is rewritten. Shift, Alt and the key itself come through as given.
    const std::pair<const char*, const char*> cases[] = {
        {"CmdOrCtrl+O", "Ctrl+O"},
        {"CmdOrCtrl+Shift+S", "Ctrl+Shift+S"},
        {"Alt+F4", "Alt+F4"},
        {"", ""},
    };
    for (const auto& [given, expected] : cases) {
        SCOPED_TRACE(given);
        EXPECT_EQ(desktop_accelerator(given), expected);
    }
}

TEST(Menu, AboutBoxTextAndTitle) {
    const AboutFacts facts = about_facts(release_config().identity);
    EXPECT_EQ(about_title(facts), "About ClipSqueeze");
    EXPECT_EQ(about_text(facts), "Name: ClipSqueeze\n"
                                 "Version: 1.0.0\n"
                                 "Website: https://clipsqueeze.app\n"
                                 "\n"
                                 "Fast video compression with native ffmpeg.\n"
                                 "No file size limits. No internet required.");
}

TEST(Menu, OnlyOpenResetSettingsAndExitDoAnything) {
    // Ids are matched whole and by case: "Open", "exit " with its trailing space and the prefix
    // "reset" all give None.
    const std::pair<const char*, MenuAction> cases[] = {
        {"open", MenuAction::EmitMenuOpen}, {"reset-settings", MenuAction::EmitResetSettings},
        {"exit", MenuAction::Exit},         {"Open", MenuAction::None},
        {"exit ", MenuAction::None},        {"reset", MenuAction::None},
        {"about", MenuAction::None},        {"", MenuAction::None},
    };
    for (const auto& [id, action] : cases) {
        SCOPED_TRACE(id);
        EXPECT_EQ(menu_action(id), action);
    }
}

} // namespace
} // namespace clipsqueeze::app
