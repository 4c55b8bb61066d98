#pragma once

#include <QString>

#include <string>
#include <vector>

#include "domain/models/story_project.hpp"

namespace zorvik {

// A person of the story who gets no line in the playback, with why and the one step that shows them.
struct UnseenPerson {
    std::string person_id;
    QString name;
    QString reason;
    QString step;
};

// The people the playback leaves out, decided by the timeline's own rule of who is shown
// (`TimelineEngine::appearance_for`), in the story's order.
std::vector<UnseenPerson> unseen_people(const StoryProject& project);

// One paragraph for a screen ("Вне фильма: …"): who will not be shown, why, and what to do; empty when
// everyone is.
QString unseen_summary(const std::vector<UnseenPerson>& unseen);

}  // namespace zorvik
