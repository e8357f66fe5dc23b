// LinkEvidence: what the controller link says about itself beside the inputs' edges: an
// input changing too often to be a person (chatter), and the controller library's messages.
#pragma once

#include "core/chatterwatch.h"
#include "core/outputs.h"

#include <string>
#include <vector>

namespace kv {

// Told what the link says about itself, e.g. the journal, which keeps it, and the window,
// which shows it.
class LinkEvidenceListener
{
public:
    // `warning.input` changed `warning.changes` times within a second, up to `event`, a
    // change read from the controller. At most once a second per input.
    virtual void inputChatters(const ChatterWarning &warning, const RecordedEvent &event) = 0;
    // A message of the controller library's logger (level 0 debug .. 3 error), in order.
    virtual void libraryMessage(int level, const std::string &text) = 0;

protected:
    ~LinkEvidenceListener() = default;
};

// Watches the core's events for chatter and takes the library's messages, and tells every
// listener, in the order they were added. Window thread only, as the core.
class LinkEvidence final : public TimingObserver
{
public:
    // The listener must outlive this, or the core's and the library's last call to it.
    void addListener(LinkEvidenceListener &listener);

    // Only the controller's changes count: a held key's auto-repeat is a person.
    void eventRecorded(const RecordedEvent &event) override;
    void differentialEvaluated(const EvaluatedDifferential &differential) override;
    void libraryMessage(int level, const std::string &text);

private:
    ChatterWatch m_chatterWatch;
    std::vector<LinkEvidenceListener *> m_listeners;
};

} // namespace kv
