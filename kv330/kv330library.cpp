// The controller library: the one source its configuration file names (the simulator
// socket by default, or a serial port or input device), handing its reports (with their
// sources' stamps, to a timed callback), the states read at each opening of a device, its
// status and its diagnostics to the callbacks the program registered.
#include "kv330/hardwaresource.h"
#include "kv330/kv330api.h"
#include "kv330/socketpath.h"
#include "kv330/socketsource.h"
#include "kv330/sourceconfig.h"

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace {

// Messages kept for a logger callback that is not registered yet.
constexpr std::size_t EarlyMessagesKept = 256;

// The process's callbacks and source. A function-local static, so the source is stopped
// and the socket file removed when the process exits, while the callbacks' state still
// lives.
struct Library
{
    std::atomic<KV130EventCallback> eventCallback { nullptr };
    std::atomic<KV130TimedEventCallback> timedCallback { nullptr };
    std::atomic<KV130TimedEventCallback> startingStateCallback { nullptr };

    std::mutex logMutex; // held while the logger runs, so messages arrive in order
    KV130LoggerCallback logger = nullptr;
    std::vector<std::pair<kv::LogLevel, std::string>> earlyMessages;
    std::size_t earlyMessagesDropped = 0;

    std::mutex statusMutex; // held while the status callback runs, for the same reason
    KV130StatusCallback statusCallback = nullptr;
    kv::LinkStatus status;

    std::mutex prepareMutex;
    bool prepared = false;
    std::unique_ptr<kv::SocketSource> socket;
    std::unique_ptr<kv::ReopeningSource> hardware;

    // A device's reports and starting states wait for an event callback, timed or not: the
    // program prepares the library before it registers one, and none may be lost.
    std::mutex gateMutex;
    std::condition_variable gateChanged;
    bool gateOpen = false;
    bool stopping = false;

    Library() { status.inputKnown = { false, false }; }
    ~Library()
    {
        {
            const std::lock_guard lock(gateMutex);
            stopping = true;
        }
        gateChanged.notify_all();
        hardware.reset();
        socket.reset();
    }
};

Library &library()
{
    static Library instance;
    return instance;
}

void forwardReport(const kv::Report &report, const timespec &stamp)
{
    Library &lib = library();
    if (const KV130TimedEventCallback timed = lib.timedCallback.load(std::memory_order_acquire))
        timed(report.input2, 0, report.input1, &stamp);
    else if (const KV130EventCallback callback = lib.eventCallback.load(std::memory_order_acquire))
        callback(report.input2, 0, report.input1);
}

void forwardLog(kv::LogLevel level, const std::string &message)
{
    Library &lib = library();
    const std::lock_guard lock(lib.logMutex);
    if (lib.logger)
        lib.logger(static_cast<std::int32_t>(level), message.c_str());
    else if (lib.earlyMessages.size() < EarlyMessagesKept)
        lib.earlyMessages.emplace_back(level, message);
    else
        ++lib.earlyMessagesDropped;
}

// Trouble must be visible even to a program that ignores the logger; what a device source
// says is rare enough to be told in full.
void forwardLogAndTell(kv::LogLevel level, const std::string &message, kv::LogLevel tellFrom)
{
    forwardLog(level, message);
    if (level >= tellFrom)
        std::fprintf(stderr, "kv330: %s\n", message.c_str());
}

void forwardSocketLog(kv::LogLevel level, const std::string &message)
{
    forwardLogAndTell(level, message, kv::LogLevel::Warning);
}

void forwardHardwareLog(kv::LogLevel level, const std::string &message)
{
    forwardLogAndTell(level, message, kv::LogLevel::Info);
}

std::int32_t stateNumber(kv::LinkStatus::State state)
{
    using State = kv::LinkStatus::State;
    switch (state) {
    case State::Starting:
        return KV130_LINK_STARTING;
    case State::Listening:
        return KV130_LINK_LISTENING;
    case State::Open:
        return KV130_LINK_OPEN;
    case State::Away:
        return KV130_LINK_AWAY;
    case State::TakenByAnotherCopy:
        return KV130_LINK_TAKEN;
    case State::Failed:
    case State::NoStatus:
        break;
    }
    return KV130_LINK_FAILED;
}

std::int32_t sourceNumber(kv::LinkStatus::Source source)
{
    switch (source) {
    case kv::LinkStatus::Source::Serial:
        return KV130_SOURCE_SERIAL;
    case kv::LinkStatus::Source::InputDevice:
        return KV130_SOURCE_INPUT_DEVICE;
    case kv::LinkStatus::Source::Socket:
        break;
    }
    return KV130_SOURCE_SOCKET;
}

// With statusMutex held.
void callStatusCallback(const Library &lib)
{
    if (!lib.statusCallback)
        return;
    const kv::LinkStatus &status = lib.status;
    const std::int32_t known = (status.inputKnown[0] ? KV130_INPUT1_KNOWN : 0)
        | (status.inputKnown[1] ? KV130_INPUT2_KNOWN : 0);
    lib.statusCallback(sourceNumber(status.source), status.place.c_str(), stateNumber(status.state),
                       status.clients, status.detail.c_str(), known);
}

void forwardStatus(const kv::LinkStatus &status)
{
    Library &lib = library();
    const std::lock_guard lock(lib.statusMutex);
    // A device tried every second says the same each time: told only when it changes.
    if (status == lib.status)
        return;
    lib.status = status;
    callStatusCallback(lib);
}

void openGate()
{
    Library &lib = library();
    {
        const std::lock_guard lock(lib.gateMutex);
        lib.gateOpen = true;
    }
    lib.gateChanged.notify_all();
}

// False when the process ends before an event callback came.
bool waitForGate()
{
    Library &lib = library();
    std::unique_lock lock(lib.gateMutex);
    lib.gateChanged.wait(lock, [&lib] { return lib.gateOpen || lib.stopping; });
    return lib.gateOpen;
}

void forwardHardwareReport(const kv::Report &report, const timespec &stamp)
{
    if (waitForGate())
        forwardReport(report, stamp);
}

void forwardStartingState(const kv::Report &report, const timespec &stamp)
{
    if (!waitForGate())
        return;
    if (const KV130TimedEventCallback starting
        = library().startingStateCallback.load(std::memory_order_acquire))
        starting(report.input2, 0, report.input1, &stamp);
    else
        forwardReport(report, stamp); // a program from before starting states
}

// A simulator client that held an input left, and the next report tells its state: a
// program without starting states gets that report alone, as it always did.
void forwardSocketStartingState(const kv::Report &report, const timespec &stamp)
{
    if (const KV130TimedEventCallback starting
        = library().startingStateCallback.load(std::memory_order_acquire))
        starting(report.input2, 0, report.input1, &stamp);
}

// The configured device, or nothing when the socket is the source: no file (or one that
// says socket), or a file that cannot be used as a whole.
std::optional<kv::SourceConfig> configuredDevice()
{
    const std::string path = kv::defaultConfigPath();
    const kv::LoadedConfig loaded = kv::loadSourceConfig(path);
    if (!loaded.found) {
        // A file named on purpose that is not there is most likely a typo.
        const char *named = std::getenv(kv::ConfigEnvironmentVariable);
        if (named && *named)
            forwardHardwareLog(kv::LogLevel::Warning,
                               "no configuration file " + path + " (named by "
                                   + kv::ConfigEnvironmentVariable + "); using the socket");
        else
            forwardLog(kv::LogLevel::Info,
                       path.empty() ? std::string("no configuration file; using the socket")
                                    : "no configuration file " + path + "; using the socket");
        return std::nullopt;
    }
    if (!loaded.result.problems.empty()) {
        for (const std::string &problem : loaded.result.problems)
            forwardHardwareLog(kv::LogLevel::Error, problem);
        forwardHardwareLog(kv::LogLevel::Error,
                           "configuration " + path + " not used; using the socket");
        return std::nullopt;
    }
    if (loaded.result.config.source == kv::SourceKind::Socket)
        return std::nullopt;
    return loaded.result.config;
}

bool sourceWorks()
{
    Library &lib = library();
    const std::lock_guard lock(lib.statusMutex);
    return lib.status.state == kv::LinkStatus::State::Listening
        || lib.status.state == kv::LinkStatus::State::Open;
}

} // namespace

