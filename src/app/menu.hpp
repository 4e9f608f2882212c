// The application menu as data (File: Open..., Reset settings, Exit; Help: About), the About box's
// facts and text, and what choosing an item means. The shell turns this into native menus.
#pragma once

#include "app/app_config.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace clipsqueeze::app {

enum class MenuEntryKind { Item, Separator, About };

struct MenuEntry {
    MenuEntryKind kind = MenuEntryKind::Item;
    std::string id;          // empty for separators and the About item
    std::string label;       // empty for separators; the About item uses the shell's own label
    std::string accelerator; // "CmdOrCtrl+O" style, empty for none
};

struct Menu {
    std::string label;
    std::vector<MenuEntry> entries;
};

// File then Help, in display order.
std::vector<Menu> menu_tree();

// "CmdOrCtrl+O" → "Ctrl+O": the accelerator as written on this desktop (Linux, Windows).
std::string desktop_accelerator(std::string_view accelerator);

struct AboutFacts {
    std::string name;
    std::string version;
    std::string website;
    std::string comments; // two lines joined by one LF
};

AboutFacts about_facts(const ProductIdentity& identity);
// "About ClipSqueeze"
std::string about_title(const AboutFacts& facts);
// Name, version, website, an empty line, then the comments.
std::string about_text(const AboutFacts& facts);

enum class MenuAction { None, EmitMenuOpen, EmitResetSettings, Exit };

// What the handler does for the chosen item's id; any id but "open", "reset-settings" and "exit"
// does nothing.
MenuAction menu_action(std::string_view id);

// The event the page hears for File > Open...
inline constexpr std::string_view menu_open_event = "menu-open";
// The event the page hears for File > Reset settings: its settings go back to their defaults,
// and it has the settings file removed.
inline constexpr std::string_view reset_settings_event = "menu-reset-settings";

} // namespace clipsqueeze::app
