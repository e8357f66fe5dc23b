// The decimal and time separators of a locale.
#include "ui/measuring/localeseparators.h"

#include <QLocale>
#include <QRegularExpression>

namespace kv {

LocaleSeparators separatorsOf(const QLocale &locale)
{
    LocaleSeparators separators;
    separators.decimal = locale.decimalPoint().toStdString();
    // Qt has no time separator of its own: take the character that follows the hours in
    // the locale's short time format.
    const QString format = locale.timeFormat(QLocale::ShortFormat);
    const qsizetype hours = format.indexOf(QRegularExpression(QStringLiteral("[hH]+")));
    if (hours >= 0) {
        qsizetype after = hours;
        while (after < format.size() && (format[after] == u'h' || format[after] == u'H'))
            ++after;
        if (after < format.size() && !format[after].isLetter() && format[after] != u'\'')
            separators.time = QString(format[after]).toStdString();
    }
    return separators;
}

} // namespace kv
