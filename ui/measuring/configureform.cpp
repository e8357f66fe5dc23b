// The input configuration dialog: radio groups, device pictures and fixed notes.
#include "ui/measuring/configureform.h"

#include "ui/measuring/radiogroup.h"
#include "ui/placement/placement.h"
#include "ui/shared/windowstyle.h"
#include "widgets/fixedbackground.h"
#include "widgets/twsgraphiclist.h"
#include "widgets/twslimage.h"
#include "widgets/twspanel.h"

#include <QLabel>
#include <QPushButton>
#include <QShowEvent>

namespace kv {

namespace {

// Both groups list the same kinds in the same order, and a group's item index is used directly as
// the index into the device picture list.
const QStringList DeviceKinds = { QStringLiteral("Touchpad"), QStringLiteral("Starting Block"),
                                  QStringLiteral("Start System"), QStringLiteral("Push Button") };

} // namespace

TConfigureForm::TConfigureForm(TWSGraphicList *devicePictures, QWidget *parent)
    : QDialog(parent,
              Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                  | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint)
    , m_placement(new FramePlacer(*this))
{
    setWindowTitle(QStringLiteral("Input Configuration"));
    setModal(true);
    setFont(verdana(13));
    setPalette(withFixedBackground(palette(), Qt::white));
    setAutoFillBackground(true);
    resize(617, 540);

    // The back panel covers the whole dialog; layOutBottom finds it as the button strip's parent
    // and keeps it at the dialog's size.
    auto *backPanel = new TWSBackPanel(this);
    backPanel->setGeometry(rect());
    backPanel->setObjectName(QStringLiteral("WSBackPanel1"));

    m_input1Type = new RadioGroup(QStringLiteral("Input #1"), DeviceKinds, backPanel);
    m_input1Type->setGeometry(64, 32, 185, 193);
    m_input1Type->setFont(verdana(16));
    m_input2Type = new RadioGroup(QStringLiteral("Input #2"), DeviceKinds, backPanel);
    m_input2Type->setGeometry(352, 32, 185, 193);
    m_input2Type->setFont(verdana(16));
    connect(m_input1Type, &RadioGroup::clicked, this, &TConfigureForm::Input1TypeClick);
    connect(m_input2Type, &RadioGroup::clicked, this, &TConfigureForm::Input2TypeClick);

    auto *label1 = new QLabel(QStringLiteral("Test yourself with the \"A\" key"), backPanel);
    label1->move(64, 240);
    label1->adjustSize();
    auto *label2 = new QLabel(QStringLiteral("Test yourself with the \"B\" key"), backPanel);
    label2->move(352, 240);
    label2->adjustSize();

    // The two pictures share the one picture list, top and size, and differ only in their left
    // edge.
    const auto makeImage = [&](int left) {
        auto *image = new TWSLImage(backPanel);
        image->setGeometry(left, 265, 287, 142);
        image->setTransparent(false);
        image->setStyle(sbAutosize);
        image->setImageList(devicePictures);
        return image;
    };
    m_input1Image = makeImage(36);
    m_input2Image = makeImage(324);

    m_label4 = new QLabel(QStringLiteral("Differentials of more than 2 seconds are ignored !"),
                          backPanel);
    m_label4->setAlignment(Qt::AlignCenter);
    m_label3 = new QLabel(
        QStringLiteral("A tolerance of -0.03 is used when using a Touchpad and a Starting Block"),
        backPanel);
    m_label3->setAlignment(Qt::AlignCenter);

    m_buttonStrip = new TWSSimplePanel(backPanel);
    m_buttonExit = new QPushButton(QStringLiteral("Close"), m_buttonStrip);
    m_buttonExit->setGeometry(256, 13, 100, 40);
    m_buttonExit->setFont(verdana(16, true));
    connect(m_buttonExit, &QPushButton::clicked, this, &TConfigureForm::ButtonExitClick);

    // The resize above came before the notes and strip existed, so they are placed here for the
    // 617 by 540 size.
    layOutBottom();
}

void TConfigureForm::showEvent(QShowEvent *event)
{
    // Only the first showing the program asks for is centred; later showings are not placed again,
    // and showings the system reports as spontaneous are skipped.
    if (!event->spontaneous() && !m_shownBefore) {
        m_shownBefore = true;
        m_placement->placeCentredOver(nullptr);
    }
    QDialog::showEvent(event);
    // Each requested showing matches the pictures to the groups' current choices, which may have
    // been set through Input1Type or Input2Type while the dialog was hidden.
    if (!event->spontaneous())
        FormShow();
}

void TConfigureForm::FormShow()
{
    m_input1Image->setListIndex(m_input1Type->itemIndex());
    m_input2Image->setListIndex(m_input2Type->itemIndex());
}

void TConfigureForm::Input1TypeClick() { m_input1Image->setListIndex(m_input1Type->itemIndex()); }

void TConfigureForm::Input2TypeClick() { m_input2Image->setListIndex(m_input2Type->itemIndex()); }

void TConfigureForm::ButtonExitClick() { close(); }

void TConfigureForm::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    layOutBottom();
}

// Rows stack upward from the bottom edge, each across the full width: at a height of 540 the strip
// spans y 471 to 540, label3 starts at 455 and label4 at 439.
void TConfigureForm::layOutBottom()
{
    // Without this the back panel would stay at its first size and leave part of a larger dialog
    // uncovered.
    if (auto *backPanel = m_buttonStrip->parentWidget())
        backPanel->setGeometry(rect());
    const int w = width();
    m_buttonStrip->setGeometry(0, height() - 69, w, 69);
    m_label3->setGeometry(0, height() - 69 - 16, w, 16);
    m_label4->setGeometry(0, height() - 69 - 32, w, 16);
}

} // namespace kv
