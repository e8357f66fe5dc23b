// InputLamp: a small live lamp with an input's name, lit while the input is pressed.
#pragma once

#include <QString>
#include <QWidget>

namespace kv {

// Shows its state by shape as well as by colour: a filled dot when pressed, a hollow ring
// when released, a dashed ring with a question mark when the state is unknown. The tooltip
// and the accessible description say it in words.
class InputLamp final : public QWidget
{
    Q_OBJECT
public:
    enum class State { Released, Pressed, Unknown };

    explicit InputLamp(QWidget *parent = nullptr);

    // The caption beside the lamp, e.g. "1 Touchpad"; also the accessible name.
    void setCaption(const QString &caption);
    QString caption() const { return m_caption; }

    // Repaints when the state changes.
    void setState(State state);
    State state() const { return m_state; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void describe();

    QString m_caption;
    State m_state = State::Released;
};

} // namespace kv
