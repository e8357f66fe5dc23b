// What the program knows about its controller link: where the inputs come from and whether
// that source works. The library reports it; the binding hands it to the window thread.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <utility>

namespace kv {

struct LinkStatus
{
    enum class Source { Socket, Serial, InputDevice };
    enum class State {
        Starting, // the library is preparing the source
        Listening, // the simulator socket accepts clients (see clients)
        Open, // the serial port or input device is open and read
        Away, // the device went away or cannot be opened yet; it is retried every second
        TakenByAnotherCopy, // another copy of the program has the controller; retried
        Failed, // the source cannot work (detail says why); nothing is retried
        NoStatus, // the library gives no status (a library without the status function)
    };

    Source source = Source::Socket;
    std::string place; // the socket's path, or the serial port's or input device's path
    State state = State::Starting;
    int clients = 0; // Listening: simulator clients connected now
    std::string detail; // the last error or note about the source, in plain words
    // False while the source is away or taken: the input's state is unknown, and no edge
    // is invented for it.
    std::array<bool, 2> inputKnown { true, true };

    // A new state with its detail; the inputs are known exactly while the source works.
    void setState(State newState, std::string newDetail)
    {
        state = newState;
        detail = std::move(newDetail);
        const bool works = state == State::Open || state == State::Listening;
        inputKnown = { works, works };
    }

    // The source still works, but can no longer tell these inputs' states (a simulator
    // client that held them left): unknown until its next report, said in the detail.
    void loseInputs(const std::array<bool, 2> &lost, std::string newDetail)
    {
        for (std::size_t i = 0; i < inputKnown.size(); ++i)
            inputKnown[i] = inputKnown[i] && !lost[i];
        detail = std::move(newDetail);
    }

    friend bool operator==(const LinkStatus &, const LinkStatus &) = default;
};

} // namespace kv
