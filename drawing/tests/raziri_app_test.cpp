// Tests of the library object's services: version, the thread messages (range, the wait for a receiver on a fake
// clock, delivery on the main thread, also inside a nested event loop), messages to the user, the processor's
// lease and parent, the DIB wrappers and the transparent blit.
#include "raziri/raziri_app.h"

#include "raziri/image_toolkit.h"
#include "raziri/layered_image.h"
#include "raziri/thread_handoff.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Records every thread message it gets, with the thread it ran on.
class Receiver : public QObject {
public:
    // Copies of the event's values, since the event itself does not outlive its delivery.
    struct Got {
        std::uint16_t message;
        std::uint32_t wParam, lParam;
        QThread* thread;
    };
    std::vector<Got> got;
    std::function<void()> onMessage;

    bool event(QEvent* e) override
    {
        // Runs for every event, before the type is looked at, so both the recorded messages and
        // the events passed on to QObject have gone through it.
        TakeOverHandOff(e);
        if (e->type() >= QEvent::Type(kFirstAppMessage) && e->type() <= QEvent::Type(kLastAppMessage)) {
            // The cast relies on the type range alone: an event of another class posted with a
            // type in this range would be misread here.
            const auto* m = static_cast<AppMessageEvent*>(e);
            got.push_back({m->message(), m->wParam(), m->lParam(), QThread::currentThread()});
            if (onMessage)
                onMessage();
            return true;
        }
        return QObject::event(e);
    }
};

// The fake clock: waits are recorded, and a hook may act at a given wait.
std::vector<std::chrono::milliseconds> g_waits;
// Gets the number of the current wait, counted from 1, because FakeSleep records the wait before
// it calls the hook.
std::function<void(int)> g_atWait;
// Returns at once, so a send that runs through all nine waits costs the test no real time.
void FakeSleep(std::chrono::milliseconds d)
{
    g_waits.push_back(d);
    if (g_atWait)
        g_atWait(static_cast<int>(g_waits.size()));
}

class RaziriAppTest : public ::testing::Test {
protected:
    // The event tests need an application object. It is made once and kept until the process ends,
    // together with argc and argv, because Qt goes on referring to them.
    static void SetUpTestSuite()
    {
        if (!QGuiApplication::instance()) {
            static int argc = 1;
            static char name[] = "raziri_app_test";
            static char* argv[] = {name, nullptr};
            static QGuiApplication app(argc, argv);
        }
    }
    void SetUp() override
    {
        g_waits.clear();
        g_atWait = nullptr;
        RaziriTimings().sleep = FakeSleep;
    }
    // The timings are process-wide. Without this reset the fake sleep would stay in place for
    // whatever runs next.
    void TearDown() override
    {
        SetupAppMessaging(nullptr);
        RaziriTimings() = RaziriTiming{};
    }
};

TEST_F(RaziriAppTest, VersionAndTimingConstants)
{
    EXPECT_EQ(RaziriGetVersion(), 268u);
    // A fresh object, since RaziriTimings() already holds the fake sleep. Nine waits of 250 ms
    // make 2.25 seconds before a send gives up.
    const RaziriTiming real;
    EXPECT_EQ(real.messagingWait, 250ms);
    EXPECT_EQ(real.messagingWaits, 9);
}

TEST_F(RaziriAppTest, NewDrawingsHaveTheirTwoLayers)
{
    // The caller owns the new drawing, hence the unique_ptr.
    const std::unique_ptr<LayeredImage> drawing(CRaziriApp::GetNewImage());
    ASSERT_NE(drawing, nullptr);
    ASSERT_NE(drawing->GetBackground(), nullptr);
    ASSERT_NE(drawing->GetForeground(), nullptr);
    EXPECT_EQ(drawing->GetBackground()->GetImageID(), LAYER_BACKGROUND);
    EXPECT_EQ(drawing->GetForeground()->GetImageID(), LAYER_FOREGROUND);
    EXPECT_EQ(drawing->CheckUndoStatus(), 1);
}

TEST_F(RaziriAppTest, MessagesOutsideTheRangeAreRefusedAtOnce)
{
    Receiver receiver;
    SetupAppMessaging(&receiver);
    // 1025 and 1041 lie just outside the accepted range of 1026 to 1040.
    EXPECT_FALSE(SendMessageToApp(1025, 0, 0));
    EXPECT_FALSE(SendMessageToApp(1041, 0, 0));
    EXPECT_FALSE(SendMessageToApp(0, 0, 0));
    SetupAppMessaging(nullptr);
    // With no receiver, a valid number would wait. That no wait is recorded shows that the range
    // is checked first.
    EXPECT_FALSE(SendMessageToApp(1025, 0, 0));
    EXPECT_TRUE(g_waits.empty());
    QCoreApplication::processEvents();
    EXPECT_TRUE(receiver.got.empty());
}

