// CRaziriApp and the library's services: version, the toolkit processor's lease, DIB wrappers, the transparent
// blit, thread messages posted to the main thread, and messages to the user by way of the main thread.
#include "raziri/raziri_app.h"

#include "raziri/image_toolkit.h"
#include "raziri/layered_image.h"
#include "raziri/thread_handoff.h"

#include <QCoreApplication>
#include <QThread>

#include <new>
#include <thread>

namespace {

// Leases of the processor held by this thread (the processor lock is held once per lease).
thread_local int t_processorLeases = 0;

// Library-wide messaging state, one per process.
struct Messaging {
    // Guards the three members below. It is held just long enough to read or change them, or to
    // post an event, and never while sleeping or running the report handler.
    std::mutex lock;
    QObject* receiver = nullptr;
    QMetaObject::Connection receiverWatch;
    UserReportHandler reportHandler;
};

Messaging& MessagingState()
{
    static Messaging state;
    return state;
}

// The answer can be out of date as soon as the lock is released, so SendMessageToApp uses it just
// to decide whether to wait and checks the receiver again under the lock before posting.
bool HasReceiver()
{
    Messaging& state = MessagingState();
    const std::lock_guard lock(state.lock);
    return state.receiver != nullptr;
}

void Wait(const RaziriTiming& timing)
{
    if (timing.sleep)
        timing.sleep(timing.messagingWait);
    else
        std::this_thread::sleep_for(timing.messagingWait);
}

}  // namespace

// The application object exists from the library's load to its unload.
[[maybe_unused]] static CRaziriApp& g_theApp = CRaziriApp::Instance();

RaziriTiming& RaziriTimings()
{
    static RaziriTiming timing;
    return timing;
}

// The message number itself becomes the Qt event type, so a receiver tells messages apart by
// type(). SendMessageToApp keeps the number between kFirstAppMessage and kLastAppMessage.
AppMessageEvent::AppMessageEvent(std::uint16_t message, std::uint16_t wParam, std::uint32_t lParam)
    : QEvent(static_cast<QEvent::Type>(message)), m_wParam(wParam), m_lParam(lParam)
{
}

AppMessageEvent::~AppMessageEvent() = default;

// ---- The application object ---------------------------------------------------------------------------------

CRaziriApp::CRaziriApp() = default;

CRaziriApp::~CRaziriApp()
{
    // Both watches call back into Instance(), so they must not outlive this object: a parent
    // destroyed later would reach a dead one.
    QObject::disconnect(m_toolkitParentWatch);
    QObject::disconnect(m_processorParentWatch);
}

CRaziriApp& CRaziriApp::Instance()
{
    static CRaziriApp app;
    return app;
}

