// CRaziriApp, the drawing library's one application object, and the library's shared services: new drawings,
// the version, the image toolkit's parent and its single processor, the DIB conversions and transparent copies,
// and the channel through which any thread asks the program's main thread to act.
//
// Thread contract:
// - GetProcessorObject / ReleaseProcessorObject may be called from any thread. A processor returned by
//   GetProcessorObject is leased to the calling thread until its ReleaseProcessorObject: other threads wait.
//   ProcessorLease does the pair for a scope.
// - SetupAppMessaging is called on the main thread with an object living there; SendMessageToApp may be called
//   from any thread and posts an AppMessageEvent to that object, which Qt's event loops (modal ones included)
//   deliver in posting order.
// - ReportToUser may be called from any thread; the handler the program set runs on the main thread.
// - The other entry points run on the caller's thread.
#pragma once

#include "raziri/dib.h"
#include "raziri/export.h"

#include <QEvent>
#include <QObject>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

class LayeredImage;
class QImage;
class QPainter;
class TImagXPr;

// The library's version: 1.12, the major version in the high byte.
inline constexpr std::uint32_t kRaziriVersion = 0x010C;

// The thread messages that SendMessageToApp posts (WM_USER + 2 to WM_USER + 16).
inline constexpr std::uint16_t kFirstAppMessage = 1026;
inline constexpr std::uint16_t kLastAppMessage = 1040;

// The library's timing: how SendMessageToApp waits for the main thread's receiver.
struct RaziriTiming {
    std::chrono::milliseconds messagingWait{250};
    int messagingWaits = 9;
    // How a wait is spent; tests put a fake clock here.
    void (*sleep)(std::chrono::milliseconds) = nullptr;
};
// The timing in force; tests change it before the calls they time.
RAZIRI_API RaziriTiming& RaziriTimings();

// A thread message as the main thread's receiver gets it: the event type is the message number.
class RAZIRI_API AppMessageEvent : public QEvent {
public:
    AppMessageEvent(std::uint16_t message, std::uint16_t wParam, std::uint32_t lParam);
    ~AppMessageEvent() override;

    std::uint16_t message() const { return static_cast<std::uint16_t>(type()); }
    std::uint32_t wParam() const { return m_wParam; }
    std::uint32_t lParam() const { return m_lParam; }

private:
    std::uint32_t m_wParam;
    std::uint32_t m_lParam;
};

class RAZIRI_API CRaziriApp {
public:
    ~CRaziriApp();
    CRaziriApp(const CRaziriApp&) = delete;
    CRaziriApp& operator=(const CRaziriApp&) = delete;

    // A new empty drawing with its two layers, allocated by the library; null when memory is short.
    static LayeredImage* GetNewImage();
    // Remembers the window the toolkit's processor belongs to (forgotten when that window is destroyed); 0.
    static std::uint32_t InitialiseRaziri(QObject* toolkitParent);
    // A packed DIB of the bitmap from the library's heap, released with FreeConvertedDIB; null on failure.
    static BITMAPINFO* ConvertBitmapToDIB(const QImage& bitmap, HPALETTE palette);
    static void FreeConvertedDIB(BITMAPINFO* dib);
    // The palette of a canonical packed DIB: 0 made, 1 not.
    static std::uint32_t GetDIBPalette(const BITMAPINFO* dib, DIBPalettePtr* palette);
    // The library's own transparent copy: 0 done, 1 failed.
    static std::uint32_t BlitTransparent(QPainter* source, QPainter* destination, std::uint16_t dx, std::uint16_t dy,
                                         std::uint16_t w, std::uint16_t h, std::uint16_t sx, std::uint16_t sy,
                                         std::uint32_t transparent);
    // The platform's transparent blit.
    static TransparentBltFunction GetTBltFunction();

    // The one application object, made when the library is loaded.
    static CRaziriApp& Instance();

private:
    CRaziriApp();
    friend TImagXPr* GetProcessorObject(QObject* parent);
    friend void ReleaseProcessorObject();

    // A watched window is being destroyed: the toolkit parent and the processor made for it go.
    void ForgetParent(QObject* parent);

    std::recursive_mutex m_processorLock;  // held by the thread that leases the processor
    std::unique_ptr<TImagXPr> m_processor;
    int m_processorUses = 0;           // live leases
    bool m_processorOrphaned = false;  // its window went while leased: dropped at the last release
    QObject* m_toolkitParent = nullptr;
    QMetaObject::Connection m_toolkitParentWatch;
    QMetaObject::Connection m_processorParentWatch;
};

RAZIRI_API std::uint32_t RaziriGetVersion();

// The single toolkit processor, made on first use for the parent given (or the toolkit parent) and reset; null
// without a parent. A non-null result is leased to this thread until ReleaseProcessorObject.
RAZIRI_API TImagXPr* GetProcessorObject(QObject* parent);
// Resets the leased processor and ends the lease; without a lease on this thread it does nothing.
RAZIRI_API void ReleaseProcessorObject();

// A lease of the processor for one scope.
class ProcessorLease {
public:
    explicit ProcessorLease(QObject* parent = nullptr) : m_processor(GetProcessorObject(parent)) {}
    ~ProcessorLease() { ReleaseProcessorObject(); }
    ProcessorLease(const ProcessorLease&) = delete;
    ProcessorLease& operator=(const ProcessorLease&) = delete;

    TImagXPr* get() const { return m_processor; }
    TImagXPr* operator->() const { return m_processor; }
    explicit operator bool() const { return m_processor != nullptr; }

private:
    TImagXPr* m_processor;
};

// Sets the object on the main thread that receives the thread messages (null: none); it is forgotten when it
// is destroyed.
RAZIRI_API void SetupAppMessaging(QObject* receiver);
// Posts the message to the receiver: true when posted. Numbers outside 1026 to 1040 are refused at once;
// without a receiver it waits up to RaziriTimings().messagingWaits times messagingWait for one.
RAZIRI_API bool SendMessageToApp(std::uint16_t message, std::uint16_t wParam, std::uint32_t lParam);

// How the program shows a message box of the library (text, caption).
using UserReportHandler = std::function<void(const std::string& text, const std::string& caption)>;
RAZIRI_API void SetUserReportHandler(UserReportHandler handler);
// Shows a message of the library to the user through the program's handler, on the main thread: at once when
// called there, otherwise as a posted call that no modal loop loses. Without a handler it is dropped.
RAZIRI_API void ReportToUser(const std::string& text, const std::string& caption);
