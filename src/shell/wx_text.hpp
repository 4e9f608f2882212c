// Text into wx: the program's strings are UTF-8, whatever the locale says.
#pragma once

#include <string_view>
#include <wx/string.h>

namespace clipsqueeze::shell {

inline wxString from_utf8(std::string_view text) {
    return wxString::FromUTF8(text.data(), text.size());
}

} // namespace clipsqueeze::shell
