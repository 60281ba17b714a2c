// A test bench of the whole program on the offscreen platform: the application started with a
// settings file whose port is the slave side of a pseudo-terminal pair, its document, main window
// and view (client area 800 x 600), and the handheld played on the master side. Sends of the
// drawing to the handheld are recorded by layer mask; thread messages are run by the program's
// own handling.
#pragma once

#include "app/sketchapp.h"
#include "app/sketchmessages.h"
#include "app_fixture.h"
#include "document/handheldsend.h"
#include "document/sketchdoc.h"
#include "document/sketchreply.h"
#include "frames/mainframe.h"
#include "view/sketchview.h"
#include "widget_test_support.h"

#include <pty_pair.h>
#include <raziri/layered_image.h>
#include <raziri/raziri_app.h>

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

using Bytes = PtyPair::Bytes;

namespace handheld {

inline Bytes Word(int v)
{
    return {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
}

inline Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

const Bytes kHeader = {CLIP_HEADER, 0x01, 0x0C, 0x21};
inline Bytes ScreenSize(int w, int h)
{
    return Concat({{CLIP_SCREEN_SIZE}, Word(w), Word(h)});
}
inline Bytes Point(int x, int y)
{
    return Concat({{CLIP_COORD_POINT}, Word(x), Word(y), {0x00, 0x00, 0x00}});
}
inline Bytes Width(int w)
{
    return {CLIP_SET_LINE_WIDTH, static_cast<uint8_t>(w)};
}
const Bytes kStartTrace = {CLIP_START_FRAGMENT_TRACE};
const Bytes kEndTrace = {CLIP_END_FRAGMENT_TRACE};
const Bytes kClear = {CLIP_CLEAR_SCREEN};
inline Bytes Command(uint8_t command)
{
    return {CLIP_COMMAND, command};
}
inline Bytes WindowMessage(uint8_t kind, int a, int b)
{
    return Concat({{CLIP_CLIENT_WINDOW, kind}, Word(a), Word(b)});
}

}  // namespace handheld

class ProgramOnPty : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        // One greeting only: the handheld's side then hears nothing but what a test causes.
        ApplicationTimings().ackPeriod = std::chrono::hours(1);
        // The annotate switch without a reference: the normal mode, without a splash window.
        ASSERT_TRUE(Start({QStringLiteral("-a")}));
        forwarder = std::make_unique<CThreadMessageReceiver>(*app);
        SetupAppMessaging(forwarder.get());
        SetHandheldSender([this](CSketchDoc&, unsigned mask) { sends.push_back(mask); });
        doc = app->GetActiveDocument();
        ASSERT_NE(doc, nullptr);
        ASSERT_FALSE(doc->Views().empty());
        view = doc->Views().front();
        SetClientSize(800, 600);
        pty.ReadFor(std::chrono::milliseconds(30), std::chrono::milliseconds(20));  // the greeting
    }

    void TearDown() override
    {
        SetHandheldSender({});
        SetupAppMessaging(nullptr);
        forwarder.reset();
        AppTest::TearDown();
    }

    // Resizes the main window until the view's client area has the size given.
    void SetClientSize(int w, int h)
    {
        QWidget* window = view->window();
        window->showNormal();
        for (int i = 0; i < 4 && view->viewport()->size() != QSize(w, h); ++i) {
            window->resize(window->size() + QSize(w, h) - view->viewport()->size());
            QCoreApplication::processEvents();
        }
        ASSERT_EQ(view->viewport()->size(), QSize(w, h));
    }

    // Runs the loop a few rounds: posted events that handlers post in turn are handled too.
    static void Settle()
    {
        for (int i = 0; i < 4; ++i)
            QCoreApplication::processEvents();
    }

    // Sends bytes as the handheld and runs the loop until the program has handled all of them: a
    // selection of a layer other than the current one, which bytes do not select themselves,
    // comes last, and the document shows it; then the current layer is put back.
    void Handheld(const Bytes& bytes)
    {
        const uint8_t layer = doc->GetCurrentLayer();
        const auto selects = [&bytes](uint8_t mark) {
            const uint8_t selection[] = {CLIP_SET_LAYER, mark};
            return std::search(bytes.begin(), bytes.end(), std::begin(selection), std::end(selection)) != bytes.end();
        };
        uint8_t mark = 0;
        for (const unsigned candidate : {LAYER_FOREGROUND, LAYER_BACKGROUND, LAYER_ALL})
            if (mark == 0 && candidate != layer && !selects(static_cast<uint8_t>(candidate)))
                mark = static_cast<uint8_t>(candidate);
        ASSERT_NE(mark, 0) << "the bytes select every layer: no mark is left";
        pty.Write(handheld::Concat({bytes, {CLIP_SET_LAYER, mark}}));
        ASSERT_TRUE(SpinUntil([&] { return doc->GetCurrentLayer() == mark; }));
        doc->SetCurrentLayer(layer);
        Settle();
    }

    // A session with a handheld of that screen size.
    void StartSession(int w = 160, int h = 160)
    {
        Handheld(handheld::Concat({handheld::kHeader, handheld::ScreenSize(w, h)}));
        ASSERT_TRUE(doc->IsSessionActive());
        sends.clear();
        pty.ReadFor(std::chrono::milliseconds(30), std::chrono::milliseconds(20));
    }

    Rect_t ClientWindow() const
    {
        Rect_t r;
        view->GetClientCoords(&r);
        return r;
    }

    // The program's handling of the thread messages, in place of the application's own receiver.
    std::unique_ptr<CThreadMessageReceiver> forwarder;
    CSketchDoc* doc = nullptr;
    CSketchView* view = nullptr;
    std::vector<unsigned> sends;
};
