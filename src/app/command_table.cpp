/*
 * Holds the table that maps a command's name to the code that reads its arguments and the code
 * that serves it. A lookup returns a row; the row's prepare step decodes the arguments, and the
 * call it yields runs the handler with them. Handlers pass an engine error on as the reply's error
 * text and otherwise answer with JSON. The shared decoders and reply helpers at the end are also
 * there for the command groups whose rows are joined in here.
 */
#include "app/command_table.hpp"

#include "app/job_commands.hpp"
#include "app/queue_commands.hpp"
#include "app/record_json.hpp"
#include "app/sample_commands.hpp"
#include "app/settings_commands.hpp"
#include "diagnostics/debug_log.hpp"
#include "engine/report/probe.hpp"

#include <algorithm>
#include <utility>
#include <vector>

namespace clipsqueeze::app {

namespace {

// The one text argument of a command that takes nothing else, named by `key`.
template <const std::string_view& key> struct TextArg { std::string text; };

// These serve as template arguments by reference, which needs objects of static storage such as
// these. Each key thus makes a distinct TextArg type, and a decoder for one key cannot be paired
// with a handler for another.
constexpr std::string_view message_key = "message";
constexpr std::string_view file_path_key = "filePath";
constexpr std::string_view path_key = "path";

template <const std::string_view& key>
std::expected<TextArg<key>, std::string> text_arg(const CommandArgs& args, CommandServices&,
                                                  const ChannelFactory&) {
    auto text = args.text(key);
    if (!text)
        return std::unexpected(text.error());
    return TextArg<key>{std::move(*text)};
}

// A failed write is reported to the page as an error; success answers null.
Reply write_log(CommandServices& services, TextArg<message_key>& message) {
    return null_or_error(diagnostics::write_log(services.app, message.text));
}

Reply get_log_path(CommandServices& services, NoArgs&) {
    auto path = diagnostics::get_log_path(services.app);
    if (!path)
        return std::unexpected(path.error());
    return nlohmann::ordered_json(*path);
}

Reply probe_video(CommandServices& services, TextArg<file_path_key>& file_path) {
    auto info = engine::probe_video(services.app, file_path.text);
    if (!info)
        return std::unexpected(info.error());
    return to_json(*info);
}

// Only a file that a job of this run finished: the page must not be able to open anything else.
Reply show_in_folder(CommandServices& services, TextArg<path_key>& path) {
    if (!services.outputs.contains(path.text))
        return std::unexpected(not_written_here(path.text));
    // This function may be empty, and calling it then would throw. The path is checked first, so
    // an unknown path gets the same refusal whether or not showing is available.
    if (!services.app.show_in_folder)
        return std::unexpected(std::string("Showing files is not available"));
    return null_or_error(services.app.show_in_folder(path.text));
}

// Every command, one row each: these, then the single job's, the samples', the queue's and the
// settings'.
const std::vector<CommandRow>& rows() {
    // Built once, on the first lookup; C++ makes that initialisation safe across threads. The
    // vector is not changed afterwards, so pointers to its rows stay valid.
    static const std::vector<CommandRow> table = [] {
        std::vector<CommandRow> rows = {
            command_row<TextArg<message_key>>("write_log", RunsOn::CallingThread,
                                              text_arg<message_key>, write_log),
            command_row<NoArgs>("get_log_path", RunsOn::CallingThread, no_args, get_log_path),
            command_row<TextArg<file_path_key>>("probe_video", RunsOn::OwnTask,
                                                text_arg<file_path_key>, probe_video),
            command_row<TextArg<path_key>>("show_in_folder", RunsOn::OwnTask, text_arg<path_key>,
                                           show_in_folder),
        };
        // The elements of an initializer list are const, so each part is taken by value; that copy
        // is what allows its rows to be moved out.
        for (auto part : {job_command_rows(), sample_command_rows(), queue_command_rows(),
                          settings_command_rows()})
            for (CommandRow& row : part)
                rows.push_back(std::move(row));
        return rows;
    }();
    return table;
}

} // namespace

// Success carries no value, so it becomes an explicit JSON null.
Reply null_or_error(const std::expected<void, std::string>& result) {
    if (!result)
        return std::unexpected(result.error());
    return nlohmann::ordered_json(nullptr);
}

// Never refuses: arguments sent to such a command are ignored.
std::expected<NoArgs, std::string> no_args(const CommandArgs&, CommandServices&,
                                           const ChannelFactory&) {
    return NoArgs{};
}

// Stops at the first bad key, so when both resolution and durationSecs are wrong, the refusal
// names resolution. Only presence and JSON type are checked: an unknown preset or a duration of -1
// passes through to the caller.
std::expected<JobSettings, std::string> read_job_settings(const CommandArgs& args) {
    auto resolution = args.text("resolution");
    if (!resolution)
        return std::unexpected(resolution.error());
    auto preset = args.text("preset");
    if (!preset)
        return std::unexpected(preset.error());
    const auto duration = args.number("durationSecs");
    if (!duration)
        return std::unexpected(duration.error());
    return JobSettings{std::move(*resolution), std::move(*preset), *duration};
}

std::string not_written_here(std::string_view path) {
    return "Not a file this run has written: " + std::string(path);
}

// Searches the rows in order, so if two shared a name the earlier one would win. The returned
// pointer refers to the static table and must not be freed.
const CommandRow* find_command(std::string_view name) {
    const auto& table = rows();
    const auto found = std::find_if(table.begin(), table.end(),
                                    [&](const CommandRow& row) { return row.name == name; });
    return found == table.end() ? nullptr : &*found;
}

} // namespace clipsqueeze::app
