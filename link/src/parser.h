// Parser: turns the bytes of a CZovBuffer into link messages and hands each
// one to the client callback with its client code and record. The live link
// owns one (fed by the reader thread); every replay makes its own, without
// link actions, so a replayed stream never acts on the live link.
#pragma once

#include "zov_buffer.h"

#include <zov.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>

/// What a parser asks of the live link.
class LinkActions {
public:
    virtual ~LinkActions() = default;
    /// A CLIP_CONNECT_ACK_REQUEST type byte was read: answer with CLIP_ACK.
    virtual void SendAck() = 0;
    /// A CLIP_FLOW_CONTROL arrived: a query (flag 0) or a grant.
    virtual void FlowControl(std::uint8_t flag, std::uint16_t credit) = 0;
    /// Part of a flush: purge what the port has received.
    virtual void PurgeReceived() = 0;
};

class Parser {
public:
    /// input is parsed in passes; actions may be null (a replay).
    Parser(CZovBuffer& input, LinkActions* actions);
    Parser(const Parser&) = delete;
    Parser& operator=(const Parser&) = delete;

    /// Stores the client; allocates the message buffer if there is none (a
    /// failure is reported to the new client). Returns the previous callback.
    ZovClientCallback SetClient(ZovClientCallback callback, void* clientData);
    /// Forgets the client and releases the message buffer; the message in
    /// progress is dropped, and a pass in progress (this is called from its
    /// callback) ends at its next step without touching what was released.
    void ClearClient();
    /// The client, read safely from a thread that does not run this parser.
    std::pair<ZovClientCallback, void*> Client() const;
    /// Whether a client is set, on the thread that runs this parser.
    bool HasClient() const { return m_callback != nullptr; }
    /// Calls no client any more, from any thread: the pass in progress ends at
    /// its next step (its reader has been given up on).
    void Silence();
    /// Every parser running a pass on this thread (a replay the client is
    /// called from) forgets its client.
    static void ForgetClientsOnThisThread();

    /// Runs one pass over up to count buffered bytes (count > 0). A pass that
    /// ended on a type byte of 31 or more leaves the rest for the next pass.
    void Pass(std::size_t count);
    /// Runs passes until the buffered bytes make no more progress.
    void PassAll();
    /// Clears the message in progress and the pass's count; the abort flag stays.
    void Reset();
    /// Empties the input, clears the message in progress and makes the pass
    /// in progress (if any) end at its next step.
    void Flush();
    /// Whether Flush has run on this parser (a replay then reads no more).
    bool Flushed() const { return m_flushed; }
    bool InPass() const { return m_depth > 0; }
    /// Makes the pass in progress end at its next step; safe from any thread.
    void RequestAbort() { m_abort = true; }
    bool MessageInProgress() const { return m_body != Body::None; }
    /// The input stops in the middle of a message (the line went idle, the
    /// file ended): the message is dropped with the bytes it left in the
    /// input. One refused for its length is reported as LIPRES_NO_MEMORY, any
    /// other as LIPRES_SHORT_READ when reportCut is set. False when no message
    /// was in progress.
    bool DropUnfinished(bool reportCut);
    /// The reader's end: the input and the parser are cleared and the client
    /// hears LIPCODE_LINK_CLOSED, whatever a flush has asked meanwhile.
    void DeliverLinkClosed(bool hungUp);

    /// The parser running a pass on this thread (innermost), or null.
    static Parser* ActiveOnThisThread();

private:
    // Skip: the payload of a message refused for its length, consumed unseen.
    enum class Body : std::uint8_t { None, Fixed, Text, Length, Skip };

    void StartMessage(std::uint8_t type);
    bool CollectText();
    bool CollectLength();
    bool CollectPayload();
    bool CollectSkipped();
    /// Drops the rest of a length-prefixed message, remaining bytes of it, and reports LIPRES_NO_MEMORY after them.
    void SkipAsNoMemory(std::size_t remaining);
    /// The one way the client is called: never after Silence.
    void Call(int code, void* record);
    void DeliverFixed();
    void DeliverVariable();
    void Report(std::uint32_t result);
    void DropAsNoMemory();
    void ClearMessage();
    /// Makes the message buffer hold at least bytes; false past the cap or without memory.
    bool EnsureMessageCapacity(std::uint64_t bytes);
    LIPVARRECORD* VarRecord() { return reinterpret_cast<LIPVARRECORD*>(m_message.get()); }
    std::uint8_t* MessageBytes() { return reinterpret_cast<std::uint8_t*>(m_message.get()); }

    CZovBuffer& m_input;
    LinkActions* m_actions;
    // Written under m_clientMutex (and the owner's receive lock); this parser's own thread reads them freely.
    mutable std::mutex m_clientMutex;
    ZovClientCallback m_callback = nullptr;
    void* m_clientData = nullptr;
    std::atomic<bool> m_silenced{false};

    // The message buffer: a LIPVARRECORD followed by its payload, 8-aligned.
    std::unique_ptr<std::uint64_t[]> m_message;
    std::size_t m_messageSize = 0;

    LIPRECORD m_record{};
    Body m_body = Body::None;
    int m_code = LIPCODE_NONE;
    std::size_t m_remaining = 0;  // bytes of the body still to come
    bool m_lengthRead = false;
    std::size_t m_writePos = 0;   // offset in the message buffer
    std::size_t m_passCount = 0;  // bytes the current pass may still take
    bool m_endedOnBadType = false;
    int m_depth = 0;  // nesting of passes on this parser
    std::atomic<bool> m_abort{false};
    bool m_flushed = false;
};