LayeredImage* CRaziriApp::GetNewImage()
{
    try {
        return new LayeredImage();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// Only records the default parent; the processor is made by the first GetProcessorObject that
// needs it, and one that already exists keeps its parent. Null clears the default. The call waits
// while another thread holds a lease.
std::uint32_t CRaziriApp::InitialiseRaziri(QObject* toolkitParent)
{
    CRaziriApp& app = Instance();
    const std::lock_guard lock(app.m_processorLock);
    QObject::disconnect(app.m_toolkitParentWatch);
    app.m_toolkitParent = toolkitParent;
    if (toolkitParent)
        app.m_toolkitParentWatch = QObject::connect(toolkitParent, &QObject::destroyed,
                                                    [toolkitParent] { Instance().ForgetParent(toolkitParent); });
    return 0;
}

// Runs inside the parent's destroyed signal, so the pointer serves for comparison alone. One
// object can be both default parent and processor's parent; dropping both watches here keeps the
// second from running this again.
void CRaziriApp::ForgetParent(QObject* parent)
{
    const std::lock_guard lock(m_processorLock);
    if (m_toolkitParent == parent) {
        m_toolkitParent = nullptr;
        QObject::disconnect(m_toolkitParentWatch);
    }
    if (m_processor && m_processor->parent() == parent) {
        QObject::disconnect(m_processorParentWatch);
        // Another thread's lease would have kept this call waiting at the lock, so a count above
        // zero means this very thread holds one. The processor is then marked, and the last
        // ReleaseProcessorObject deletes it.
        if (m_processorUses == 0)
            m_processor.reset();
        else
            m_processorOrphaned = true;
    }
}

BITMAPINFO* CRaziriApp::ConvertBitmapToDIB(const QImage& bitmap, HPALETTE palette)
{
    // release() hands the block to the caller, who gives it back through FreeConvertedDIB.
    return BitmapToPackedDIB(bitmap, palette).release();
}

void CRaziriApp::FreeConvertedDIB(BITMAPINFO* dib)
{
    FreeDIB(dib);
}

std::uint32_t CRaziriApp::GetDIBPalette(const BITMAPINFO* dib, DIBPalettePtr* palette)
{
    return MakeDIBPalette(dib, palette);
}

std::uint32_t CRaziriApp::BlitTransparent(QPainter* source, QPainter* destination, std::uint16_t dx, std::uint16_t dy,
                                          std::uint16_t w, std::uint16_t h, std::uint16_t sx, std::uint16_t sy,
                                          std::uint32_t transparent)
{
    return MaskedTransparentCopy(source, destination, dx, dy, w, h, sx, sy, transparent);
}

// The platform's transparent blit is the library's own, so it is always there.
TransparentBltFunction CRaziriApp::GetTBltFunction()
{
    return &TransparentBlt;
}

std::uint32_t RaziriGetVersion()
{
    return kRaziriVersion;
}

// ---- The toolkit processor ----------------------------------------------------------------------------------

TImagXPr* GetProcessorObject(QObject* parent)
{
    CRaziriApp& app = CRaziriApp::Instance();
    std::unique_lock lock(app.m_processorLock);
    if (!app.m_processor) {
        // The argument matters only when a processor has to be made; while one exists, a different
        // parent is ignored.
        QObject* owner = parent ? parent : app.m_toolkitParent;
        if (!owner)
            return nullptr;
        app.m_processor = std::make_unique<TImagXPr>(owner);
        app.m_processorOrphaned = false;
        QObject::disconnect(app.m_processorParentWatch);
        app.m_processorParentWatch =
            QObject::connect(owner, &QObject::destroyed, [owner] { CRaziriApp::Instance().ForgetParent(owner); });
    }
    // Reached by a thread asking again while it still holds a lease on an orphaned processor. Null
    // adds no lease, so it must not be matched by a ReleaseProcessorObject, which would end the
    // outer one.
    if (app.m_processorOrphaned)
        return nullptr;
    // Nested leases share one processor, so an inner lease resets what the outer one had set, here
    // and again on release.
    app.m_processor->Reset();
    ++app.m_processorUses;
    ++t_processorLeases;
    lock.release();  // the lease keeps the lock until ReleaseProcessorObject
    return app.m_processor.get();
}

void ReleaseProcessorObject()
{
    // Without a lease this thread does not own the lock, and adopting it below would unlock a
    // mutex held by another thread or by none.
    if (t_processorLeases == 0)
        return;
    CRaziriApp& app = CRaziriApp::Instance();
    // Adopts the lock that GetProcessorObject left held, so leaving this function unlocks it once.
    // After two nested leases, the first release brings both counts from 2 to 1 and the thread
    // still holds the lock.
    std::unique_lock lock(app.m_processorLock, std::adopt_lock);
    --t_processorLeases;
    --app.m_processorUses;
    if (app.m_processorUses == 0 && app.m_processorOrphaned) {
        app.m_processor.reset();
        app.m_processorOrphaned = false;
    } else if (app.m_processor) {
        app.m_processor->Reset();
    }
}

// ---- Thread messages ----------------------------------------------------------------------------------------

void SetupAppMessaging(QObject* receiver)
{
    Messaging& state = MessagingState();
    const std::lock_guard lock(state.lock);
    QObject::disconnect(state.receiverWatch);
    state.receiver = receiver;
    if (receiver)
        state.receiverWatch = QObject::connect(receiver, &QObject::destroyed, [receiver] {
            Messaging& s = MessagingState();
            const std::lock_guard guard(s.lock);
            // A new receiver may have been set while this callback waited for the lock; that one
            // must stay.
            if (s.receiver == receiver)
                s.receiver = nullptr;
        });
}

bool SendMessageToApp(std::uint16_t message, std::uint16_t wParam, std::uint32_t lParam)
{
    if (message < kFirstAppMessage || message > kLastAppMessage)
        return false;
    const RaziriTiming& timing = RaziriTimings();
    // The lock is free during each wait, so SetupAppMessaging can get in. With messagingWaits at 3
    // and no receiver, it sleeps three times, then the check below returns false.
    for (int waited = 0; waited < timing.messagingWaits && !HasReceiver(); ++waited)
        Wait(timing);
    Messaging& state = MessagingState();
    // Posting under the lock: the receiver cannot finish being destroyed meanwhile.
    const std::lock_guard lock(state.lock);
    if (!state.receiver || !QCoreApplication::instance())
        return false;
    auto event = std::make_unique<AppMessageEvent>(message, wParam, lParam);
    // Announced before posting, because the receiver's thread may handle the event before
    // postEvent returns.
    AnnounceHandOff(event.get());
    QCoreApplication::postEvent(state.receiver, event.release());
    return true;
}

void SetUserReportHandler(UserReportHandler handler)
{
    Messaging& state = MessagingState();
    const std::lock_guard lock(state.lock);
    state.reportHandler = std::move(handler);
}

void ReportToUser(const std::string& text, const std::string& caption)
{
    // The handler is copied and called outside the lock, so it may itself send messages or set
    // another handler without deadlock.
    UserReportHandler handler;
    {
        Messaging& state = MessagingState();
        const std::lock_guard lock(state.lock);
        handler = state.reportHandler;
    }
    if (!handler)
        return;
    QCoreApplication* application = QCoreApplication::instance();
    // Here the handler has finished when the call returns; from other threads the report is queued
    // and the call returns at once.
    if (!application || QThread::currentThread() == application->thread()) {
        handler(text, caption);
        return;
    }
    AnnounceHandOff(application);
    // Text and caption are captured by value, since the caller's strings may be gone when the main
    // thread gets to the call.
    QMetaObject::invokeMethod(
        application,
        [application, handler, text, caption] {
            TakeOverHandOff(application);
            handler(text, caption);
        },
        Qt::QueuedConnection);
}
