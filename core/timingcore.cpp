// Edge tracking, event recording and the differential shown on the readout.
#include "core/timingcore.h"

#include "core/pairrules.h"
#include "core/readoutdecision.h"

#include <array>
#include <bit>
#include <utility>

namespace kv {

namespace {

constexpr std::uint16_t KeyA = 65;
constexpr std::uint16_t KeyB = 66;

int inputOfKey(std::uint16_t key)
{
    if (key == KeyA)
        return 1;
    if (key == KeyB)
        return 2;
    return 0;
}

bool isBlank(const std::string &text)
{
    for (const char c : text) {
        // Blanks and control characters only; bytes of multi-byte characters count as text.
        if (static_cast<unsigned char>(c) > ' ')
            return false;
    }
    return true;
}

int markColumnOf(EventKind kind)
{
    switch (kind) {
    case EventKind::Down:
        return 1;
    case EventKind::Up:
        return 2;
    }
    return -1;
}

} // namespace

TimingCore::TimingCore(WallClock &clock, LocaleSeparators separators)
    : m_clock(clock)
    , m_separators(std::move(separators))
{
}

void TimingCore::handle(const PendingInput &input)
{
    switch (input.kind) {
    case PendingInput::Kind::Report:
        trackEdges(input.input1Active, input.input2Active, input.at);
        break;
    case PendingInput::Kind::StartingState:
        m_edges.InputDown[1] = input.input1Active;
        m_edges.InputDown[2] = input.input2Active;
        // As after a report with both active: the next report tells which one stayed.
        m_edges.BothActive = input.input1Active && input.input2Active;
        break;
    case PendingInput::Kind::Event:
        record(input.input, input.event, input.at, input.source);
        break;
    }
}

void TimingCore::TrackInputEdges(bool input1Active, bool input2Active, const ClockReading &arrival)
{
    accept({ .kind = PendingInput::Kind::Report,
             .input1Active = input1Active,
             .input2Active = input2Active,
             .at = arrival });
}

void TimingCore::SetStartingState(bool input1Active, bool input2Active)
{
    accept({ .kind = PendingInput::Kind::StartingState,
             .input1Active = input1Active,
             .input2Active = input2Active,
             .at = {} });
}

void TimingCore::accept(const PendingInput &input)
{
    m_pending.push_back(input);
    if (m_pumping)
        return; // handled once the differential being painted is finished
    // Handling one may pump again and queue more: the loop takes those too, in order.
    while (!m_pending.empty()) {
        const PendingInput next = m_pending.front();
        m_pending.pop_front();
        handle(next);
    }
}

void TimingCore::trackEdges(bool input1Active, bool input2Active, const ClockReading &arrival)
{
    // The flags are brought up to date before any event is recorded, so they always
    // describe the last report, whatever recording does.
    struct Edge
    {
        int input;
        EventKind kind;
    };
    std::array<Edge, 2> edges {};
    std::size_t count = 0;
    if (m_edges.BothActive) {
        // After both were down, the one still shown active stayed pressed; the other one
        // has been released.
        if (input1Active) {
            edges[count++] = { 2, EventKind::Up };
            m_edges.InputDown[2] = false;
        }
        if (input2Active) {
            edges[count++] = { 1, EventKind::Up };
            m_edges.InputDown[1] = false;
        }
        m_edges.BothActive = false;
    } else {
        if (input1Active) {
            if (!m_edges.InputDown[1])
                edges[count++] = { 1, EventKind::Down };
            m_edges.InputDown[1] = true;
        }
        if (input2Active) {
            if (!m_edges.InputDown[2])
                edges[count++] = { 2, EventKind::Down };
            m_edges.InputDown[2] = true;
        }
        if (!input1Active && !input2Active) {
            for (int input : { 1, 2 }) {
                if (m_edges.InputDown[input])
                    edges[count++] = { input, EventKind::Up };
                m_edges.InputDown[input] = false;
            }
        }
        m_edges.BothActive = input1Active && input2Active;
    }
    for (std::size_t i = 0; i < count; ++i)
        record(edges[i].input, edges[i].kind, arrival, EventSource::Controller);
}

void TimingCore::SimulateKeyDown(std::uint16_t key)
{
    if (const int input = inputOfKey(key))
        RecordInputEvent(input, EventKind::Down);
}

void TimingCore::SimulateKeyUp(std::uint16_t key)
{
    if (const int input = inputOfKey(key))
        RecordInputEvent(input, EventKind::Up);
}

void TimingCore::RecordInputEvent(int input, EventKind kind)
{
    // Stamped now, even when it has to wait for the pump.
    accept({ .input = input, .event = kind, .source = EventSource::Keyboard, .at = m_clock.now() });
}

void TimingCore::RecordInputEvent(int input, EventKind kind, const ClockReading &at)
{
    accept({ .input = input, .event = kind, .source = EventSource::Controller, .at = at });
}

void TimingCore::record(int input, EventKind kind, const ClockReading &at, EventSource source)
{
    const double t = clockTimeOf(at);
    std::string logText = formatLogTime(at, m_separators);

    // Copies: a nested event during the readout update may not change what this call
    // writes into.
    const TimingOutputs outputs = m_outputs;
    LogGrid *grid = input == 1 ? outputs.grid1 : outputs.grid2;
    // The grid starts with one empty data row; the first event fills it, every later one
    // gets a row of its own.
    if (grid && !isBlank(grid->cellText(0, 1)))
        grid->setRowCount(grid->rowCount() + 1);

    m_slots.record(input, kind, t);

    if (grid) {
        const int row = grid->rowCount() - 1;
        grid->setCellText(0, row, logText);
        if (const int column = markColumnOf(kind); column > 0)
            grid->setCellText(column, row, "1");
        grid->setCurrentRow(row);
    }

    if (outputs.observer)
        outputs.observer->eventRecorded(
            RecordedEvent { input, kind, source, at, t, std::move(logText) });

    if (outputs.stats) {
        outputs.stats->setStatsCell(0, statsText(0, m_slots.DownBurstStart[1]));
        outputs.stats->setStatsCell(1, statsText(1, m_slots.UpBurstStart[1]));
        outputs.stats->setStatsCell(2, statsText(2, m_slots.DownBurstStart[2]));
        outputs.stats->setStatsCell(3, statsText(3, m_slots.UpBurstStart[2]));
        outputs.stats->setStatsCell(4, std::string());
    }

    evaluatePairRules();
}

const std::string &TimingCore::statsText(std::size_t cell, double value)
{
    // Bit for bit: -0.0 and 0.0 are written alike, but need not be cached alike.
    FormattedTime &formatted = m_statsTexts.at(cell);
    const auto bits = std::bit_cast<std::uint64_t>(value);
    if (!formatted.valid || formatted.bits != bits) {
        formatted.text = formatGeneral(value, m_separators);
        formatted.bits = bits;
        formatted.valid = true;
    }
    return formatted.text;
}

void TimingCore::evaluatePairRules()
{
    if (const auto d = evaluatePair(m_inputTypes[1], m_inputTypes[2], m_slots))
        ShowDifferential(*d);
}

void TimingCore::ShowDifferential(double d)
{
    const TimingOutputs outputs = m_outputs;
    const InputType type1 = m_inputTypes[1];
    const InputType type2 = m_inputTypes[2];
    const auto decision = decideReadout(d, type1, type2, m_separators);
    EvaluatedDifferential evaluated { type1, type2, d, decision, PairRules(type1, type2), 0, 0 };
    if (evaluated.rule) {
        evaluated.firstTime = evaluated.rule->first.valueIn(m_slots);
        evaluated.secondTime = evaluated.rule->second.valueIn(m_slots);
    }
    if (!decision) {
        // Too large to be a start or a takeover: nothing changes, the slots stay. Every later
        // edge evaluates the same times again until one of them changes; the observers (the
        // journal among them) hear of it once.
        const IgnoredEvaluation ignored { type1, type2, d, evaluated.firstTime,
                                          evaluated.secondTime };
        if (m_lastIgnored == ignored)
            return;
        m_lastIgnored = ignored;
        if (outputs.observer)
            outputs.observer->differentialEvaluated(evaluated);
        return;
    }
    m_lastIgnored.reset();

    if (ReadoutOutput *readout = outputs.readout) {
        if (!readout->isReadoutVisible())
            readout->showReadout();
        readout->setReadoutVerdict(decision->verdict);
        readout->setTimeMainCaption(decision->text);
        if (readout->isReadoutVisible())
            readout->ResizeComponents();
    }
    if (outputs.observer)
        outputs.observer->differentialEvaluated(evaluated);

    // Paint the new readout now. Input arriving meanwhile waits in m_pending until this
    // differential is finished and the slots are cleared.
    if (outputs.pump) {
        m_pumping = true;
        outputs.pump->processPendingMessages();
        m_pumping = false;
    }

    if (outputs.stats)
        outputs.stats->setStatsCell(4, formatGeneral(d, m_separators));
    m_slots.clear();
}

} // namespace kv
