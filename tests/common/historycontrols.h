// The History window's controls, found by their accessible names.
#pragma once

#include "storage/measurementlabels.h"
#include "tests/common/widgetnamed.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>

namespace kv::test {

// Each helper finds a child of the History window by its accessible name, so these strings must
// match the names that window sets, character for character.
inline QTableView *table(const QWidget &history)
{
    return widgetNamed<QTableView>(history, QStringLiteral("Measurements"));
}
inline QLabel *statusLabel(const QWidget &history)
{
    return widgetNamed<QLabel>(history, QStringLiteral("History status"));
}
inline QLabel *exportStatus(const QWidget &history)
{
    return widgetNamed<QLabel>(history, QStringLiteral("Export status"));
}
// The name is "Next " followed by the field's title in lower case; a field titled "Name" would be
// looked up as "Next name". Renaming a label field's title therefore changes which editor this
// finds.
inline QLineEdit *nextLabel(const QWidget &history, LabelField field)
{
    return widgetNamed<QLineEdit>(
        history, QStringLiteral("Next ") + QString::fromLatin1(labelFieldTitle(field)).toLower());
}
inline QDateEdit *fromDate(const QWidget &history)
{
    return widgetNamed<QDateEdit>(history, QStringLiteral("From day"));
}
inline QDateEdit *toDate(const QWidget &history)
{
    return widgetNamed<QDateEdit>(history, QStringLiteral("To day"));
}
// The two filter boxes are found by their names, not by their current text, so changing the
// selection does not affect the lookup.
inline QComboBox *kindFilter(const QWidget &history)
{
    return widgetNamed<QComboBox>(history, QStringLiteral("Measurement kind"));
}
inline QComboBox *verdictFilter(const QWidget &history)
{
    return widgetNamed<QComboBox>(history, QStringLiteral("Verdict"));
}
inline QCheckBox *showIgnored(const QWidget &history)
{
    return widgetNamed<QCheckBox>(history, QStringLiteral("Show ignored"));
}
// This is a line edit separate from the per-field "Next" editors above.
inline QLineEdit *labelSearch(const QWidget &history)
{
    return widgetNamed<QLineEdit>(history, QStringLiteral("Search labels"));
}

} // namespace kv::test
