// The UTF-8 decoder and what is built on it: trimming, words, and the debug log's escaping.
#include "common/utf8.hpp"
#include "diagnostics/log_text.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

// Checks properties that must hold for any bytes, aborting on the first that fails so the fuzzer
// records the input. The raw bytes are decoded once, and trimming and word splitting work on that
// decoded text, while the log escaping gets the raw bytes. The validity check walks the text with
// the decoder's own single-step function.
bool is_valid_utf8(std::string_view text) {
    while (!text.empty()) {
        const clipsqueeze::Utf8Step step = clipsqueeze::first_code_point(text);
        // A zero length would loop forever, and one past the end would break remove_prefix, so
        // both are rejected before the step is taken.
        if (!step.valid || step.length == 0 || step.length > text.size())
            return false;
        text.remove_prefix(step.length);
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace clipsqueeze;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    const std::string decoded = decode_utf8_lossy(bytes);
    // Decoding its own output again must change nothing.
    if (!is_valid_utf8(decoded) || decode_utf8_lossy(decoded) != decoded)
        std::abort();
    if (is_valid_utf8(bytes) && decoded != bytes)
        std::abort();

    const std::string_view trimmed = trim_unicode(decoded);
    if (trim_unicode(trimmed) != trimmed)
        std::abort();
    for (const std::string_view word : split_unicode_words(decoded)) {
        if (word.empty() || trim_unicode(word) != word)
            std::abort();
    }

    const std::string logged = diagnostics::escape_log_message(bytes);
    if (logged.find_first_of("\r\n") != std::string::npos || !is_valid_utf8(logged))
        std::abort();
    return 0;
}
