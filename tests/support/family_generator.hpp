#pragma once

#include <cstdint>

#include "domain/models/story_project.hpp"

namespace zorvik {

// How the families are made. `deep`: the first generator's families, kept for the pictures and
// digests pinned on them. `recorded`: families as real genealogy files turn out to be once imported,
// which cost more to draw: lives are longer (and more of them reach the present), more couples part
// and the one without another story leaves the family's lines, more people who do not continue a
// line still marry someone from outside (whose line comes in from the side), and the widowed and the
// parted marry again more often and later in life. Large recorded families (blended in from 420
// people to 1,150) reach further back through a few ancestral lines, their other clans join late,
// more of their children die young, fewer deaths go unrecorded and the people linked to no one are
// recent: the early centuries are sparse and the crowd is in the last ones, as in large files.
enum class FamilyShape { deep, recorded };

struct FamilyOptions {
    // The founding couple of each clan is marked main (its descendants are shown from birth, spouses
    // who marry in from the day they join). Without main flags everyone is shown from birth.
    bool main_flags = true;
    FamilyShape shape = FamilyShape::deep;
    // A recorded family of any size shaped as one of 420 people, with everyone spread evenly over the
    // generations: a large one then keeps its whole crowd alive at once late in the story.
    bool even_crowd = false;
};

// A `recorded` family (see FamilyShape): what the benchmarks measure.
StoryProject generate_recorded_family(std::uint64_t seed, int people);

// Families as genealogy files bring them: deep rather than wide. Up to seven clans (about one more
// per 180 people) founded over the first half of the story, each growing through few continuing
// lines per generation (3 + 0.45·√people generations, at most 18, about 28 years apart: 1,150 people
// span some 540 years); every spouse marries in from outside or from another clan, some widowed
// people remarry (half-siblings), some couples part and a few make up, some marry and stay childless,
// twins, and many children die young in the early centuries. The story holds exactly `people`
// persons (a few who fit no family stay on their own); it passes ProjectValidator::validate_for_edit, and the
// same arguments give a byte-identical story on every platform.
StoryProject generate_family(std::uint64_t seed, int people, FamilyOptions options = {});

}  // namespace zorvik
