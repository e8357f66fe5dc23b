// The link status strip's lines, found by their accessible names.
#pragma once

#include "tests/common/widgetnamed.h"

#include <QLabel>

namespace kv::test {

// Each line of the status strip is a label looked up by its accessible name inside the strip, so a
// renamed label in the strip makes the lookup miss.
inline QLabel *sourceLabel(const QWidget &strip)
{
    return widgetNamed<QLabel>(strip, QStringLiteral("Controller source"));
}
inline QLabel *stateLabel(const QWidget &strip)
{
    return widgetNamed<QLabel>(strip, QStringLiteral("Controller state"));
}
inline QLabel *messageLabel(const QWidget &strip)
{
    return widgetNamed<QLabel>(strip, QStringLiteral("Controller library message"));
}
inline QLabel *chatterLabel(const QWidget &strip)
{
    return widgetNamed<QLabel>(strip, QStringLiteral("Chatter warning"));
}
// This one and the two after it are looked up in the same strip as the controller labels above.
inline QLabel *lastDifferentialLabel(const QWidget &strip)
{
    return widgetNamed<QLabel>(strip, QStringLiteral("Last differential"));
}
inline QLabel *journalLabel(const QWidget &strip)
{
    return widgetNamed<QLabel>(strip, QStringLiteral("Journal status"));
}
inline QLabel *windowingLabel(const QWidget &strip)
{
    return widgetNamed<QLabel>(strip, QStringLiteral("Windowing note"));
}

} // namespace kv::test
