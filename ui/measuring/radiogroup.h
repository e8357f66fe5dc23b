// RadioGroup: a captioned group of radio items with one selected index, or none.
#pragma once

#include <QGroupBox>
#include <QList>
#include <QStringList>

class QButtonGroup;
class QRadioButton;

namespace kv {

class RadioGroup final : public QGroupBox
{
    Q_OBJECT
public:
    RadioGroup(const QString &caption, const QStringList &items, QWidget *parent = nullptr);

    // -1 for no selection, else the position of the selected item.
    int itemIndex() const;
    // Values below -1 select nothing (-1), values past the last item select the last.
    void setItemIndex(int index);
    QRadioButton *item(int index) const { return m_items.at(index); }

signals:
    // An item became selected, by the user or by setItemIndex choosing another item.
    void clicked();

private:
    QButtonGroup *m_group;
    QList<QRadioButton *> m_items;
};

} // namespace kv
