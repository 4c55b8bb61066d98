// Saving the tree of a generated deep family as a PDF poster and as a PNG drawn in bands: time, file
// size and the process's peak memory (run one at a time to read each peak, e.g.
// --benchmark_filter=BM_TreeExport/1150/0). Target: either of 1,150 people within 600 MiB of peak.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <QApplication>
#include <QBuffer>
#include <QFile>

#include "domain/genealogy/family_graph.hpp"
#include "domain/genealogy/family_tree_layout.hpp"
#include "presentation/tree/family_tree_png.hpp"
#include "support/family_generator.hpp"

namespace {

QApplication& application() {
    static int argc = 1;
    static char name[] = "bench_tree_export";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

double peak_mib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

// range(1): 0 the PDF poster, 1 the banded PNG.
void BM_TreeExport(benchmark::State& state) {
    application();
    const auto story = zorvik::generate_family(7, static_cast<int>(state.range(0)));
    const auto graph = zorvik::FamilyGraph::build(story);
    const auto layout = zorvik::FamilyTreeLayout::build(*graph);
    const bool png = state.range(1) != 0;
    // Kept in $ZORVIK_ARTIFACTS to look at, else written to /tmp and removed.
    const QString folder = qEnvironmentVariable("ZORVIK_ARTIFACTS");
    const QString path = (folder.isEmpty() ? QStringLiteral("/tmp") : folder) +
                         QStringLiteral("/tree_export_%1.%2").arg(state.range(0)).arg(png ? "png" : "pdf");
    qint64 bytes = 0;
    for (auto _ : state) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly)) {
            state.SkipWithError("cannot write the file");
            return;
        }
        const QString title = QStringLiteral("Большая семья");
        const zorvik::Status written = png ? zorvik::FamilyTreePng::write_png(layout, true, title, file)
                                           : zorvik::FamilyTreePng::write_pdf(layout, true, title, file);
        if (!written) {
            state.SkipWithError(written.message().c_str());
            return;
        }
        bytes = file.size();
    }
    state.counters["tree_width"] = layout.size.width;
    state.counters["tree_height"] = layout.size.height;
    state.counters["file_MiB"] = static_cast<double>(bytes) / (1024.0 * 1024.0);
    state.counters["peak_MiB"] = peak_mib();
    if (folder.isEmpty()) QFile::remove(path);
}
BENCHMARK(BM_TreeExport)
    ->Args({1150, 0})
    ->Args({1150, 1})
    ->Args({150, 1})
    ->Unit(benchmark::kSecond)
    ->Iterations(1);

}  // namespace
