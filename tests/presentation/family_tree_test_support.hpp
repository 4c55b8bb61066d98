/*
 * Builds family tree layouts for the tests, by turning a story into a graph and laying that out,
 * and passes their screenshots on to be saved.
 */
#pragma once

#include <QImage>
#include <QString>

#include "domain/family_story_fixture.hpp"
#include "domain/genealogy/family_graph.hpp"
#include "domain/genealogy/family_tree_layout.hpp"
#include "domain/models/story_project.hpp"
#include "support/theme_artifacts.hpp"

namespace zorvik::testing {

inline FamilyTreeLayoutRecord tree_layout_of(const StoryProject& story) {
    const auto graph = FamilyGraph::build(story);
    // A story that gives no valid graph yields an empty layout and no test failure here, so a test
    // that depends on content should check that it is not empty.
    if (!graph.ok()) return {};
    return FamilyTreeLayout::build(*graph);
}

// A couple and their child.
inline FamilyTreeLayoutRecord small_tree() {
    FamilyStory family;
    family.person("a", "1950-03-01", "Иван Соколов").person("b", "1952-07-01", "Анна Соколова");
    family.person("c", "1980-01-01", "Пётр Соколов");
    family.birth("c", "a", "b");
    return tree_layout_of(family.story());
}

// Writes a screenshot into $ZORVIK_ARTIFACTS when it is set.
inline void save_artifact(const QImage& image, const QString& name) {
    testing_artifacts::save_artifact(image, name);
}

}  // namespace zorvik::testing
