// The program's own X connection and the replies read on it, for the little X-level work
// the toolkit leaves to the program.
#pragma once

#include <QGuiApplication>

#if QT_CONFIG(xcb)
#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace kv {

struct FreeXcbReply
{
    void operator()(void *reply) const { std::free(reply); }
};
// A reply of the X library, freed with it.
template<typename T>
using XcbReply = std::unique_ptr<T, FreeXcbReply>;

// This program's connection to the X server; null where it runs on another platform.
inline xcb_connection_t *programXcbConnection()
{
    const auto *x11
        = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

} // namespace kv
#endif
