// Chatter and library messages into the journal.
#include "app/journallinkevidence.h"

namespace kv {

JournalLinkEvidence::JournalLinkEvidence(SessionJournal &journal)
    : m_journal(journal)
{
}

// The journal entry carries the clock time of the event that set off the warning.
void JournalLinkEvidence::inputChatters(const ChatterWarning &warning, const RecordedEvent &event)
{
    m_journal.chatterWarning(warning.input, warning.changes, event.clockTime);
}

// Level and text go into the journal as the library gave them.
void JournalLinkEvidence::libraryMessage(int level, const std::string &text)
{
    m_journal.controllerMessage(level, text);
}

} // namespace kv
