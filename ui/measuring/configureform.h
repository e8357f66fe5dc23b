// TConfigureForm: the modal dialog where the user picks the device kind of each input.
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace kv {

class FramePlacer;
class RadioGroup;

class TWSGraphicList;
class TWSLImage;

class TConfigureForm final : public QDialog
{
    Q_OBJECT
public:
    // `devicePictures` is the main window's device picture list; it outlives the dialog.
    explicit TConfigureForm(TWSGraphicList *devicePictures, QWidget *parent = nullptr);

    RadioGroup *Input1Type() const { return m_input1Type; }
    RadioGroup *Input2Type() const { return m_input2Type; }
    TWSLImage *Input1Image() const { return m_input1Image; }
    TWSLImage *Input2Image() const { return m_input2Image; }
    QPushButton *ButtonExit() const { return m_buttonExit; }

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void FormShow();
    void Input1TypeClick();
    void Input2TypeClick();
    void ButtonExitClick();
    void layOutBottom();

    RadioGroup *m_input1Type;
    RadioGroup *m_input2Type;
    TWSLImage *m_input1Image;
    TWSLImage *m_input2Image;
    QLabel *m_label3;
    QLabel *m_label4;
    QWidget *m_buttonStrip;
    QPushButton *m_buttonExit;
    FramePlacer *m_placement;
    bool m_shownBefore = false;
};

} // namespace kv