TEST_F(RaziriAppTest, MessagesInTheRangeArePostedInOrder)
{
    Receiver receiver;
    SetupAppMessaging(&receiver);
    // The value uses the top bit, so a parameter narrowed to 16 bits or sign-extended on the way
    // would show.
    EXPECT_TRUE(SendMessageToApp(1026, 7, 0xDEADBEEF));
    EXPECT_TRUE(SendMessageToApp(1040, 0xFFFF, 1));
    EXPECT_TRUE(receiver.got.empty());  // posted, not sent
    QCoreApplication::processEvents();
    ASSERT_EQ(receiver.got.size(), 2u);
    EXPECT_EQ(receiver.got[0].message, 1026);
    EXPECT_EQ(receiver.got[0].wParam, 7u);
    EXPECT_EQ(receiver.got[0].lParam, 0xDEADBEEFu);
    EXPECT_EQ(receiver.got[1].message, 1040);
    EXPECT_EQ(receiver.got[1].wParam, 0xFFFFu);
    EXPECT_TRUE(g_waits.empty());
}

TEST_F(RaziriAppTest, WithoutAReceiverItWaitsNineTimesThenFails)
{
    EXPECT_FALSE(SendMessageToApp(1030, 0, 0));
    EXPECT_EQ(g_waits, std::vector<std::chrono::milliseconds>(9, 250ms));
}

TEST_F(RaziriAppTest, AReceiverSetDuringTheWaitGetsTheMessage)
{
    Receiver receiver;
    // The receiver appears during the third wait. Exactly three recorded waits show that the send
    // looks again after each one and stops as soon as it finds it.
    g_atWait = [&](int n) {
        if (n == 3)
            SetupAppMessaging(&receiver);
    };
    EXPECT_TRUE(SendMessageToApp(1028, 0, 0));
    EXPECT_EQ(g_waits.size(), 3u);
    QCoreApplication::processEvents();
    ASSERT_EQ(receiver.got.size(), 1u);
}

TEST_F(RaziriAppTest, ADestroyedReceiverIsForgotten)
{
    auto receiver = std::make_unique<Receiver>();
    SetupAppMessaging(receiver.get());
    // The receiver is destroyed without being unregistered. The send must then behave as if none
    // had been set, with nine waits and a failure, and must not post to the dead object.
    receiver.reset();
    EXPECT_FALSE(SendMessageToApp(1027, 0, 0));
    EXPECT_EQ(g_waits.size(), 9u);
}

TEST_F(RaziriAppTest, OtherThreadsReachTheMainThreadAlsoInANestedLoop)
{
    Receiver receiver;
    SetupAppMessaging(&receiver);
    QEventLoop modal;  // stands for a dialog's own loop
    receiver.onMessage = [&] { modal.quit(); };
    std::thread poster;
    // The thread is started from inside the nested loop, so its message arrives while that loop is
    // running. Delivery quits the loop through onMessage.
    QTimer::singleShot(0, [&] { poster = std::thread([] { SendMessageToApp(1032, 0, 42); }); });
    QTimer::singleShot(10000, &modal, &QEventLoop::quit);  // guard against a hang only
    modal.exec();
    // The thread must be joined before its object goes, as destroying a joinable std::thread ends
    // the process.
    poster.join();
    ASSERT_EQ(receiver.got.size(), 1u);
    EXPECT_EQ(receiver.got[0].lParam, 42u);
    EXPECT_EQ(receiver.got[0].thread, QCoreApplication::instance()->thread());
}

TEST_F(RaziriAppTest, ReportsToTheUserRunOnTheMainThread)
{
    std::vector<std::pair<std::string, QThread*>> shown;
    SetUserReportHandler([&](const std::string& text, const std::string& caption) {
        shown.emplace_back(text + "|" + caption, QThread::currentThread());
    });
    ReportToUser("at once", "Warning");
    ASSERT_EQ(shown.size(), 1u);
    // A report from another thread is queued: after the join nothing new has been shown, and the
    // text appears once the main thread processes its events.
    std::thread([] { ReportToUser("System resources are low !", "Warning"); }).join();
    EXPECT_EQ(shown.size(), 1u);
    QCoreApplication::processEvents();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1].first, "System resources are low !|Warning");
    EXPECT_EQ(shown[1].second, QCoreApplication::instance()->thread());
    // The handler refers to the local vector, so it has to be removed before the test returns.
    SetUserReportHandler(nullptr);
    ReportToUser("dropped", "Warning");
}

