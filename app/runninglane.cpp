// Asking a running lane to show itself.
#include "app/runninglane.h"

#include "app/copyendpoint.h"

#include <QEventLoop>

namespace kv {

bool showRunningCopy(const std::string &controllerSocket)
{
    const std::string path = CopyEndpoint::pathFor(controllerSocket);
    // With no endpoint path for this socket there is nothing to ask, so no running copy is
    // assumed.
    if (path.empty())
        return false;
    CopyEndpoint endpoint({});
    QEventLoop loop;
    bool reached = false;
    QObject::connect(&endpoint, &CopyEndpoint::answered, &loop, [&](bool answered, const QRect &) {
        reached = answered;
        loop.quit();
    });
    endpoint.askToRaise(path);
    // A local event loop blocks here until `answered` quits it, and `reached` keeps that signal's
    // first argument.
    loop.exec();
    return reached;
}

std::string laneRunningText(int lane)
{
    return "Lane " + std::to_string(lane)
        + " is already running: its window is brought to the front.";
}

} // namespace kv
