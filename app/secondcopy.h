// A second copy of the program, started while one has the controller: it brings that copy's
// main window to the front, shows its own beside it, titled as waiting, and takes over (with
// the normal title) when that copy ends.
#pragma once

#include "app/copyendpoint.h"
#include "core/linkstatus.h"

#include <QObject>
#include <QPoint>
#include <QRect>
#include <QSize>

namespace kv {

class TMainForm;

// Where an outer frame of `size` goes so as not to cover `other`: right of it, below it,
// left of it or above it, the first of these that lies inside `available` without touching
// `other`; where none does, the one of them, moved inside `available`, that covers the least
// of it. Never exactly on `other` while `available` is larger than `other`.
QPoint frameBeside(const QRect &other, const QSize &size, const QRect &available);

// Window thread. Follows the main window's link status: while this copy holds the controller
// socket it serves the endpoint; when another copy has it, it asks that copy to raise its
// main window and places this one beside it.
class SecondCopy final : public QObject
{
    Q_OBJECT
public:
    // The main window must outlive this.
    explicit SecondCopy(TMainForm &mainForm, QObject *parent = nullptr);

    bool isWaiting() const { return m_waiting; }
    const CopyEndpoint &endpoint() const { return m_endpoint; }

private:
    void linkStatusChanged(const LinkStatus &status);
    void raiseMainForm();
    void placeBeside(bool reached, const QRect &firstFrame);

    TMainForm &m_main;
    CopyEndpoint m_endpoint;
    bool m_waiting = false;
    bool m_toldWhyNotServed = false;
};

} // namespace kv