// One test, since the processor is one object for the whole process.
TEST_F(RaziriAppTest, ProcessorLifecycle)
{
    // Without any parent there is no processor, and the release that follows changes nothing.
    EXPECT_EQ(GetProcessorObject(nullptr), nullptr);
    ReleaseProcessorObject();

    // Held by pointer so that the test can destroy the parent midway.
    auto frame = std::make_unique<QObject>();
    EXPECT_EQ(CRaziriApp::InitialiseRaziri(frame.get()), 0u);
    TImagXPr* processor = GetProcessorObject(nullptr);
    ASSERT_NE(processor, nullptr);
    EXPECT_EQ(processor->parent(), frame.get());
    QImage image(2, 2, QImage::Format_RGB32);
    image.fill(Qt::red);
    const DIBPtr dib = ImageToPackedDIB(image, 24);
    // Gives the processor a picture, so that the next lease can show that it was reset.
    ASSERT_TRUE(processor->AttachDIB(dib.get(), CanonicalDIBSize(dib.get())));
    ReleaseProcessorObject();
    ReleaseProcessorObject();  // one too many: ignored, the count stays right

    {
        const ProcessorLease lease;
        ASSERT_TRUE(lease);
        EXPECT_EQ(lease.get(), processor);  // the same processor, reset
        EXPECT_FALSE(lease->HasPicture());
    }

    // A lease is exclusive: another thread waits until it ends.
    std::atomic<bool> otherGotIt{false};
    TImagXPr* held = GetProcessorObject(nullptr);
    std::thread other([&] {
        const ProcessorLease lease;
        otherGotIt = lease.get() != nullptr;
    });
    // Gives the other thread time to reach the lease. If it is slow to start, the check below
    // still passes, so the sleep cannot cause a false failure.
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(otherGotIt);
    ReleaseProcessorObject();
    other.join();
    EXPECT_TRUE(otherGotIt);
    EXPECT_EQ(held, processor);

    // The frame going while a lease is held: the processor stays usable until the lease ends, then goes, and
    // without a parent there is none.
    {
        const ProcessorLease lease;
        ASSERT_TRUE(lease);
        // The processor is a child of the frame, and QObject deletes its children. The calls below
        // use the pointer after that, so the processor must have been kept out of this deletion.
        frame.reset();
        EXPECT_FALSE(lease->HasPicture());
        lease->SetFileType(ImageFileType::JPEG);
    }
    EXPECT_EQ(GetProcessorObject(nullptr), nullptr);
    ReleaseProcessorObject();

    // A parent passed in makes a new processor for it.
    QObject other_parent;
    {
        const ProcessorLease lease(&other_parent);
        ASSERT_TRUE(lease);
        EXPECT_EQ(lease->parent(), &other_parent);
    }
}

TEST_F(RaziriAppTest, DibWrappersAndTransparentBlit)
{
    QImage bitmap(4, 3, QImage::Format_RGB32);
    bitmap.fill(qRgb(10, 20, 30));
    BITMAPINFO* dib = CRaziriApp::ConvertBitmapToDIB(bitmap, nullptr);
    ASSERT_NE(dib, nullptr);
    EXPECT_EQ(DIBToImage(dib), bitmap);
    DIBPalettePtr palette;
    EXPECT_EQ(CRaziriApp::GetDIBPalette(dib, &palette), 0u);
    // The converted DIB is a raw pointer owned by the caller and goes back through its matching
    // release function.
    CRaziriApp::FreeConvertedDIB(dib);
    EXPECT_EQ(CRaziriApp::ConvertBitmapToDIB(QImage(), nullptr), nullptr);

    const TransparentBltFunction blt = CRaziriApp::GetTBltFunction();
    ASSERT_NE(blt, nullptr);
    EXPECT_EQ(CRaziriApp::GetTBltFunction(), blt);

    // White is the transparent colour, so of the four pixels the black one at (0, 0) alone may
    // land on the red targets.
    QImage source(2, 2, QImage::Format_RGB32);
    source.fill(qRgb(255, 255, 255));
    source.setPixel(0, 0, qRgb(0, 0, 0));
    QImage viaBlt(2, 2, QImage::Format_RGB32), viaMask(2, 2, QImage::Format_RGB32);
    viaBlt.fill(qRgb(255, 0, 0));
    viaMask.fill(qRgb(255, 0, 0));
    {
        // The painters end with this block, before the images are compared.
        QPainter from(&source), a(&viaBlt), b(&viaMask);
        // The two calls differ: blt takes the target first and returns non-zero on success, while
        // BlitTransparent takes the source first and returns 0.
        EXPECT_NE(blt(&a, 0, 0, 2, 2, &from, 0, 0, 2, 2, 0x00FFFFFF), 0);
        EXPECT_EQ(CRaziriApp::BlitTransparent(&from, &b, 0, 0, 2, 2, 0, 0, 0x00FFFFFF), 0u);
    }
    EXPECT_EQ(viaBlt, viaMask);
    EXPECT_EQ(viaBlt.pixel(0, 0), qRgb(0, 0, 0));
    EXPECT_EQ(viaBlt.pixel(1, 1), qRgb(255, 0, 0));
}

}  // namespace
