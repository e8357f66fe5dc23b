// The core rig whose message pump runs the Qt event loop, so that reports posted to the
// window thread can be handled nested inside the core.
#pragma once

#include "tests/common/corerig.h"

#include <QCoreApplication>

namespace kv::test {

class QtPump final : public kv::MessagePump
{
public:
    static constexpr bool KeepsJournal = false;

    explicit QtPump(Journal *) { }
    void processPendingMessages() override { QCoreApplication::processEvents(); }
};

using QtCoreRig = CoreRigOf<QtPump>;

} // namespace kv::test
