// CZovApp, client registration, link control exports and the version.
#include "link.h"

#include "tuning.h"

#include <cerrno>
#include <cstring>

// Serves the exported calls from one app object and the single Link behind it. The client's
// callback and data pointer live in two places: on the app object, where DeregisterClient looks
// for them, and in the link's live parser. RegisterZovClient fills both and then makes the
// REGISTERED call; DeregisterClient closes the link, clears the app's copy and makes the
// DEREGISTERED call last. RegisterClient sets the parser's copy alone, so DeregisterClient takes
// no notice of a callback set only that way.
struct ZovAppAccess {
    static ZovClientCallback& Callback(CZovApp& app) { return app.m_callback; }
    static void*& ClientData(CZovApp& app) { return app.m_clientData; }
};

namespace {

CZovApp& TheApp()
{
    static CZovApp app;
    return app;
}

// The record is a zeroed local with only clientData filled in, so a callback must not keep the
// pointer after it returns.
void CallWithClientData(ZovClientCallback callback, int code, void* clientData)
{
    LIPRECORD record{};
    record.clientData = clientData;
    callback(code, &record);
}

}  // namespace

CZovApp::CZovApp() = default;
CZovApp::~CZovApp() = default;

std::uint32_t CZovApp::InitialiseConnection(ConnectionConfig& config)
{
    return Link::Instance().Connect(config);
}

void CZovApp::ZovGoOffline()
{
    Link::Instance().GoOffline();
}

void CZovApp::DeregisterClient()
{
    // An app without a callback returns here, so a second call neither closes the link nor calls
    // the client again.
    ZovClientCallback callback = m_callback;
    if (!callback)
        return;
    void* clientData = m_clientData;
    ClipDisconnect();
    Link& link = Link::Instance();
    link.ForgetClient();
    link.Close();
    // Forgotten before the last call, so a client that registers again from
    // that call (or as soon as it has seen it) stays registered.
    m_callback = nullptr;
    m_clientData = nullptr;
    CallWithClientData(callback, LIPCODE_DEREGISTERED, clientData);
}

ZOV_API CZovApp* RegisterZovClient(ZovClientCallback callback, void* clientData)
{
    CZovApp& app = TheApp();
    if (!callback)
        return &app;
    ZovAppAccess::Callback(app) = callback;
    ZovAppAccess::ClientData(app) = clientData;
    // The temporary from LockReceive ends with this statement, before the client is called on the
    // next line.
    Link::Instance().LockReceive().LiveParser().SetClient(callback, clientData);
    CallWithClientData(callback, LIPCODE_REGISTERED, clientData);
    return &app;
}

ZOV_API ZovClientCallback RegisterClient(ZovClientCallback callback, void* clientData)
{
    return Link::Instance().LockReceive().LiveParser().SetClient(callback, clientData);
}

ZOV_API std::uint32_t InitialiseConnection(ConnectionConfig* config)
{
    if (!config) {
        errno = EINVAL;
        return LIPRES_OPEN_FAILED;
    }
    return TheApp().InitialiseConnection(*config);
}

ZOV_API std::string ZovPortDevice(const ConnectionConfig& config)
{
    return ResolvePortName(config.portName, sizeof config.portName).value_or(std::string());
}

ZOV_API std::uint32_t ZovGetVersion()
{
    return ZOV_VERSION;
}
ZOV_API std::uint32_t GetDLLVersion()
{
    return ZOV_VERSION;
}

ZOV_API std::int32_t DllGetClassObject(const void*, const void*, void** object)
{
    if (object)
        *object = nullptr;
    // The top bit is set, so the signed result is negative, which COM callers read as failure.
    return static_cast<std::int32_t>(0x80040111u);  // the class is not available
}
ZOV_API std::int32_t DllCanUnloadNow()
{
    return 0;
}
ZOV_API std::int32_t DllRegisterServer()
{
    return 0;
}

ZOV_API int LipxStartSending()
{
    return Link::Instance().StartSending();
}

ZOV_API bool LipxStopSending(bool send)
{
    Link::Instance().StopSending(send);
    return true;
}

ZOV_API int LipxSetRedirect(void* target, bool second)
{
    if (second)
        Link::Instance().SetSecondRedirect(target);
    else
        Link::Instance().SetRedirect(static_cast<CFile*>(target));
    return 0;
}

ZOV_API int LipxCancelRedirect(bool second)
{
    return LipxSetRedirect(nullptr, second);
}

ZOV_API std::uint32_t LipxDeregister()
{
    // The app's callback stays set, so a later DeregisterClient still runs in full.
    Link::Instance().Close();
    return LIPRES_OK;
}

ZOV_API int SlipFlushBuffers()
{
    Link::Instance().Flush();
    return 0;
}
