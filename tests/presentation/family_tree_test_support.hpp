#pragma once

#include <QImage>
#include <QString>

#include "domain/genealogy/family_graph.hpp"
#include "domain/genealogy/family_tree_layout.hpp"
#include "domain/models/story_project.hpp"
#include "theme_artifacts.hpp"

namespace zorvik::testing {

inline FamilyTreeLayoutRecord tree_layout_of(const StoryProject& story) {
    const auto graph = FamilyGraph::build(story);
    if (!graph.ok) return {};
    return FamilyTreeLayout::build(*graph.value_as<FamilyGraphRecord>());
}

// Writes a screenshot into $ZORVIK_ARTIFACTS when it is set.
inline void save_artifact(const QImage& image, const QString& name) {
    testing_artifacts::save_artifact(image, name);
}

}  // namespace zorvik::testing