extern "C" {

KV330_API int KV130_alloc(void)
{
    Library &lib = library();
    const std::lock_guard lock(lib.prepareMutex);
    if (lib.prepared)
        return sourceWorks() ? KV130_OK : KV130_ERROR;
    lib.prepared = true;
    // One source at a time: a device and the simulator would fight over the same inputs.
    if (const std::optional<kv::SourceConfig> device = configuredDevice()) {
        lib.hardware = kv::keepHardwareSource(
            *device,
            { &forwardStartingState, &forwardHardwareReport, &forwardHardwareLog, &forwardStatus });
    } else {
        lib.socket = std::make_unique<kv::SocketSource>(kv::defaultSocketLocation(), &forwardReport,
                                                        &forwardSocketStartingState,
                                                        &forwardSocketLog, &forwardStatus);
        lib.socket->start();
    }
    return sourceWorks() ? KV130_OK : KV130_ERROR;
}

KV330_API int KV130_RegisterCallback(KV130EventCallback callback)
{
    library().eventCallback.store(callback, std::memory_order_release);
    if (callback)
        openGate();
    return KV130_OK;
}

KV330_API int KV130_RegisterTimedCallback(KV130TimedEventCallback callback)
{
    library().timedCallback.store(callback, std::memory_order_release);
    if (callback)
        openGate();
    return KV130_OK;
}

KV330_API int KV130_RegisterLoggerCallback(KV130LoggerCallback callback)
{
    Library &lib = library();
    const std::lock_guard lock(lib.logMutex);
    lib.logger = callback;
    if (!callback)
        return KV130_OK;
    for (const auto &[level, message] : lib.earlyMessages)
        callback(static_cast<std::int32_t>(level), message.c_str());
    if (lib.earlyMessagesDropped > 0) {
        const std::string note = std::to_string(lib.earlyMessagesDropped)
            + " earlier messages were dropped before a logger was registered";
        callback(static_cast<std::int32_t>(kv::LogLevel::Warning), note.c_str());
    }
    lib.earlyMessages.clear();
    lib.earlyMessagesDropped = 0;
    return KV130_OK;
}

KV330_API int KV130_RegisterStatusCallback(KV130StatusCallback callback)
{
    Library &lib = library();
    const std::lock_guard lock(lib.statusMutex);
    lib.statusCallback = callback;
    callStatusCallback(lib);
    return KV130_OK;
}

KV330_API int KV130_RegisterStartingStateCallback(KV130TimedEventCallback callback)
{
    library().startingStateCallback.store(callback, std::memory_order_release);
    return KV130_OK;
}

} // extern "C"
