// The words of a test script's line, for the tables that script the queue.
#pragma once

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace clipsqueeze::testing {

inline std::vector<std::string> words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> out;
    for (std::string word; in >> word;)
        out.push_back(word);
    return out;
}

// A text written as one word: "No_such_file" → "No such file".
inline std::string spaced(std::string text) {
    std::replace(text.begin(), text.end(), '_', ' ');
    return text;
}

} // namespace clipsqueeze::testing
