// A reply sink for tests that writes every call it gets, in order, into a shared log (with the
// HotSync fake's calls, so their order shows too). Objects are described and then deleted.
#pragma once

#include "document/annotate_reply.h"
#include "document/link_client.h"
#include "fake_hotsync.h"

#include <raziri/sketch_object.h>

#include <cstdio>
#include <functional>
#include <mutex>
#include <string>

// A call a test sets on the sink while zov's reader thread may already be calling the sink.
class SinkHook {
public:
    SinkHook& operator=(std::function<void()> hook)
    {
        std::lock_guard lock(m_mutex);
        m_hook = std::move(hook);
        return *this;
    }
    void operator()() const
    {
        std::function<void()> hook;
        {
            std::lock_guard lock(m_mutex);
            hook = m_hook;
        }
        if (hook)
            hook();
    }

private:
    mutable std::mutex m_mutex;
    std::function<void()> m_hook;
};

class RecordingSink : public AnnotateReplyBase {
public:
    explicit RecordingSink(FakeHotSyncLog& log) : m_log(log) {}

    // Tells replayed objects from live ones in the log.
    const Scrivane_Server* client = nullptr;
    // Run inside MoveClientWindow, SendingEnded and TraceEnded, before they return.
    SinkHook onMove;
    SinkHook onSendingEnded;
    SinkHook onTraceEnded;

    void SessionStarted(const char* text) override { m_log.Add(std::string("SessionStarted '") + text + "'"); }
    void SessionReset() override { m_log.Add("SessionReset"); }
    void ScreenCleared() override { m_log.Add("ScreenCleared"); }
    void ScreenSize(uint16_t width, uint16_t height) override
    {
        m_log.Add("ScreenSize " + std::to_string(width) + "x" + std::to_string(height));
    }
    void ObjectReceived(CSketchObject* object) override
    {
        const Point_t at = object->GetPosition();
        std::string entry = object->GetGroup() == OBJGROUP_POINT ? "Point " : "Picture ";
        entry += std::to_string(at.x) + "," + std::to_string(at.y);
        if (object->GetGroup() == OBJGROUP_POINT) {
            char colour[16];
            std::snprintf(colour, sizeof colour, " #%06X", object->GetColor());
            entry += " w" + std::to_string(object->GetWidth()) + (object->GetPrevious() ? " cont" : " new") + colour;
        }
        if (client != nullptr && client->IsFileMode())
            entry += " (file)";
        m_log.Add(entry);
        delete object;
    }
    void DrawingOffered() override { m_log.Add("DrawingOffered"); }
    void ScreenImage(uint16_t length, const uint8_t*) override { m_log.Add("ScreenImage " + std::to_string(length)); }
    void TraceEnded() override
    {
        onTraceEnded();
        m_log.Add("TraceEnded");
    }
    void SendingEnded() override
    {
        onSendingEnded();
        m_log.Add("SendingEnded");
    }
    void DrawingRequested() override { m_log.Add("DrawingRequested"); }
    void MoveClientWindow(int16_t dx, int16_t dy, bool pixels) override
    {
        onMove();
        m_log.Add("Move " + std::to_string(dx) + "," + std::to_string(dy) + (pixels ? " pixels" : " steps"));
    }
    void ZoomClientWindow(int16_t step, bool stepwise) override
    {
        m_log.Add("Zoom " + std::to_string(step) + (stepwise ? " stepwise" : " fixed"));
    }
    void HandheldCommand(uint8_t command) override { m_log.Add("Command " + std::to_string(command)); }
    void LayerSelected(uint8_t layerMask) override { m_log.Add("Layer " + std::to_string(layerMask)); }
    void LinkClosed() override { m_log.Add("LinkClosed"); }

private:
    FakeHotSyncLog& m_log;
};
