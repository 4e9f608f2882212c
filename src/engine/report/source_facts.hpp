// Reads what decides a source's re-encoding (pixel format, colours, field order, rotation, sound
// tracks, subtitles, cover art, recording date) from ffmpeg's "-i" report, structurally. Pure.
#pragma once

#include "engine/records.hpp"

#include <cstdint>
#include <string_view>

namespace clipsqueeze::engine {

// `report` is the part after the input's own line, as the probe reads it.
SourceFacts parse_source_facts(std::string_view report);

// How many channels a layout word of ffmpeg's stands for ("5.1(side)" 6, "3 channels" 3); 0
// for a word it does not name.
std::uint32_t channels_of_layout(std::string_view layout);

} // namespace clipsqueeze::engine
