#pragma once

#include <QString>

namespace zorvik {

// Name order as people expect it: case does not matter and numbers inside names compare by value,
// so "anna 2" comes before "Anna 10". Negative, zero or positive like a three-way comparison.
int natural_compare(const QString& a, const QString& b);

inline bool natural_less(const QString& a, const QString& b) {
    return natural_compare(a, b) < 0;
}

}  // namespace zorvik
