/*
 * Orders names by walking both case-folded texts in step, comparing runs of digits as numbers and
 * everything else character by character.
 */
#include "presentation/editors/natural_order.hpp"

namespace zorvik {

namespace {

bool is_digit(QChar c) {
    return c >= u'0' && c <= u'9';
}

}  // namespace

int natural_compare(const QString& a_text, const QString& b_text) {
    const QString a = a_text.toCaseFolded();
    const QString b = b_text.toCaseFolded();
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (is_digit(a[i]) && is_digit(b[j])) {
            // Whole runs of digits compare by value: without leading zeros, the longer is larger.
            qsizetype ei = i, ej = j;
            while (ei < a.size() && is_digit(a[ei])) ++ei;
            while (ej < b.size() && is_digit(b[ej])) ++ej;
            qsizetype si = i, sj = j;
            while (si + 1 < ei && a[si] == u'0') ++si;
            while (sj + 1 < ej && b[sj] == u'0') ++sj;
            // "007" against "12" is cut to "7", so the lengths 1 and 2 settle it. Nothing is
            // converted to an integer, so long runs of digits cannot overflow.
            const qsizetype li = ei - si, lj = ej - sj;
            if (li != lj) return li < lj ? -1 : 1;
            for (qsizetype k = 0; k < li; ++k) {
                if (a[si + k] != b[sj + k]) return a[si + k] < b[sj + k] ? -1 : 1;
            }
            i = ei;
            j = ej;
            continue;
        }
        if (a[i] != b[j]) return a[i] < b[j] ? -1 : 1;
        ++i;
        ++j;
    }
    // One text ran out first, so the other sorts after it. "a01" and "A1" end together and give 0
    // although they differ.
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    return 0;
}

}  // namespace zorvik
