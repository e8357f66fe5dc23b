// The link's evidence as the journal keeps it, beside the events it concerns.
#pragma once

#include "core/linkevidence.h"
#include "storage/sessionjournal.h"

#include <string>

namespace kv {

// Writes each chatter warning and each message of the controller library into the journal.
class JournalLinkEvidence final : public LinkEvidenceListener
{
public:
    // The journal must outlive this.
    explicit JournalLinkEvidence(SessionJournal &journal);

    void inputChatters(const ChatterWarning &warning, const RecordedEvent &event) override;
    void libraryMessage(int level, const std::string &text) override;

private:
    SessionJournal &m_journal;
};

} // namespace kv
