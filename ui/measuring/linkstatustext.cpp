// The words of the link status strip.
#include "ui/measuring/linkstatustext.h"

namespace kv {

QString linkSourceText(const LinkStatus &status)
{
    // "unknown" only when there is no status and no place; a place given without a status still
    // names the kind of source.
    if (status.state == LinkStatus::State::NoStatus && status.place.empty())
        return QStringLiteral("unknown");
    // Stays empty if the source is none of the three kinds.
    QString kind;
    switch (status.source) {
    case LinkStatus::Source::Socket:
        kind = QStringLiteral("simulator socket");
        break;
    case LinkStatus::Source::Serial:
        kind = QStringLiteral("serial");
        break;
    case LinkStatus::Source::InputDevice:
        kind = QStringLiteral("input device");
        break;
    }
    // Without a place only the kind is shown, e.g. "serial"; otherwise the kind, a space and the
    // place.
    if (status.place.empty())
        return kind;
    return kind + QLatin1Char(' ') + QString::fromStdString(status.place);
}

QString linkStateText(const LinkStatus &status)
{
    const QString detail = QString::fromStdString(status.detail);
    QString state;
    switch (status.state) {
    case LinkStatus::State::Starting:
        state = QStringLiteral("starting");
        break;
    case LinkStatus::State::Listening:
        // Zero or a negative count reads as no client; 1 takes the singular; 3 gives "listening, 3
        // clients connected".
        if (status.clients <= 0)
            state = QStringLiteral("listening, no client connected");
        else if (status.clients == 1)
            state = QStringLiteral("listening, 1 client connected");
        else
            state = QStringLiteral("listening, %1 clients connected").arg(status.clients);
        break;
    case LinkStatus::State::Open:
        state = QStringLiteral("device open");
        break;
    // Only a socket returns early with its detail as the whole reason; other sources fall through
    // and get the detail in parentheses below.
    case LinkStatus::State::Away:
        // The socket is away from users while its folder is unsafe or another user's socket
        // is in its place; the detail is the whole reason.
        if (status.source == LinkStatus::Source::Socket)
            return QStringLiteral("not served: ") + detail
                + QStringLiteral(" (tried again every second)");
        state = QStringLiteral("device away: waiting for it to come back");
        break;
    // Returns without the detail.
    case LinkStatus::State::TakenByAnotherCopy:
        // Short enough for the strip: waiting says that it is tried again until that copy
        // ends, so the library's detail to that effect is not repeated.
        return QStringLiteral("waiting: another copy has the controller");
    // An empty detail gives the bare word "failed".
    case LinkStatus::State::Failed:
        // Nothing is retried: the reason is the whole message.
        return detail.isEmpty() ? QStringLiteral("failed") : QStringLiteral("failed: ") + detail;
    case LinkStatus::State::NoStatus:
        state = QStringLiteral("no status from the controller library");
        break;
    }
    // Appended in parentheses for Starting, Listening, Open, a non-socket Away and NoStatus, e.g.
    // "device open (busy)".
    if (!detail.isEmpty())
        state += QStringLiteral(" (") + detail + QLatin1Char(')');
    return state;
}

QString inputTypeName(InputType type)
{
    // A kind without a name falls back to its number, e.g. "type 7".
    const std::string_view name = deviceKindName(type);
    return name.empty() ? QStringLiteral("type %1").arg(type)
                        : QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
}

QString inputLampText(int input, InputType type)
{
    return QString::number(input) + QLatin1Char(' ') + inputTypeName(type);
}

QString libraryMessageText(int level, const QString &message)
{
    QString levelName;
    switch (level) {
    case 0:
        levelName = QStringLiteral("debug");
        break;
    case 1:
        levelName = QStringLiteral("info");
        break;
    case 2:
        levelName = QStringLiteral("warning");
        break;
    case 3:
        levelName = QStringLiteral("error");
        break;
    default:
        // A level outside 0..3 is shown by its number, e.g. "level 5".
        levelName = QStringLiteral("level %1").arg(level);
        break;
    }
    return levelName + QStringLiteral(": ") + message;
}

QString heldInputUnknownText(int input, const LinkStatus &status)
{
    // The first arg() fills %1 with the input number, and the second fills %2 with the whole state
    // text from linkStateText().
    return QStringLiteral("input %1 was held and its state is now unknown (%2); no release is "
                          "recorded")
        .arg(input)
        .arg(linkStateText(status));
}

QString nativeWaylandText()
{
    return QStringLiteral("Wayland: the readout cannot be kept on top or placed; "
                          "QT_QPA_PLATFORM=xcb allows both");
}

QString chatterWarningText(const ChatterWarning &warning, const ClockReading &at)
{
    // Pads to two digits with leading zeros: 7 becomes "07".
    const auto two
        = [](int value) { return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')); };
    // Joins the time as HH:MM:SS from the reading's fields, with an em dash (U+2014) before the
    // advice.
    return QStringLiteral("input %1 chatters: %2 changes in 1 s at %3:%4:%5 \u2014 check the "
                          "contact or cable")
        .arg(warning.input)
        .arg(warning.changes)
        .arg(two(at.hour), two(at.minute), two(at.second));
}

} // namespace kv
