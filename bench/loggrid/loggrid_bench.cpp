// Memory per log row and the cost of appending a row to a shown log grid.
#include "ui/measuring/loggridmodel.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <memory>
#include <string>

namespace {

std::string timeText(int row)
{
    const int ms = (36'000'000 + row * 37) % 86'400'000;
    const kv::ClockReading reading { ms / 3'600'000, ms / 60'000 % 60, ms / 1000 % 60, ms % 1000 };
    return kv::formatLogTime(reading, {});
}

// Appends one event row the way the recorder does.
void appendEvent(kv::LogGrid &grid, int serial)
{
    grid.setRowCount(grid.rowCount() + 1);
    const int row = grid.rowCount() - 1;
    grid.setCellText(0, row, timeText(serial));
    grid.setCellText(1 + serial % 2, row, "1");
    grid.setCurrentRow(row);
}

// Large blocks come from mmap and are not in the arena figure.
std::size_t heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// Bytes of heap per data row, for the model alone and for the model inside a shown view.
void BM_MemoryPerRow(benchmark::State &state)
{
    const auto rows = static_cast<int>(state.range(0));
    const bool withView = state.range(1) != 0;
    double perRow = 0;
    for (auto _ : state) {
        const std::size_t before = heapInUse();
        if (withView) {
            auto view = std::make_unique<kv::LogGridView>();
            view->resize(305, 700);
            view->show();
            kv::LogGridModel &model = view->gridModel();
            model.setGridRowCount(rows + 1);
            for (int row = 1; row <= rows; ++row) {
                model.setCellText(0, row, timeText(row));
                model.setCellText(1 + row % 2, row, "1");
            }
            QCoreApplication::processEvents();
            perRow = static_cast<double>(heapInUse() - before) / rows;
        } else {
            kv::LogGridModel model;
            model.setGridRowCount(rows + 1);
            for (int row = 1; row <= rows; ++row) {
                model.setCellText(0, row, timeText(row));
                model.setCellText(1 + row % 2, row, "1");
            }
            perRow = static_cast<double>(heapInUse() - before) / rows;
        }
    }
    state.counters["bytes_per_row"] = perRow;
}
BENCHMARK(BM_MemoryPerRow)
    ->ArgsProduct({ { 1'000, 100'000, 1'000'000 }, { 0, 1 } })
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// One appended event on a shown grid that already holds `range(0)` rows; painted after
// every append when range(1) is 1.
void BM_AppendShown(benchmark::State &state)
{
    const auto rows = static_cast<int>(state.range(0));
    const bool paint = state.range(1) != 0;
    kv::LogGridView view;
    view.resize(305, 700);
    kv::LogGridModel &model = view.gridModel();
    model.setGridRowCount(rows + 1);
    for (int row = 1; row <= rows; ++row) {
        model.setCellText(0, row, timeText(row));
        model.setCellText(1, row, "1");
    }
    view.show();
    kv::LogGridAdapter grid(view);
    grid.setCurrentRow(rows);
    QCoreApplication::processEvents();

    int serial = rows;
    for (auto _ : state) {
        appendEvent(grid, ++serial);
        if (paint)
            QCoreApplication::processEvents();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AppendShown)
    ->ArgsProduct({ { 1'000, 100'000, 1'000'000 }, { 0, 1 } })
    ->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
