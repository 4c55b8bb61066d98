// make_story --people N --seed S --out FILE [--events E] [--shape wide|deep|recorded]
// Writes a deterministic generated family story as a story JSON file that the app can import: "wide"
// (the default) is a family of one to two centuries, "deep" one as genealogy files bring it, over up
// to 18 generations with spouses marrying in, "recorded" a deep one shaped as imported genealogy
// files turn out to be (the families the benchmarks measure). --events applies to "wide" only.
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>

#include "infrastructure/persistence/project_codec.hpp"
#include "infrastructure/persistence/store_file_system.hpp"
#include "support/family_generator.hpp"
#include "support/story_generator.hpp"

namespace {

bool read_number(const char* text, long long& value) {
    const char* end = text + std::strlen(text);
    const auto parsed = std::from_chars(text, end, value);
    return parsed.ec == std::errc() && parsed.ptr == end;
}

int usage() {
    std::fprintf(
        stderr,
        "usage: make_story --people N --seed S --out FILE [--events E] [--shape wide|deep|recorded]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    long long people = -1;
    long long seed = -1;
    long long events = -1;
    std::string out;
    std::string shape = "wide";
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string flag = argv[i];
        long long* target = flag == "--people"   ? &people
                            : flag == "--seed"   ? &seed
                            : flag == "--events" ? &events
                                                 : nullptr;
        if (flag == "--out") {
            out = argv[i + 1];
        } else if (flag == "--shape") {
            shape = argv[i + 1];
        } else if (!target || !read_number(argv[i + 1], *target) || *target < 0) {
            return usage();
        }
    }
    if (argc % 2 == 0 || people < 0 || seed < 0 || out.empty() || people > 100000) return usage();
    if (shape != "wide" && shape != "deep" && shape != "recorded") return usage();
    const auto s = static_cast<std::uint64_t>(seed);
    const int n = static_cast<int>(people);
    const auto story = shape == "deep"       ? zorvik::generate_family(s, n)
                       : shape == "recorded" ? zorvik::generate_recorded_family(s, n)
                       : events >= 0         ? zorvik::generate_story(s, n, static_cast<int>(events))
                                             : zorvik::generate_story(s, n);
    const auto encoded = zorvik::ProjectCodec::encode(story);
    if (!encoded.ok()) {
        std::fprintf(stderr, "make_story: %s\n", encoded.message().c_str());
        return 1;
    }
    zorvik::StoreFileSystem files;
    if (files.write_file(out, *encoded, true) != zorvik::StoreFileSystem::WriteOutcome::ok) {
        std::fprintf(stderr, "make_story: cannot write %s\n", out.c_str());
        return 1;
    }
    std::printf("make_story: %s: %zu people, %zu events\n", out.c_str(), story.persons.size(),
                story.events.size());
    return 0;
}
