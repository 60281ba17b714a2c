// The link client's state: the block of session flags that a replay sets aside as a unit, and
// the pair of such blocks (the live one and a replay's) with the rule for which of them the
// calling thread sees.
//
// Threads: the reader thread writes the live flags while the main thread reads them, so each
// flag is atomic on its own; a block is copied flag by flag, as a whole.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

// An atomic value that can be copied with the block it belongs to: a copy loads the other value
// and stores it, so a block of these is copied whole by its implicit copy operations.
template <typename T>
class CopyableAtomic {
public:
    constexpr explicit CopyableAtomic(T value = T{}) noexcept : m_value(value) {}
    CopyableAtomic(const CopyableAtomic& other) noexcept : m_value(other.load()) {}
    CopyableAtomic& operator=(const CopyableAtomic& other) noexcept
    {
        m_value.store(other.load());
        return *this;
    }
    CopyableAtomic& operator=(T value) noexcept
    {
        m_value.store(value);
        return *this;
    }

    operator T() const noexcept { return m_value.load(); }
    T load() const noexcept { return m_value.load(); }

private:
    std::atomic<T> m_value;
};

// The state block: copied whole, so a flag added here is set aside and restored with the rest.
struct LinkState {
    CopyableAtomic<bool> linkUp{false};
    CopyableAtomic<bool> sessionActive{false};
    CopyableAtomic<bool> screenKnown{false};
    CopyableAtomic<bool> fileMode{false};
    CopyableAtomic<bool> replayError{false};
    CopyableAtomic<bool> replayStopped{false};  // a replay reported an error: the rest of it is ignored
    CopyableAtomic<bool> newStroke{true};
    CopyableAtomic<bool> versionOk{false};
    CopyableAtomic<bool> helloSeen{false};
    CopyableAtomic<bool> altDevice{false};
    CopyableAtomic<uint8_t> headerDevice{0};
    CopyableAtomic<uint8_t> penWidth{1};
    CopyableAtomic<uint32_t> colourOverride{0};

    // The state a replay starts from: registered, a session active, a new stroke, file mode, no
    // error, no header and no colour override; the screen, the device and the pen width stay.
    LinkState ForReplay() const;
};

// The live state and a replay's. The thread that replays a drawing file sees the replay's state,
// every other thread the live one, so a live message that slips in around a replay neither sees
// nor changes the replay's state, and the replay leaves the live one alone.
class LinkStates {
public:
    // The state of the calling thread.
    LinkState& Current() { return IsReplayThread() ? m_replay : m_live; }
    const LinkState& Current() const { return IsReplayThread() ? m_replay : m_live; }
    // The live state, whichever thread asks.
    LinkState& Live() { return m_live; }
    const LinkState& Live() const { return m_live; }

    // From now on the calling thread works on a copy of replay. Returns the thread that was
    // replaying before, for EndReplay.
    std::thread::id BeginReplay(const LinkState& replay);
    // Hands the replay back to the thread that had it before BeginReplay; when that is the calling
    // thread (a nested replay), it works on outer again.
    void EndReplay(std::thread::id previousReplayThread, const LinkState& outer);

private:
    bool IsReplayThread() const { return m_replayThread.load() == std::this_thread::get_id(); }

    LinkState m_live;
    LinkState m_replay;
    std::atomic<std::thread::id> m_replayThread{};
};
