// The link client's state block, its replay form, and the choice of block by thread.
#include "document/link_state.h"

LinkState LinkState::ForReplay() const
{
    LinkState replay = *this;
    replay.linkUp = true;
    replay.sessionActive = true;
    replay.newStroke = true;
    replay.fileMode = true;
    replay.replayError = false;
    replay.replayStopped = false;
    replay.versionOk = false;
    replay.helloSeen = false;
    replay.colourOverride = 0;
    return replay;
}

std::thread::id LinkStates::BeginReplay(const LinkState& replay)
{
    const std::thread::id previous = m_replayThread.load();
    m_replay = replay;
    m_replayThread = std::this_thread::get_id();
    return previous;
}

void LinkStates::EndReplay(std::thread::id previousReplayThread, const LinkState& outer)
{
    // Otherwise the replay state belonged to no one before, and the live state was never touched.
    if (previousReplayThread == std::this_thread::get_id())
        m_replay = outer;
    m_replayThread = previousReplayThread;
}
