/*
 * Finds the people of a project who do not appear in its film and words a reason and a next step
 * for each. unseen_people() compares the timeline's appearance map with the events each person
 * takes part in, and unseen_summary() joins its result into one text, grouping people by their
 * reason.
 */
#include "presentation/screens/unseen_people.hpp"

#include <QStringList>

#include <set>

#include "domain/timeline/timeline_engine.hpp"

namespace zorvik {

namespace {

// These texts are also the grouping key in unseen_summary(), so two different reasons must never
// share the same wording.
const QString NO_EVENTS = QStringLiteral("нет ни одного события");
const QString ONLY_UNSEEN = QStringLiteral("события связывают только с людьми, которых нет в фильме");
const QString NOT_LINKED = QStringLiteral("события не связывают с основными персонажами");

}  // namespace

std::vector<UnseenPerson> unseen_people(const StoryProject& project) {
    const AppearanceMap appearance = TimelineEngine::appearance_for(project);
    // An id missing from the map counts as not shown, just like a disabled entry.
    const auto shown = [&appearance](const std::string& id) {
        const auto found = appearance.find(id);
        return found != appearance.end() && found->second.enabled;
    };
    std::vector<UnseenPerson> unseen;
    // Results keep the order of project.persons. If A shares events only with B and neither is
    // shown, both get ONLY_UNSEEN; one event of A with a shown person is enough to move A to
    // NOT_LINKED.
    for (const Person& person : project.persons) {
        if (shown(person.person_id)) continue;
        bool in_events = false;
        bool with_shown = false;
        for (const StoryEvent& event : project.events) {
            bool takes_part = false;
            for (const std::string& id : event.participants)
                takes_part = takes_part || id == person.person_id;
            if (!takes_part) continue;
            in_events = true;
            for (const std::string& id : event.participants)
                if (id != person.person_id && shown(id)) with_shown = true;
        }
        UnseenPerson entry{person.person_id, QString::fromStdString(person.name), {}, {}};
        if (!in_events) {
            entry.reason = NO_EVENTS;
            entry.step = QStringLiteral("Добавь событие с кем-то из основных персонажей или их родных.");
        } else if (!with_shown) {
            entry.reason = ONLY_UNSEEN;
            entry.step =
                QStringLiteral("Добавь событие, которое свяжет кого-то из них с основными персонажами.");
        } else {
            // Linked only when one of the two was not yet born or already dead, or by a separation.
            entry.reason = NOT_LINKED;
            entry.step =
                QStringLiteral("Добавь знакомство или брак с кем-то из основных персонажей при их жизни.");
        }
        unseen.push_back(std::move(entry));
    }
    return unseen;
}

// An empty list gives an empty string, without the leading caption.
QString unseen_summary(const std::vector<UnseenPerson>& unseen) {
    if (unseen.empty()) return {};
    // Grouped by reason, so a couple known only to each other reads as one sentence.
    QStringList parts;
    // Remembers reasons already written, so each group appears once, where its first person
    // stands, and takes that person's step for the whole group.
    std::set<QString> done;
    for (const UnseenPerson& first : unseen) {
        if (done.count(first.reason)) continue;
        done.insert(first.reason);
        QStringList names;
        for (const UnseenPerson& other : unseen)
            if (other.reason == first.reason) names << QStringLiteral("«%1»").arg(other.name);
        // The three values are filled in by a single arg() call, so a "%2" inside a person's name
        // is not mistaken for a placeholder.
        parts
            << QStringLiteral("%1 — %2. %3").arg(names.join(QStringLiteral(", ")), first.reason, first.step);
    }
    return QStringLiteral("Вне фильма: ") + parts.join(u' ');
}

}  // namespace zorvik
