// The controller library: one report listener for the process, plus the serial port or
// input device its configuration file names, handing their reports (with their sources'
// stamps, to a timed callback) and diagnostics to the callbacks the program registered.
#include "device/hardwaresource.h"
#include "device/kv330api.h"
#include "device/reportserver.h"
#include "device/socketpath.h"
#include "device/sourceconfig.h"

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>

namespace {

std::atomic<KV130EventCallback> g_eventCallback { nullptr };
std::atomic<KV130TimedEventCallback> g_timedEventCallback { nullptr };
std::atomic<KV130LoggerCallback> g_loggerCallback { nullptr };

void forwardReport(const kv::Report &report, const timespec &stamp)
{
    if (const KV130TimedEventCallback timed = g_timedEventCallback.load(std::memory_order_acquire))
        timed(report.input2, 0, report.input1, &stamp);
    else if (const KV130EventCallback callback = g_eventCallback.load(std::memory_order_acquire))
        callback(report.input2, 0, report.input1);
}

void forwardLog(kv::LogLevel level, const std::string &message)
{
    if (const KV130LoggerCallback callback = g_loggerCallback.load(std::memory_order_acquire))
        callback(static_cast<std::int32_t>(level), message.c_str());
}

// Device trouble must be visible even to a program that ignores the logger.
void forwardHardwareLog(kv::LogLevel level, const std::string &message)
{
    forwardLog(level, message);
    if (level >= kv::LogLevel::Warning)
        std::fprintf(stderr, "kv330: %s\n", message.c_str());
}

// The process's sources. A function-local static, so they are stopped and the socket
// file removed when the process exits, after everything created later is gone.
struct Library
{
    std::mutex mutex;
    std::unique_ptr<kv::ReportServer> server;
    bool hardwareTried = false;
    std::unique_ptr<kv::HardwareSource> hardware;

    // A device's first report (its state at start) waits for an event callback, timed or
    // not: the program prepares the library before it registers one, and that report must
    // not be lost.
    std::mutex gateMutex;
    std::condition_variable gateChanged;
    bool gateOpen = false;
    bool stopping = false;

    ~Library()
    {
        {
            const std::lock_guard lock(gateMutex);
            stopping = true;
        }
        gateChanged.notify_all();
        hardware.reset();
        server.reset();
    }
};

Library &library()
{
    static Library instance;
    return instance;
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

void forwardHardwareReport(const kv::Report &report, const timespec &stamp)
{
    Library &lib = library();
    {
        std::unique_lock lock(lib.gateMutex);
        lib.gateChanged.wait(lock, [&lib] { return lib.gateOpen || lib.stopping; });
        if (!lib.gateOpen)
            return;
    }
    forwardReport(report, stamp);
}

void startHardware(Library &lib)
{
    const std::string path = kv::defaultConfigPath();
    const kv::LoadedConfig loaded = kv::loadSourceConfig(path);
    if (!loaded.found) {
        // A file named on purpose that is not there is most likely a typo.
        const char *named = std::getenv(kv::ConfigEnvironmentVariable);
        if (named && *named) {
            forwardHardwareLog(kv::LogLevel::Warning,
                               "no configuration file " + path + " (named by "
                                   + kv::ConfigEnvironmentVariable + "); using the socket only");
            return;
        }
        forwardLog(kv::LogLevel::Info,
                   path.empty() ? std::string("no configuration file; using the socket only")
                                : "no configuration file " + path + "; using the socket only");
        return;
    }
    if (!loaded.result.problems.empty()) {
        for (const std::string &problem : loaded.result.problems)
            forwardHardwareLog(kv::LogLevel::Error, problem);
        forwardHardwareLog(kv::LogLevel::Error,
                           "configuration " + path + " not used; using the socket only");
        return;
    }
    kv::StartedSource started = kv::startHardwareSource(
        loaded.result.config, &forwardHardwareReport, &forwardHardwareLog);
    if (!started.error.empty()) {
        forwardHardwareLog(kv::LogLevel::Error, started.error + "; using the socket only");
        return;
    }
    if (started.source) {
        forwardLog(kv::LogLevel::Info, started.description);
        std::fprintf(stderr, "kv330: %s\n", started.description.c_str());
        lib.hardware = std::move(started.source);
    }
}

} // namespace

extern "C" {

KV330_API int KV130_alloc(void)
{
    Library &lib = library();
    const std::lock_guard lock(lib.mutex);
    // The device does not depend on the socket: a taken socket still leaves it working.
    if (!lib.hardwareTried) {
        lib.hardwareTried = true;
        startHardware(lib);
    }
    if (lib.server)
        return KV130_OK;
    auto server = std::make_unique<kv::ReportServer>(&forwardReport, &forwardLog);
    if (const auto error = server->start(kv::defaultSocketPath())) {
        std::fprintf(stderr, "kv330: %s\n", error->reason.c_str());
        return KV130_ERROR;
    }
    lib.server = std::move(server);
    return KV130_OK;
}

KV330_API int KV130_RegisterCallback(KV130EventCallback callback)
{
    g_eventCallback.store(callback, std::memory_order_release);
    if (callback)
        openGate();
    return KV130_OK;
}

KV330_API int KV130_RegisterTimedCallback(KV130TimedEventCallback callback)
{
    g_timedEventCallback.store(callback, std::memory_order_release);
    if (callback)
        openGate();
    return KV130_OK;
}

KV330_API int KV130_RegisterLoggerCallback(KV130LoggerCallback callback)
{
    g_loggerCallback.store(callback, std::memory_order_release);
    return KV130_OK;
}

} // extern "C"
