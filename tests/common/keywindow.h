// A window whose keys A and B drive a timing core as the program's windows do: the key
// preview calls the core, which reads the given clock through the key clock, and a
// recording observer keeps what it recorded.
#pragma once

#include "core/timingcore.h"
#include "tests/common/recordingobserver.h"
#include "ui/measuring/keyarrivalclock.h"
#include "ui/shared/keypreview.h"

#include <QKeyEvent>
#include <QWidget>

#include <cstdint>

namespace kv::test {

struct KeyWindow
{
    explicit KeyWindow(kv::WallClock &clock)
        : keyClock(clock)
        , core(keyClock)
    {
        kv::TimingOutputs outputs;
        outputs.observer = &observer;
        core.setOutputs(outputs);
        new kv::KeyPreview(
            &window, [this](std::uint16_t key, const QKeyEvent &) { core.SimulateKeyDown(key); },
            [this](std::uint16_t key, const QKeyEvent &) { core.SimulateKeyUp(key); });
        window.setWindowTitle(QStringLiteral("keys"));
        window.resize(300, 200);
    }
    KeyWindow(const KeyWindow &) = delete;
    KeyWindow &operator=(const KeyWindow &) = delete;

    kv::KeyArrivalClock keyClock;
    RecordingObserver observer;
    kv::TimingCore core;
    QWidget window;
};

} // namespace kv::test
