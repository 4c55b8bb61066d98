#pragma once

#include <QString>

#include "domain/models/story_project.hpp"

namespace zorvik {

// The store's refusal of an event or a card, with what it means for this story added: which event
// and whose life it falls outside of. Other messages come back unchanged.
//
// `event` is the event being saved (checked against the people as they are); `person` is the card
// being saved (its events checked against its new dates). Either may be null.
QString explain_refusal(const QString& message, const StoryProject* project, const StoryEvent* event,
                        const Person* person);

}  // namespace zorvik
