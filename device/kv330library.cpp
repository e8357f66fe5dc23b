// The controller library: one report listener for the process, handing its reports and
// diagnostics to the callbacks the program registered.
#include "device/kv330api.h"
#include "device/reportserver.h"
#include "device/socketpath.h"

#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>

namespace {

std::atomic<KV130EventCallback> g_eventCallback { nullptr };
std::atomic<KV130LoggerCallback> g_loggerCallback { nullptr };

void forwardReport(const kv330::Report &report)
{
    if (const KV130EventCallback callback = g_eventCallback.load(std::memory_order_acquire))
        callback(report.input2, 0, report.input1);
}

void forwardLog(kv330::LogLevel level, const std::string &message)
{
    if (const KV130LoggerCallback callback = g_loggerCallback.load(std::memory_order_acquire))
        callback(static_cast<std::int32_t>(level), message.c_str());
}

// The process's listener. A function-local static, so it is stopped and its socket
// file removed when the process exits, after everything created later is gone.
struct Library
{
    std::mutex mutex;
    std::unique_ptr<kv330::ReportServer> server;
};

Library &library()
{
    static Library instance;
    return instance;
}

} // namespace

extern "C" {

KV330_API int KV130_alloc(void)
{
    Library &lib = library();
    const std::lock_guard lock(lib.mutex);
    if (lib.server)
        return KV130_OK;
    auto server = std::make_unique<kv330::ReportServer>(&forwardReport, &forwardLog);
    if (const auto error = server->start(kv330::defaultSocketPath())) {
        std::fprintf(stderr, "kv330: %s\n", error->c_str());
        return KV130_ERROR;
    }
    lib.server = std::move(server);
    return KV130_OK;
}

KV330_API int KV130_RegisterCallback(KV130EventCallback callback)
{
    g_eventCallback.store(callback, std::memory_order_release);
    return KV130_OK;
}

KV330_API int KV130_RegisterLoggerCallback(KV130LoggerCallback callback)
{
    g_loggerCallback.store(callback, std::memory_order_release);
    return KV130_OK;
}

} // extern "C"
