/*
 * Describes the menu as plain data and answers what a chosen entry does. The ids written in the
 * tree link the two: menu_action maps a chosen id to an action. The About texts are put together
 * from the product's identity, first as facts, then as a title and a body.
 */
#include "app/menu.hpp"

namespace clipsqueeze::app {

std::vector<Menu> menu_tree() {
    return {
        Menu{"File",
             {
                 MenuEntry{MenuEntryKind::Item, "open", "Open...", "CmdOrCtrl+O"},
                 MenuEntry{MenuEntryKind::Item, "reset-settings", "Reset settings", ""},
                 MenuEntry{MenuEntryKind::Separator, "", "", ""},
                 MenuEntry{MenuEntryKind::Item, "exit", "Exit", "Alt+F4"},
             }},
        Menu{"Help", {MenuEntry{MenuEntryKind::About, "", "", ""}}},
    };
}

std::string desktop_accelerator(std::string_view accelerator) {
    // Only the command-or-control modifier differs between desktops; macOS would keep "Cmd".
    constexpr std::string_view either = "CmdOrCtrl+";
    // Only a leading modifier is replaced: "CmdOrCtrl+O" gives "Ctrl+O", while "Alt+F4" and an
    // empty accelerator come back unchanged.
    if (accelerator.starts_with(either))
        return "Ctrl+" + std::string(accelerator.substr(either.size()));
    return std::string(accelerator);
}

AboutFacts about_facts(const ProductIdentity& identity) {
    return AboutFacts{
        .name = identity.name,
        .version = identity.version,
        .website = identity.website,
        .comments = "Fast video compression with native ffmpeg.\n"
                    "No file size limits. No internet required.",
    };
}

std::string about_title(const AboutFacts& facts) {
    return "About " + facts.name;
}

std::string about_text(const AboutFacts& facts) {
    return "Name: " + facts.name + "\nVersion: " + facts.version + "\nWebsite: " + facts.website +
           "\n\n" + facts.comments;
}

// The ids must match those in menu_tree exactly, or the item does nothing. Separators and About
// carry an empty id and end at None.
MenuAction menu_action(std::string_view id) {
    if (id == "open")
        return MenuAction::EmitMenuOpen;
    if (id == "reset-settings")
        return MenuAction::EmitResetSettings;
    if (id == "exit")
        return MenuAction::Exit;
    return MenuAction::None;
}

} // namespace clipsqueeze::app
