// One watch over the link's chatter and messages, for the journal and the window alike.
#include "core/linkevidence.h"

namespace kv {

void LinkEvidence::addListener(LinkEvidenceListener &listener) { m_listeners.push_back(&listener); }

void LinkEvidence::eventRecorded(const RecordedEvent &event)
{
    if (event.source != EventSource::Controller)
        return;
    if (const auto warning = m_chatterWatch.change(event.input, event.at)) {
        for (LinkEvidenceListener *listener : m_listeners)
            listener->inputChatters(*warning, event);
    }
}

void LinkEvidence::differentialEvaluated(const EvaluatedDifferential &) { }

void LinkEvidence::libraryMessage(int level, const std::string &text)
{
    for (LinkEvidenceListener *listener : m_listeners)
        listener->libraryMessage(level, text);
}

} // namespace kv
