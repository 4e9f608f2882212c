// How HDR pictures become SDR BT.709: the exact filter chain, and the same chain sampled once
// into a 3D table that a job applies in a fraction of the time. Pure: the table's file is made
// and kept by tone_map_cache.
#pragma once

#include "engine/records.hpp"

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

namespace clipsqueeze::engine {

enum class HdrTransfer { none, hlg, pq };

// The source's HDR transfer as its probe reported it.
HdrTransfer hdr_transfer(const SourceFacts& facts);

// Linear light at the signal's reference white, a Möbius curve that keeps what SDR can show
// nearly as it was and folds 1000-nit highlights under white, back to BT.709. HLG's reference
// white is 203 nits, PQ's is taken at 100 so that PQ content graded for SDR comes back as it
// was. Reads the primaries and matrix from the frames.
std::string exact_sdr_chain(HdrTransfer transfer);

// Points per side of the sampled table: 64 keeps the colour checks within half a decibel of the
// exact chain; 49 loses a whole one on PQ.
inline constexpr std::size_t table_points = 64;
inline constexpr std::size_t table_entries = table_points * table_points * table_points;

// The table is sampled for BT.2020 primaries, which is what HDR sources carry; others take the
// exact chain, which reads theirs from the frames.
bool table_fits(const SourceFacts& facts);

// ffmpeg's "-f lavfi -i" source that sends an identity table through the exact chain: one
// picture of table_entries RGB values, 16 bits each, red changing fastest, then green.
std::string table_source(HdrTransfer transfer);

// The file name of `transfer`'s table; it changes whenever the chain it samples or the form of
// its text does.
std::string table_file_name(HdrTransfer transfer);

// The table as a .cube file from the source's picture as rgb48le bytes, each value a
// hexadecimal float (which ffmpeg's reader takes fastest); an error when the bytes are not one
// whole picture.
std::expected<std::string, std::string> cube_text(std::string_view rgb48le);

// The size in bytes of every cube_text: a file of another size is not one of ours, or not
// whole.
std::size_t cube_bytes();

// The chain that applies the table at `table_path` in place of the exact chain: the frames'
// own matrix to RGB, the table, BT.709's matrix back.
std::string table_sdr_chain(std::string_view table_path);

// `value` as one option value inside a -vf chain: escaped for the option parser, then for the
// graph parser, so that any path reaches the filter unchanged.
std::string filter_option_value(std::string_view value);

} // namespace clipsqueeze::engine
