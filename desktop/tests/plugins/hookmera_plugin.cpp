// A small hook plugin for the plugin tests: remembers the notification codes it is sent, which the
// tests read back through TestHookmeraLastCode. Built once without its entry point
// (TEST_PLUGIN_WITHOUT_NOTIFY) to stand for a plugin missing it.
#define PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
int g_lastCode = -1;
int g_calls = 0;
}  // namespace

PLUGIN_EXPORT int TestHookmeraLastCode()
{
    return g_lastCode;
}

PLUGIN_EXPORT int TestHookmeraCalls()
{
    return g_calls;
}

#ifndef TEST_PLUGIN_WITHOUT_NOTIFY
PLUGIN_EXPORT int HookmeraSendNotifyMessageToQueue(int code)
{
    g_lastCode = code;
    ++g_calls;
    return 0;
}
#endif
