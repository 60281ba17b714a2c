// A small annotation plugin for the plugin tests. It accepts every reference but "refuse", hands
// out a sink that counts the sessions it is told about, and records every call so the tests can
// read them back through each Test* function. Built once complete and once without
// AnnotateGetReplyBase (TEST_PLUGIN_WITHOUT_REPLY_BASE), to stand for a plugin missing an entry point.
#include "document/annotate_reply.h"
#include "platform/plugins.h"

#include <atomic>
#include <cstring>
#include <string>

#define PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))

struct AppHook {
    std::string reference;
};

namespace {

class CountingSink final : public AnnotateReplyBase {
public:
    void SessionStarted(const char*) override { ++sessions; }
    std::atomic<int> sessions{0};
};

// What the plugin was asked.
struct PluginState {
    int getAppHookCalls = 0;
    std::string lastReference;
    Scrivane_Server* server = nullptr;
    int setPrefsCalls = 0;
    uint32_t prefs = 0;
    CountingSink sink;
    AppHook hook;
};

PluginState g_state;

}  // namespace

PLUGIN_EXPORT int TestAnnotateGetAppHookCalls()
{
    return g_state.getAppHookCalls;
}
PLUGIN_EXPORT const char* TestAnnotateLastReference()
{
    return g_state.lastReference.c_str();
}
PLUGIN_EXPORT void* TestAnnotateServer()
{
    return g_state.server;
}
PLUGIN_EXPORT int TestAnnotateSetPrefsCalls()
{
    return g_state.setPrefsCalls;
}
PLUGIN_EXPORT uint32_t TestAnnotatePrefs()
{
    return g_state.prefs;
}
PLUGIN_EXPORT void* TestAnnotateSink()
{
    return static_cast<AnnotateReplyBase*>(&g_state.sink);
}
PLUGIN_EXPORT int TestAnnotateSessions()
{
    return g_state.sink.sessions;
}

PLUGIN_EXPORT AppHook* AnnotateGetAppHook(const char* reference)
{
    ++g_state.getAppHookCalls;
    g_state.lastReference = reference;
    if (std::strcmp(reference, "refuse") == 0)
        return nullptr;
    g_state.hook.reference = reference;
    return &g_state.hook;
}

#ifndef TEST_PLUGIN_WITHOUT_REPLY_BASE
PLUGIN_EXPORT AnnotateReplyBase* AnnotateGetReplyBase(AppHook*)
{
    return &g_state.sink;
}
#endif

PLUGIN_EXPORT void AnnotateSetServer(AppHook*, Scrivane_Server* server)
{
    g_state.server = server;
}

PLUGIN_EXPORT void AnnotateSetPrefs(AppHook*, uint32_t binaryPrefs)
{
    ++g_state.setPrefsCalls;
    g_state.prefs = binaryPrefs;
}
