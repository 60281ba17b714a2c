// Loading the program's plugins from its own plugin folder.
#include "platform/plugins.h"

#include <QDir>
#include <QFileInfo>

#include <dlfcn.h>

#include <cstdio>

// Locates the plugin folder, loads a library from it by full path and looks up its entry points,
// writing a reason to stderr when a step of loading or lookup fails. The object that Load returns
// owns the library handle and closes it on destruction, so entry points taken from it must not be
// called after that.
QString DefaultPluginFolder()
{
    const QFileInfo executable(QStringLiteral("/proc/self/exe"));
    // Links are resolved first, so a program started through a link elsewhere still finds the
    // folder beside its real binary.
    const QString binFolder = QFileInfo(executable.canonicalFilePath()).absolutePath();
    return QDir::cleanPath(binFolder + QStringLiteral("/../lib/lumivar/plugins"));
}

std::unique_ptr<PluginLibrary> PluginLibrary::Load(const QString& folder, const char* fileName)
{
    // A relative folder would be resolved against the current folder.
    if (!QDir::isAbsolutePath(folder)) {
        std::fprintf(stderr, "lumivar: the plugin folder \"%s\" is not an absolute path\n", qPrintable(folder));
        return nullptr;
    }
    const QString path = QDir::cleanPath(folder + u'/' + QString::fromUtf8(fileName));
    const QFileInfo info(path);
    if (!info.exists()) {
        std::fprintf(stderr, "lumivar: plugin %s not found\n", qPrintable(path));
        return nullptr;
    }
    if (!info.isFile()) {
        std::fprintf(stderr, "lumivar: plugin %s is not a file\n", qPrintable(path));
        return nullptr;
    }
    // The path holds a slash, so dlopen takes it as it is and searches nowhere.
    void* handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        // Read once into a variable, because dlerror clears its message as it returns it.
        const char* reason = dlerror();
        std::fprintf(stderr, "lumivar: plugin %s cannot be loaded: %s\n", qPrintable(path), reason ? reason : "");
        return nullptr;
    }
    // The constructor is private, which rules out std::make_unique.
    return std::unique_ptr<PluginLibrary>(new PluginLibrary(handle, path));
}

PluginLibrary::~PluginLibrary()
{
    dlclose(m_handle);
}

void* PluginLibrary::Symbol(const char* name) const
{
    dlerror();
    void* symbol = dlsym(m_handle, name);
    if (symbol == nullptr)
        std::fprintf(stderr, "lumivar: plugin %s has no entry point %s\n", qPrintable(m_path), name);
    return symbol;
}
