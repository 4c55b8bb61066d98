// Graph and layout of a generated deep family, as the tree screen builds them each time it is shown.
#include <benchmark/benchmark.h>

#include "domain/genealogy/family_graph.hpp"
#include "domain/genealogy/family_tree_layout.hpp"
#include "support/family_generator.hpp"

namespace {

void BM_FamilyTreeGraphAndLayout(benchmark::State& state) {
    const auto story = zorvik::generate_family(300300, static_cast<int>(state.range(0)));
    std::size_t cards = 0;
    std::size_t links = 0;
    for (auto _ : state) {
        const auto graph = zorvik::FamilyGraph::build(story);
        const auto layout = zorvik::FamilyTreeLayout::build(*graph);
        cards = layout.cards.size();
        links = layout.paths.size();
        benchmark::DoNotOptimize(layout.size);
    }
    state.counters["cards"] = static_cast<double>(cards);
    state.counters["links"] = static_cast<double>(links);
}
// Target: under 150 ms for 400 people.
BENCHMARK(BM_FamilyTreeGraphAndLayout)->Arg(50)->Arg(150)->Arg(400)->Arg(1150)->Unit(benchmark::kMillisecond);

}  // namespace
