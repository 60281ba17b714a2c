// The program's plugins: the outside annotation library and the outside hook library, loaded on
// first use from the program's own plugin folder, and the C entry points each one exports.
//
// A plugin is looked for only in the plugin folder, by its full path: never through the loader's
// search path, the current folder or an environment variable. A plugin that is missing, cannot be
// loaded or lacks an entry point is reported (on stderr) and treated as absent.
#pragma once

#include <QString>

#include <cstdint>
#include <memory>

class AnnotateReplyBase;
class Scrivane_Server;

// What an annotation plugin hands out for a reference it accepts; opaque to the program.
struct AppHook;

// The annotation plugin (libannotate.so). Every entry point is extern "C".
extern "C" {
// The hook for a reference (the text after "annotate://"); null when the plugin refuses it.
using AnnotateGetAppHookFn = AppHook* (*)(const char* reference);
// The reply sink that receives the handheld's events; valid for the rest of the run.
using AnnotateGetReplyBaseFn = AnnotateReplyBase* (*)(AppHook* hook);
// The link client the plugin may drive.
using AnnotateSetServerFn = void (*)(AppHook* hook, Scrivane_Server* server);
// The preference bits (BinaryPrefs).
using AnnotateSetPrefsFn = void (*)(AppHook* hook, uint32_t binaryPrefs);
// The hook plugin (libhookmera.so): a notification with a code; the result is the plugin's.
using HookmeraSendNotifyMessageToQueueFn = int (*)(int code);
}

inline constexpr const char* kAnnotatePluginFile = "libannotate.so";
inline constexpr const char* kHookmeraPluginFile = "libhookmera.so";

// The entry points' exported names.
inline constexpr const char* kAnnotateGetAppHook = "AnnotateGetAppHook";
inline constexpr const char* kAnnotateGetReplyBase = "AnnotateGetReplyBase";
inline constexpr const char* kAnnotateSetServer = "AnnotateSetServer";
inline constexpr const char* kAnnotateSetPrefs = "AnnotateSetPrefs";
inline constexpr const char* kHookmeraSendNotifyMessageToQueue = "HookmeraSendNotifyMessageToQueue";

// The program's plugin folder: lib/lumivar/plugins beside the folder that holds the running
// executable (bin/lumivar -> lib/lumivar/plugins), found through /proc/self/exe.
QString DefaultPluginFolder();

// One loaded plugin (dlopen with RTLD_NOW | RTLD_LOCAL); unloaded when destroyed.
class PluginLibrary {
public:
    // Loads folder/fileName; null, with the reason on stderr, when the folder is not absolute or
    // the file is not a regular file or cannot be loaded.
    static std::unique_ptr<PluginLibrary> Load(const QString& folder, const char* fileName);

    ~PluginLibrary();
    PluginLibrary(const PluginLibrary&) = delete;
    PluginLibrary& operator=(const PluginLibrary&) = delete;

    // The entry point of that name, or null (reported on stderr).
    template <typename Fn>
    Fn EntryPoint(const char* name) const
    {
        return reinterpret_cast<Fn>(Symbol(name));
    }

    const QString& Path() const { return m_path; }

private:
    PluginLibrary(void* handle, QString path) : m_handle(handle), m_path(std::move(path)) {}
    void* Symbol(const char* name) const;

    void* m_handle;
    QString m_path;
};
