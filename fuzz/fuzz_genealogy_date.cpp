// The genealogy date reader on any text: never crashes, and a date it accepts resolves to a valid story
// day inside the range it reports, or carries a reason.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "application/genealogy/genealogy_date.hpp"
#include "domain/calendar/calendar_date.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zorvik;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const GenealogyDate date = parse_gedcom_date(text);
    const ResolvedDate day = resolve_date(date);
    if (day.ok()) {
        if (!date.usable() || !CalendarDate::is_valid(day.iso)) std::abort();
        if (day.earliest > day.day || day.day > day.latest) std::abort();
    } else if (day.refusal.empty()) {
        std::abort();
    }
    DatePart part;
    if (parse_partial_iso(text, part) && (part.year < 1 || part.month > 12)) std::abort();
    return 0;
}
