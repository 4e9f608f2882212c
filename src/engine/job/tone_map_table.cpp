#include "engine/job/tone_map_table.hpp"

#include <cstdint>
#include <cstdio>
#include <cstring>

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
// Each value a hexadecimal float in 65536ths, "0x08000p-16" for one half: ffmpeg's reader takes
// the table so in a fifth of the time that six decimal places took (0.03 s instead of 0.14 s, at
// the start of every job, before its first picture), and not one value less exact. Every value
// of [0, 1] in the same width, so that the file's size says whether it is whole.
constexpr std::size_t cube_value = 11;
constexpr std::size_t cube_line = 3 * (cube_value + 1);
constexpr std::string_view cube_form = "hexadecimal 65536ths";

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
                  static_cast<unsigned long long>(
                      fnv1a(std::string(cube_form) + "\n" + table_source(transfer))));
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
    constexpr std::string_view digits = "0123456789abcdef";
    for (std::size_t i = 0; i < table_entries * 3; ++i) {
        const std::uint32_t sample =
            bytes[2 * i] | (static_cast<std::uint32_t>(bytes[2 * i + 1]) << 8);
        // sample / 65535 to the nearest 65536th: 0 to 0x10000.
        std::uint32_t value = (sample * 65536u + 32767u) / 65535u;
        at[0] = '0';
        at[1] = 'x';
        for (std::size_t digit = 6; digit >= 2; --digit, value >>= 4)
            at[digit] = digits[value & 0xf];
        std::memcpy(at + 7, "p-16", 4);
        at[cube_value] = i % 3 == 2 ? '\n' : ' ';
        at += cube_value + 1;
    }
    return text;
}

std::string table_sdr_chain(std::string_view table_path) {
    // The table's picture is RGB in BT.709 already: the frames are told so before the matrix.
    // Each zscale on one thread: cut into slices it takes a third more processor time, which a
    // two-core machine that is also encoding does not have to spare, and its pictures then
    // depend on how many processors the machine has. 16-bit planar RGB is the integer form the
    // table's filter reads fastest (vectorised; 8 to 12 bits are not).
    return "zscale=r=full:threads=1,format=gbrp16le,lut3d=file=" + filter_option_value(table_path) +
           ",setparams=color_primaries=bt709:color_trc=bt709,zscale=m=709:r=tv:threads=1";
}

std::string filter_option_value(std::string_view value) {
    std::string option;
    escape_into(option, value, "\\':");
    std::string in_graph;
    escape_into(in_graph, option, "\\'[],;");
    return in_graph;
}

} // namespace clipsqueeze::engine
