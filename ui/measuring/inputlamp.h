// InputLamp: a small live lamp with an input's name, lit while the input is pressed.
#pragma once

#include <QString>
#include <QWidget>

#include <array>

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
    // The name and the tooltips of every state, when the caption changes.
    void describe();
    // The state in words, each time it changes: a flood changes it with every report.
    void describeState();

    QString m_caption;
    State m_state = State::Released;
    std::array<QString, 3> m_toolTips; // by State
};

} // namespace kv
