// A captioned radio group with one selected index.
#include "ui/measuring/radiogroup.h"

#include <QButtonGroup>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>

namespace kv {

// Each button's id in the group is its position in items, so the group's checked id is the
// selected index; no button starts checked.
RadioGroup::RadioGroup(const QString &caption, const QStringList &items, QWidget *parent)
    : QGroupBox(caption, parent)
    , m_group(new QButtonGroup(this))
{
    auto *layout = new QVBoxLayout(this);
    for (int i = 0; i < items.size(); ++i) {
        auto *button = new QRadioButton(items.at(i), this);
        m_group->addButton(button, i);
        m_items.append(button);
        layout->addWidget(button);
    }
    // idToggled fires for the button losing the check as well as the one gaining it; only the
    // gaining one emits clicked.
    connect(m_group, &QButtonGroup::idToggled, this, [this](int, bool checked) {
        if (checked)
            emit clicked();
    });
}

int RadioGroup::itemIndex() const { return m_group->checkedId(); }

void RadioGroup::setItemIndex(int index)
{
    const int last = static_cast<int>(m_items.size()) - 1;
    // With 3 items, 7 becomes 2 and -5 becomes -1; with no items every index becomes -1 and
    // returns at the next check.
    index = std::clamp(index, -1, last);
    if (index == itemIndex())
        return;
    // Reached only when an item is checked, since -1 with nothing checked returned above, so
    // checkedButton is not null here.
    if (index < 0) {
        // An exclusive group refuses to uncheck its last checked item.
        m_group->setExclusive(false);
        m_group->checkedButton()->setChecked(false);
        m_group->setExclusive(true);
        return;
    }
    // The exclusive group unchecks the previous item itself.
    m_items.at(index)->setChecked(true);
}

} // namespace kv
