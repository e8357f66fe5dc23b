// A lane started while that lane already runs: the running one is shown instead, and this
// one ends before it opens a window or a journal file of that lane.
#pragma once

#include <string>

namespace kv {

// Asks the copy that serves the endpoint beside `controllerSocket` to bring its main window
// to the front, and waits for its answer (at most CopyEndpoint::AnswerTimeoutMs). True when
// it answered: that copy runs. Needs the application object; window thread.
bool showRunningCopy(const std::string &controllerSocket);

// "Lane 3 is already running: its window is brought to the front."
std::string laneRunningText(int lane);

} // namespace kv
