#include "engine/job/tone_map_table.hpp"

#include <charconv>
#include <cstdint>
#include <cstdio>

namespace clipsqueeze::engine {

namespace {

// The Hald picture of haldclutsrc's level L holds L*L points a side.
constexpr int table_level = 8;
static_assert(table_level * table_level == table_points);

struct Curve {
    std::string_view name;   // as the table's file is named
    std::string_view zscale; // the transfer as zscale names it
    std::string_view white;  // reference white, nits
    std::string_view peak;   // the brightest the curve expects, in units of that white
};

Curve curve_of(HdrTransfer transfer) {
    if (transfer == HdrTransfer::hlg)
        return {"hlg", "arib-std-b67", "203", "4.926"};
    return {"pq", "smpte2084", "100", "10"};
}

std::string to_linear(const Curve& curve) {
    return "t=linear:npl=" + std::string(curve.white) + ":p=709";
}

std::string tone_curve(const Curve& curve) {
    return "format=gbrpf32le,tonemap=mobius:param=0.55:peak=" + std::string(curve.peak) +
           ":desat=0";
}

constexpr std::string_view cube_header = "LUT_3D_SIZE 64\n";
// "0.123456 1.000000 0.000000\n": every value of [0, 1] in the same width.
constexpr std::size_t cube_line = 27;

std::uint64_t fnv1a(std::string_view text) {
    std::uint64_t hash = 14695981039346656037ull;
    for (const char c : text) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    return hash;
}

void escape_into(std::string& out, std::string_view text, std::string_view specials) {
    for (const char c : text) {
        if (specials.find(c) != std::string_view::npos)
            out += '\\';
        out += c;
    }
}

} // namespace

HdrTransfer hdr_transfer(const SourceFacts& facts) {
    if (facts.color_transfer == "arib-std-b67")
        return HdrTransfer::hlg;
    if (facts.color_transfer == "smpte2084")
        return HdrTransfer::pq;
    return HdrTransfer::none;
}

std::string exact_sdr_chain(HdrTransfer transfer) {
    const Curve curve = curve_of(transfer);
    return "zscale=" + to_linear(curve) + "," + tone_curve(curve) + ",zscale=t=709:m=709:r=tv";
}

bool table_fits(const SourceFacts& facts) {
    return hdr_transfer(facts) != HdrTransfer::none && facts.color_primaries == "bt2020";
}

std::string table_source(HdrTransfer transfer) {
    const Curve curve = curve_of(transfer);
    return "haldclutsrc=level=" + std::to_string(table_level) +
           ":rate=1:duration=1,format=rgb48le,zscale=tin=" + std::string(curve.zscale) +
           ":pin=2020:rin=full:" + to_linear(curve) + ":r=full," + tone_curve(curve) +
           ",zscale=t=709:r=full,format=rgb48le";
}

std::string table_file_name(HdrTransfer transfer) {
    char hash[17];
    std::snprintf(hash, sizeof hash, "%016llx",
                  static_cast<unsigned long long>(fnv1a(table_source(transfer))));
    return "tone-map-" + std::string(curve_of(transfer).name) + "-" + hash + ".cube";
}

std::size_t cube_bytes() {
    return cube_header.size() + table_entries * cube_line;
}

std::expected<std::string, std::string> cube_text(std::string_view rgb48le) {
    if (rgb48le.size() != table_entries * 6)
        return std::unexpected("ffmpeg wrote " + std::to_string(rgb48le.size()) +
                               " bytes of table, not " + std::to_string(table_entries * 6));
    std::string text(cube_bytes(), ' ');
    cube_header.copy(text.data(), cube_header.size());
    char* at = text.data() + cube_header.size();
    const auto* bytes = reinterpret_cast<const unsigned char*>(rgb48le.data());
    for (std::size_t i = 0; i < table_entries * 3; ++i) {
        const unsigned value = bytes[2 * i] | (static_cast<unsigned>(bytes[2 * i + 1]) << 8);
        std::to_chars(at, at + 8, value / 65535.0, std::chars_format::fixed, 6);
        at[8] = i % 3 == 2 ? '\n' : ' ';
        at += 9;
    }
    return text;
}

std::string table_sdr_chain(std::string_view table_path) {
    // The table's picture is RGB in BT.709 already: the frames are told so before the matrix.
    return "zscale=r=full,format=gbrp16le,lut3d=file=" + filter_option_value(table_path) +
           ",setparams=color_primaries=bt709:color_trc=bt709,zscale=m=709:r=tv";
}

std::string filter_option_value(std::string_view value) {
    std::string option;
    escape_into(option, value, "\\':");
    std::string in_graph;
    escape_into(in_graph, option, "\\'[],;");
    return in_graph;
}

} // namespace clipsqueeze::engine
