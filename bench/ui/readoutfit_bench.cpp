// Cost of re-laying out the readout: a jump between the smallest and the largest remembered
// size, a one-pixel resize, and the plain one-point search for comparison.
#include "core/timingcore.h"
#include "ui/measuring/displayform.h"
#include "ui/measuring/fontfit.h"

#include <QApplication>
#include <benchmark/benchmark.h>

#include <memory>

using namespace kv;

namespace {

struct Readout
{
    kv::SystemWallClock clock;
    ReadoutGeometry geometry;
    kv::TimingCore core { clock };
    TDisplayForm form { geometry, core, nullptr };

    void layOut(int width, int height)
    {
        geometry.DisplayWidth = width;
        geometry.DisplayHeight = height;
        form.ResizeComponents();
    }
};

// The first fit in the process: no font engine exists yet for any size it measures.
void ColdJumpToLargestAndBack(benchmark::State &state)
{
    for (auto _ : state) {
        Readout readout;
        readout.layOut(2400, 1600);
        readout.layOut(400, 300);
        benchmark::DoNotOptimize(readout.form.timeMainFontPoints());
    }
}
BENCHMARK(ColdJumpToLargestAndBack)->Iterations(1)->Unit(benchmark::kMillisecond);

void JumpToLargestAndBack(benchmark::State &state)
{
    Readout readout;
    for (auto _ : state) {
        readout.layOut(2400, 1600);
        readout.layOut(400, 300);
    }
}
BENCHMARK(JumpToLargestAndBack)->Unit(benchmark::kMillisecond);

void OnePixelResize(benchmark::State &state)
{
    Readout readout;
    readout.layOut(800, 600);
    int width = 800;
    for (auto _ : state) {
        width = width == 800 ? 801 : 800;
        readout.layOut(width, 600);
    }
}
BENCHMARK(OnePixelResize)->Unit(benchmark::kMicrosecond);

// The search taking every one-point step, each new size measured afresh: what a fit
// costs without prediction and without the measurer's memory.
void StepwiseSearchToLargest(benchmark::State &state)
{
    for (auto _ : state) {
        TextMeasurer measurer;
        benchmark::DoNotOptimize(
            fitFontPointsStepwise(measurer, "Verdana", "8.88", 64, 2376, 1526));
        state.counters["sizes measured"] = measurer.measurements();
    }
}
BENCHMARK(StepwiseSearchToLargest)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
