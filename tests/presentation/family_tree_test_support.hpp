#pragma once

#include <QDir>
#include <QImage>
#include <QString>

#include <cstdlib>

#include "domain/genealogy/family_graph.hpp"
#include "domain/genealogy/family_tree_layout.hpp"
#include "domain/models/story_project.hpp"

namespace zorvik::testing {

inline FamilyTreeLayoutRecord tree_layout_of(const StoryProject& story) {
    const auto graph = FamilyGraph::build(story);
    if (!graph.ok) return {};
    return FamilyTreeLayout::build(*graph.value_as<FamilyGraphRecord>());
}

// Where screenshots go; empty when the run keeps none.
inline QString artifacts_dir() {
    const char* dir = std::getenv("ZORVIK_ARTIFACTS");
    if (!dir || !*dir) return {};
    QDir().mkpath(QString::fromLocal8Bit(dir));
    return QString::fromLocal8Bit(dir);
}

inline void save_artifact(const QImage& image, const QString& name) {
    const QString dir = artifacts_dir();
    if (!dir.isEmpty()) image.save(QDir(dir).filePath(name));
}

}  // namespace zorvik::testing
