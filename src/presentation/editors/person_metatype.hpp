#pragma once

#include <QMetaType>

#include "domain/models/person.hpp"

// A Person travels in signals and payloads: the person form's `submitted` signal, and the edited
// person of "confirm_clear_death_edit".
Q_DECLARE_METATYPE(zorvik::Person)
