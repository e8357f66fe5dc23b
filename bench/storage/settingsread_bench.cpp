// Settings file: the reads the main window makes when it is first shown, on a sound file and
// on one padded with 20 MB of blank lines, and how far reading raises the peak memory.
#include "storage/settingsfile.h"
#include "tests/common/scratchdirectory.h"

#include <benchmark/benchmark.h>

#include <cstddef>
#include <fstream>
#include <string>

#include <sys/resource.h>

namespace {

using kv::test::ScratchDirectory;

constexpr const char *SettingsText = "[Form]\nLeft=12\nTop=40\n[Input1]\nType=1\n[Input2]\nType=0\n"
                                     "[Display]\nSLeft=600\nSTop=500\nSWidth=400\nSHeight=300\n";

long peakResidentKilobytes()
{
    rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// The eight keys in the order the main window reads them, from its one reading of the file.
std::int64_t readAllKeys(const kv::SettingsFile &settings)
{
    const kv::SettingsContents contents = settings.read();
    return std::int64_t(contents.readInteger("Form", "Left", 0))
        + contents.readInteger("Form", "Top", 0) + contents.readInteger("Input1", "Type", 0)
        + contents.readInteger("Input2", "Type", 0) + contents.readInteger("Display", "SLeft", 0)
        + contents.readInteger("Display", "STop", 0)
        + contents.readInteger("Display", "SWidth", 400)
        + contents.readInteger("Display", "SHeight", 300);
}

// Arg: megabytes of blank lines before the settings.
void BM_ReadEightKeys(benchmark::State &state)
{
    const ScratchDirectory directory;
    const std::string path = directory.file("KV330Settings.ini");
    {
        // A megabyte at a time, so that making the file raises no peak of its own.
        const std::string megabyte(1024 * 1024, '\n');
        std::ofstream out(path, std::ios::binary);
        for (std::int64_t i = 0; i < state.range(0); ++i)
            out << megabyte;
        out << SettingsText;
    }
    const kv::SettingsFile settings(path);
    for (auto _ : state)
        benchmark::DoNotOptimize(readAllKeys(settings));
    // The whole process's peak: run one size alone (--benchmark_filter) to read it for that size.
    state.counters["peak_resident_kB"] = double(peakResidentKilobytes());
}
BENCHMARK(BM_ReadEightKeys)->Arg(0)->Arg(20)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
