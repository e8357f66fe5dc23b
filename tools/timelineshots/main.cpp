// timelineshots: pictures of the exchange timeline window for a look by eye: a takeover
// within the tolerance (just saved, so the status line names the file), an early takeover
// and a differential ignored for its size. Writes timeline-window-*.png and the saved chart.
//   timelineshots <folder>
#include "core/pairrules.h"
#include "core/readoutdecision.h"
#include "core/timelinerecorder.h"
#include "core/timingcore.h"
#include "core/wallclock.h"
#include "ui/measuring/timelinewindow.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QTextStream>

#include <cmath>
#include <initializer_list>
#include <string>

namespace kv {
namespace {

// The afternoon the pictures show: the pad is touched at 14:25:03.412.
constexpr double At = 14 * 3600 + 25 * 60;
constexpr double Touch = At + 3.412;

RecordedEvent controllerEvent(int input, EventKind kind, double clockTime)
{
    const int ms = static_cast<int>(std::lround(clockTime * 1000.0));
    const ClockReading reading { ms / 3'600'000, ms / 60'000 % 60, ms / 1000 % 60, ms % 1000 };
    return { input, kind, EventSource::Controller, reading, clockTime, std::string() };
}

// Touchpad on input 1, starting block on input 2, as the core records a relay takeover:
// the block pressed long before, the pad touched, let go and touched again, and the block
// left `blockRelease` seconds after 14:25:00, which completes the pair's rule.
void feedTakeover(ExchangeRecorder &recorder, double blockRelease)
{
    using enum EventKind;
    for (const RecordedEvent &event :
         { controllerEvent(2, Down, At - 4.8), controllerEvent(1, Down, Touch),
           controllerEvent(1, Up, At + 3.431), controllerEvent(1, Down, At + 3.446),
           controllerEvent(2, Up, At + blockRelease) })
        recorder.eventRecorded(event);
    const double first = At + blockRelease;
    const double d = first - Touch;
    recorder.differentialEvaluated(
        { InputKind::Touchpad, InputKind::StartingBlock, d,
          decideReadout(d, InputKind::Touchpad, InputKind::StartingBlock, {}),
          PairRules(InputKind::Touchpad, InputKind::StartingBlock), first, Touch });
}

struct Shot
{
    const char *name;
    double blockRelease;
    bool afterSave;
};

bool writeShot(TimingCore &core, const QDir &folder, const Shot &shot)
{
    TimelineWindow window(core);
    window.setStamp([] { return QDateTime(QDate(2024, 5, 18), QTime(14, 25, 3)); });
    window.setSaveDirectory(folder.path());
    feedTakeover(window.recorder(), shot.blockRelease);
    window.showTimeline();
    QCoreApplication::processEvents();
    if (shot.afterSave && !window.saveChart().ok())
        return false;
    return window.grab().save(folder.filePath(QLatin1String(shot.name) + ".png"));
}

} // namespace
} // namespace kv

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTextStream err(stderr);
    const QStringList arguments = QApplication::arguments();
    if (arguments.size() != 2) {
        err << "usage: timelineshots <folder>\n";
        return 2;
    }
    const QDir folder(arguments.at(1));
    if (!folder.mkpath(QStringLiteral("."))) {
        err << "cannot create " << folder.path() << "\n";
        return 1;
    }

    kv::SystemWallClock clock;
    kv::TimingCore core(clock);
    for (const kv::Shot &shot : { kv::Shot { "timeline-window-takeover", 3.391, true },
                                  kv::Shot { "timeline-window-early", 3.352, false },
                                  kv::Shot { "timeline-window-ignored", 0.9, false } }) {
        if (!kv::writeShot(core, folder, shot)) {
            err << "cannot write " << shot.name << " into " << folder.path() << "\n";
            return 1;
        }
    }
    return 0;
}
