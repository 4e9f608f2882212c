#include "app/settings_commands.hpp"

#include "app/settings_record.hpp"

#include <utility>

namespace clipsqueeze::app {

namespace {

constexpr std::string_view no_keeper = "Settings are not kept here";

// The page is a stranger too: a key it sends broken refuses the whole call, naming the key.
std::expected<StoredSettings, std::string> save_args(const CommandArgs& args, CommandServices&,
                                                     const ChannelFactory&) {
    const auto object = args.object("settings");
    if (!object)
        return std::unexpected(object.error());
    ReadSettings read = read_settings(nlohmann::ordered_json(*object));
    if (!read.problems.empty())
        return std::unexpected("invalid settings: " + read.problems.front());
    // Only the keys this program knows come from the page.
    read.settings.others = nlohmann::ordered_json::object();
    return std::move(read.settings);
}

Reply load(CommandServices& services, NoArgs&) {
    if (!services.settings)
        return std::unexpected(std::string(no_keeper));
    return settings_json(services.settings->load());
}

Reply save(CommandServices& services, StoredSettings& settings) {
    if (!services.settings)
        return std::unexpected(std::string(no_keeper));
    services.settings->offer(std::move(settings));
    return nlohmann::ordered_json(nullptr);
}

Reply reset(CommandServices& services, NoArgs&) {
    if (!services.settings)
        return std::unexpected(std::string(no_keeper));
    services.settings->reset();
    return nlohmann::ordered_json(nullptr);
}

} // namespace

// The load reads a file, off the calling thread; the save and the reset only hand their step to
// the keeper, in the order the page made them.
std::vector<CommandRow> settings_command_rows() {
    return {
        command_row<NoArgs>("settings_load", RunsOn::OwnTask, no_args, load),
        command_row<StoredSettings>("settings_save", RunsOn::CallingThread, save_args, save),
        command_row<NoArgs>("settings_reset", RunsOn::CallingThread, no_args, reset),
    };
}

} // namespace clipsqueeze::app
