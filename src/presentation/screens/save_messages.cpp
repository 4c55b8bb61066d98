/*
 * Adds to one particular refusal the events and life spans that explain it. Lines are collected
 * from the event being saved, from the stored events of the person being saved, or from both, then
 * cut to three and joined under the message.
 */
#include "presentation/screens/save_messages.hpp"

#include <QStringList>

#include "domain/calendar/calendar_date.hpp"
#include "domain/models/story_chronology.hpp"

namespace zorvik {

namespace {

// Compared as a whole with the incoming message, so the two texts must match exactly for details
// to be added.
const QString OUTSIDE_LIFE = QStringLiteral("Событие находится за пределами жизни участника.");

QString q(const std::string& text) {
    return QString::fromStdString(text);
}

bool outside(const std::string& date, const Person& person) {
    // Dates are compared as strings, which follows the calendar only for fixed-width, year-first
    // text. Both ends count as part of the life, so an event on the day of birth or death is not
    // outside.
    return date < person.birth_date || (person.death_date && date > *person.death_date);
}

QString life_of(const Person& person) {
    return q(CalendarDate::russian(person.birth_date)) + QStringLiteral(" – ") +
           (person.death_date ? q(CalendarDate::russian(*person.death_date)) : QStringLiteral("жив(а)"));
}

QString event_caption(const StoryEvent& event) {
    return QStringLiteral("«%1» %2").arg(q(StoryChronology::name_of(event.event_type)),
                                         q(CalendarDate::russian(event.event_date)));
}

QString line_for(const StoryEvent& event, const Person& person) {
    return QStringLiteral("%1 не попадает в годы жизни «%2» (%3).")
        .arg(event_caption(event), q(person.name), life_of(person));
}

}  // namespace

QString explain_refusal(const QString& message, const StoryProject* project, const StoryEvent* event,
                        const Person* person) {
    if (message != OUTSIDE_LIFE || !project) return message;
    QStringList lines;
    if (event) {
        for (const std::string& id : event->participants) {
            // The card being saved takes precedence over the stored person with the same id, so
            // its new dates are the ones tested.
            const Person* who = person && person->person_id == id ? person : project->find_person(id);
            if (who && outside(event->event_date, *who)) lines << line_for(*event, *who);
        }
    }
    if (person) {
        for (const StoryEvent& stored : project->events) {
            // The event being saved was tested above with its new values; its stored copy would
            // add an outdated or repeated line.
            if (event && stored.event_id == event->event_id) continue;
            for (const std::string& id : stored.participants) {
                if (id == person->person_id && outside(stored.event_date, *person))
                    lines << line_for(stored, *person);
            }
        }
    }
    if (lines.isEmpty()) return message;
    // Several events can be affected by one card; the first few say enough.
    while (lines.size() > 3) lines.removeLast();
    return message + u'\n' + lines.join(u'\n') +
           QStringLiteral("\nДата события должна быть не раньше рождения и не позже смерти участника.");
}

}  // namespace zorvik
