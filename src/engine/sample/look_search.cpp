#include "engine/sample/look_search.hpp"

#include <algorithm>
#include <cmath>

namespace clipsqueeze::engine {

namespace {

// How fast ln(1 - SSIM) grows per step of the rate factor when two figures cannot tell: the
// middle of what x264 shows between rate factors 18 and 33.
constexpr double typical_slope = 0.12;

double distance(double ssim) {
    return std::log(std::max(1e-6, 1.0 - ssim));
}

} // namespace

LookSearch::LookSearch(double min_ssim, CrfRange range) : m_level(min_ssim), m_range(range) {}

const LookSearch::Tried* LookSearch::best_pass() const {
    const Tried* best = nullptr;
    for (const Tried& tried : m_tried)
        if (tried.ssim >= m_level && (best == nullptr || tried.crf > best->crf))
            best = &tried;
    return best;
}

const LookSearch::Tried* LookSearch::worst_fail() const {
    const Tried* worst = nullptr;
    for (const Tried& tried : m_tried)
        if (tried.ssim < m_level && (worst == nullptr || tried.crf < worst->crf))
            worst = &tried;
    return worst;
}

std::optional<std::uint32_t> LookSearch::next() const {
    if (m_tried.empty())
        return std::clamp(first_try, m_range.lowest, m_range.highest);
    if (m_tried.size() >= most_steps)
        return std::nullopt;
    const Tried* pass = best_pass();
    const Tried* fail = worst_fail();
    // The candidates still open: above the best pass, below the worst fail.
    const std::uint32_t low = pass ? pass->crf + 1 : m_range.lowest;
    const std::uint32_t high = fail ? fail->crf - 1 : m_range.highest;
    if (low > high || (fail && fail->crf <= m_range.lowest))
        return std::nullopt;
    const double target = distance(m_level);
    double guess = 0.0;
    if (pass && fail && fail->crf > pass->crf) {
        const double y0 = distance(pass->ssim);
        const double y1 = distance(fail->ssim);
        const double slope = (y1 - y0) / (fail->crf - pass->crf);
        guess = slope > 0.0 ? pass->crf + (target - y0) / slope : (pass->crf + fail->crf) / 2.0;
        // Two steps in a row on one side: the figures bend away from the line, so bisect.
        const std::size_t n = m_tried.size();
        if (n >= 3 && (m_tried[n - 1].ssim >= m_level) == (m_tried[n - 2].ssim >= m_level))
            guess = (low + high) / 2.0;
    } else {
        // One side only: the secant of the two figures nearest the level on that side, or the
        // typical slope from the one.
        const Tried& known = pass ? *pass : *fail;
        double slope = typical_slope;
        for (const Tried& other : m_tried) {
            if (other.crf == known.crf)
                continue;
            const double secant = (distance(known.ssim) - distance(other.ssim)) /
                                  (static_cast<double>(known.crf) - static_cast<double>(other.crf));
            if (secant > 0.0 && std::isfinite(secant))
                slope = secant;
        }
        guess = known.crf + (target - distance(known.ssim)) / slope;
        // A guess behind what is already known says the figures are not smooth here: halve the
        // open range instead.
        if ((pass && guess < low) || (fail && guess > high))
            guess = (low + high) / 2.0;
    }
    if (!std::isfinite(guess))
        guess = (low + high) / 2.0;
    // Rounded down inside the bracket: a pass just below the crossing ends the search soonest.
    const double floor = std::floor(guess);
    return static_cast<std::uint32_t>(
        std::clamp(floor, static_cast<double>(low), static_cast<double>(high)));
}

std::vector<std::uint32_t> LookSearch::next_round() const {
    if (m_tried.empty()) {
        std::vector<std::uint32_t> round;
        for (const std::uint32_t crf : first_round) {
            const std::uint32_t inside = std::clamp(crf, m_range.lowest, m_range.highest);
            if (round.empty() || round.back() != inside)
                round.push_back(inside);
        }
        return round;
    }
    const auto guess = next();
    if (!guess)
        return {};
    const Tried* fail = worst_fail();
    const std::uint32_t high = fail ? fail->crf - 1 : m_range.highest;
    if (*guess + 1 > high || m_tried.size() + 2 > most_steps)
        return {*guess};
    return {*guess, *guess + 1};
}

void LookSearch::record(std::uint32_t crf, double ssim) {
    m_tried.push_back(Tried{crf, ssim});
}

std::uint32_t LookSearch::choice() const {
    const Tried* pass = best_pass();
    return pass ? pass->crf : m_range.lowest;
}

std::optional<double> LookSearch::choice_ssim() const {
    const std::uint32_t crf = choice();
    for (const Tried& tried : m_tried)
        if (tried.crf == crf)
            return tried.ssim;
    return std::nullopt;
}

} // namespace clipsqueeze::engine
