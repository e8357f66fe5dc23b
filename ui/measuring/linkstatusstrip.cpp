// LinkStatusStrip: two rows of plain text and two lamps.
#include "ui/measuring/linkstatusstrip.h"

#include "ui/measuring/elidinglabel.h"
#include "ui/measuring/linkstatustext.h"
#include "ui/measuring/verdicttext.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

namespace kv {

namespace {

// Paths, library messages and details come from outside: plain text, cut with "…" where
// the fixed window has no room; the tooltip has them whole.
QLabel *plainLabel(QWidget *parent, const QString &accessibleName)
{
    auto *label = new ElidingLabel(parent);
    label->setAccessibleName(accessibleName);
    return label;
}

void setText(QLabel *label, const QString &prefix, const QString &text)
{
    label->setText(prefix + text);
    label->setToolTip(prefix + text);
    label->setAccessibleDescription(text);
}

} // namespace

LinkStatusStrip::LinkStatusStrip(const TimingCore &core, QWidget *parent)
    : QWidget(parent)
    , m_core(core)
{
    setAccessibleName(QStringLiteral("Controller link status"));

    m_source = plainLabel(this, QStringLiteral("Controller source"));
    m_state = plainLabel(this, QStringLiteral("Controller state"));
    for (std::size_t i = 0; i < m_lamps.size(); ++i)
        m_lamps[i] = new InputLamp(this);
    m_chatter = plainLabel(this, QStringLiteral("Chatter warning"));
    QFont bold = m_chatter->font();
    bold.setBold(true);
    m_chatter->setFont(bold);
    QPalette warning = m_chatter->palette();
    warning.setColor(QPalette::WindowText, QColor(160, 0, 0));
    m_chatter->setPalette(warning);
    // A warning is read whole; the notes beside it give way.
    m_chatter->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    m_chatter->hide();
    // The verdict in a word beside the readout's colours; bold as the readout's digits.
    m_lastDifferential = new QLabel(this);
    m_lastDifferential->setAccessibleName(QStringLiteral("Last differential"));
    m_lastDifferential->setFont(bold);
    m_lastDifferential->hide();
    m_message = plainLabel(this, QStringLiteral("Controller library message"));
    m_message->hide();
    m_journal = plainLabel(this, QStringLiteral("Journal status"));
    QPalette grey = m_journal->palette();
    grey.setColor(QPalette::WindowText, Qt::darkGray);
    m_journal->setPalette(grey);
    // The notes share the row by what they say: a short one is read whole, and a long one
    // is cut before a short one beside it is (the last message gave way to a fixed share
    // and cut the journal's note short).
    static_cast<ElidingLabel *>(m_message)->setGivesWayToTheRow(true);
    static_cast<ElidingLabel *>(m_journal)->setGivesWayToTheRow(true);
    m_journal->hide();
    // Read whole, as the chatter warning: the notes beside it give way.
    m_windowing = plainLabel(this, QStringLiteral("Windowing note"));
    m_windowing->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    m_windowing->hide();

    auto *linkRow = new QHBoxLayout;
    linkRow->addWidget(m_source, 4);
    linkRow->addWidget(m_state, 5);
    linkRow->addSpacing(8);
    linkRow->addWidget(m_lamps[0]);
    linkRow->addSpacing(8);
    linkRow->addWidget(m_lamps[1]);
    auto *noteRow = new QHBoxLayout;
    noteRow->addWidget(m_lastDifferential);
    noteRow->addWidget(m_chatter);
    noteRow->addWidget(m_windowing);
    noteRow->addWidget(m_message, 1);
    noteRow->addWidget(m_journal, 1);
    auto *rows = new QVBoxLayout(this);
    rows->setContentsMargins(8, 3, 8, 3);
    rows->setSpacing(2);
    rows->addLayout(linkRow);
    rows->addLayout(noteRow);

    m_chatterTimer = new QTimer(this);
    m_chatterTimer->setSingleShot(true);
    m_chatterTimer->setInterval(ChatterShownMs);
    connect(m_chatterTimer, &QTimer::timeout, this, &LinkStatusStrip::clearChatterWarning);

    setText(m_source, QStringLiteral("Source: "), QStringLiteral("not prepared yet"));
    setText(m_state, QStringLiteral("State: "), linkStateText(LinkStatus {}));
    setInputTypes(core.inputType(1), core.inputType(2));
    refreshLamps();
}

void LinkStatusStrip::showLinkStatus(const LinkStatus &status)
{
    setText(m_source, QStringLiteral("Source: "), linkSourceText(status));
    setText(m_state, QStringLiteral("State: "), linkStateText(status));
    const std::array<bool, 2> wasHeld { m_known[0] && m_controllerDown[0],
                                        m_known[1] && m_controllerDown[1] };
    m_known = status.inputKnown;
    refreshLamps();
    for (int input : { 1, 2 }) {
        const auto index = static_cast<std::size_t>(input - 1);
        if (wasHeld[index] && !m_known[index])
            emit heldInputUnknown(input, heldInputUnknownText(input, status));
    }
}

void LinkStatusStrip::showLibraryMessage(int level, const QString &message)
{
    setText(m_message, QStringLiteral("Last message: "), libraryMessageText(level, message));
    m_message->show();
}

void LinkStatusStrip::libraryMessage(int level, const std::string &text)
{
    showLibraryMessage(level, QString::fromStdString(text));
}

void LinkStatusStrip::applyStartingStates(bool input1Active, bool input2Active)
{
    m_controllerDown = { input1Active, input2Active };
    refreshLamps();
}

void LinkStatusStrip::setInputTypes(InputType input1, InputType input2)
{
    m_lamps[0]->setCaption(inputLampText(1, input1));
    m_lamps[1]->setCaption(inputLampText(2, input2));
}

void LinkStatusStrip::showJournalStatus(const QString &text)
{
    m_journal->setText(text);
    m_journal->setToolTip(text);
    m_journal->setAccessibleDescription(text);
    m_journal->show();
}

void LinkStatusStrip::showWindowingNote(const QString &text)
{
    setText(m_windowing, QString(), text);
    m_windowing->show();
}

void LinkStatusStrip::clearChatterWarning()
{
    m_chatterTexts = {};
    m_chatter->clear();
    m_chatter->setToolTip({});
    m_chatter->setAccessibleDescription({});
    m_chatter->hide();
}

void LinkStatusStrip::differentialEvaluated(const EvaluatedDifferential &differential)
{
    m_lastDifferential->setText(lastDifferentialText(differential));
    m_lastDifferential->show();
}

void LinkStatusStrip::eventRecorded(const RecordedEvent &event)
{
    if (event.input != 1 && event.input != 2)
        return;
    const auto index = static_cast<std::size_t>(event.input - 1);
    if (event.source == EventSource::Keyboard) {
        // Auto-repeat gives many Downs a second while a key is held: not chatter.
        m_keyDown[index] = event.kind == EventKind::Down;
        refreshLamps();
        return;
    }
    // The flags describe the whole report, so both lamps follow it.
    const EdgeFlags &flags = m_core.edgeFlags();
    m_controllerDown = { flags.InputDown[1], flags.InputDown[2] };
    refreshLamps();
}

void LinkStatusStrip::inputChatters(const ChatterWarning &warning, const RecordedEvent &event)
{
    m_chatterTexts.at(static_cast<std::size_t>(warning.input - 1))
        = chatterWarningText(warning, event.at);
    QStringList texts;
    for (const QString &text : m_chatterTexts) {
        if (!text.isEmpty())
            texts << text;
    }
    setText(m_chatter, QStringLiteral("Warning: "), texts.join(QStringLiteral("; ")));
    m_chatter->show();
    m_chatterTimer->start();
}

void LinkStatusStrip::refreshLamps()
{
    for (std::size_t i = 0; i < m_lamps.size(); ++i) {
        InputLamp::State state = InputLamp::State::Released;
        if (m_keyDown[i] || (m_known[i] && m_controllerDown[i]))
            state = InputLamp::State::Pressed;
        else if (!m_known[i])
            state = InputLamp::State::Unknown;
        m_lamps[i]->setState(state);
    }
}

} // namespace kv
