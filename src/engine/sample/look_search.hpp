// The search for the largest constant rate factor whose samples still reach an SSIM level: a
// bisection over the rate factor that splits its bracket where the measured figures say the
// level is crossed (SSIM's distance from 1 grows about exponentially with the rate factor), so
// that it usually ends in three or four steps instead of five or six. Pure.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace clipsqueeze::engine {

struct CrfRange {
    std::uint32_t lowest = 12;  // bigger than any source worth compressing needs
    std::uint32_t highest = 42; // past this x264 smears even a still picture
};

class LookSearch {
public:
    static constexpr std::uint32_t most_steps = 8;
    static constexpr std::uint32_t first_try = 23; // x264's own default
    // The first round: x264's default and two above it, about where a moving picture, a talking
    // head and a still one reach the looks.
    static constexpr std::uint32_t first_round[3] = {first_try, first_try + 7, first_try + 14};

    explicit LookSearch(double min_ssim, CrfRange range = {});

    // The rate factor to measure next; none once the answer is known (or the steps are spent).
    std::optional<std::uint32_t> next() const;
    // The rate factors to measure at once, sharing one decode of the samples: first three that
    // bracket most clips' levels, then the next guess and the one above it, so that a pass and
    // a fail side by side end the search. Fewer when fewer are open; none when done.
    std::vector<std::uint32_t> next_round() const;
    void record(std::uint32_t crf, double ssim);

    // The largest rate factor measured to reach the level; the lowest of the range when none
    // did (the best the search can do).
    std::uint32_t choice() const;
    // The figure measured at the choice; none when it was never measured.
    std::optional<double> choice_ssim() const;
    std::uint32_t steps() const { return static_cast<std::uint32_t>(m_tried.size()); }

private:
    struct Tried {
        std::uint32_t crf;
        double ssim;
    };
    const Tried* best_pass() const;  // the largest rate factor that reached the level
    const Tried* worst_fail() const; // the smallest that did not

    double m_level;
    CrfRange m_range;
    std::vector<Tried> m_tried;
};

} // namespace clipsqueeze::engine
