#pragma once

#include <functional>
#include <string>
#include <vector>

namespace zorvik {

// How the finale writes a person's name under a star, in at most a few lines of a given width.
//
// A name breaks only at spaces and after hyphens, never inside a word, and a quoted nickname
// ("Polly", «Полли», „Поля“) stays whole with its quotes. When the whole name does not fit, it is
// shortened so that the surname (the last word) stays legible: first without the nickname, then with
// the given names as initials ("J. R. Smith", then "J. Smith"), then the surname alone. A name whose
// surname alone is wider than a line does not fit at all (the caller tries a smaller font).
struct FinaleNames {
    // Width of a text at the caller's font, in its units.
    using Measure = std::function<double(const std::string&)>;

    // The name's lines as they stand: every word whole, broken at spaces or after hyphens; empty when
    // a word is wider than `width` or more than `limit` lines are needed.
    static std::vector<std::string> wrap_whole(const std::string& name, const Measure& measure, double width,
                                               int limit);
    // The whole name when it fits, else the first shortened form that does (see above); empty when
    // none does. `shortened` tells which it was.
    static std::vector<std::string> compose(const std::string& name, const Measure& measure, double width,
                                            int limit, bool* shortened = nullptr);
    // The shorter forms tried in order, longest first (without the whole name).
    static std::vector<std::string> shorter_forms(const std::string& name);
};

}  // namespace zorvik
