// The thread messages on the main thread.
#include "sketchmessages.h"

#include "handheldsend.h"
#include "sketchapp.h"
#include "sketchdoc.h"
#include "sketchview.h"
#include "splashwnd.h"
#include "threadmessages.h"

#include <raziri/layered_image.h>
#include <raziri/raziri_app.h>
#include <raziri/thread_handoff.h>

#include <QCoreApplication>

const AppMessageEvent* AsThreadMessage(const QEvent* event)
{
    const int type = event->type();
    if (type < kFirstAppMessage || type > kLastAppMessage)
        return nullptr;
    return dynamic_cast<const AppMessageEvent*>(event);
}

namespace {

// The connection is up: the connection details are not needed any more, now or later.
void OnConnected(CSketchApp& app, CSketchDoc& doc)
{
    if (app.IsConnectionShown())
        app.CloseConnectionDetails();
    app.SetConnectionShown();
    CSplashWnd::HideSplash();
    doc.UpdateViews(false, true, false);
}

} // namespace

void RunThreadMessage(CSketchApp& app, const AppMessageEvent& message)
{
    CSketchDoc* doc = app.GetActiveDocument();
    if (doc == nullptr)
        return;
    // A copy: a handler may add or remove views.
    const std::vector<CSketchView*> views = doc->Views();
    CSketchView* first = views.empty() ? nullptr : views.front();
    switch (message.message()) {
    case WM_SKETCH_OFFER_DRAWING:
        doc->OnDrawingOffered();
        break;
    case WM_SKETCH_SESSION_ENDED:
        doc->OnSessionEnded();
        break;
    case WM_SKETCH_SEND_DRAWING:
        SendToHandheld(*doc, LAYER_ALL);
        break;
    case WM_SKETCH_CONNECTED:
        OnConnected(app, *doc);
        break;
    case WM_SKETCH_DISCONNECTED:
        for (CSketchView* view : views)
            view->OnSessionReset();
        break;
    case WM_SKETCH_NOTIFY_CHANGED:
        // Only an embedding container would need to hear of the change, and none embeds the
        // drawing on this system.
        break;
    case WM_SKETCH_DRAW_OBJECT:
        // No object pointer is taken from a message: by now the object may be gone with a clear,
        // an undo or a new drawing. The repaint draws whatever the drawing holds.
        doc->UpdateViews(true, true, false);
        break;
    case WM_SKETCH_VIEW_NOTIFY:
        for (CSketchView* view : views)
            view->OnViewNotify(static_cast<short>(message.wParam()));
        break;
    case WM_SKETCH_MOVE_CLIENT_WINDOW:
        for (CSketchView* view : views)
            view->MoveClientWindow(static_cast<short>(message.wParam()), static_cast<short>(message.lParam() & 0xFFFF),
                                   true, true);
        break;
    case WM_SKETCH_UNDO:
        if (first != nullptr)
            first->OnEditUndo();
        break;
    case WM_SKETCH_REDO:
        if (first != nullptr)
            first->OnEditRedo();
        break;
    case WM_SKETCH_INVALIDATE:
        for (CSketchView* view : views)
            view->InvalidateView();
        break;
    case WM_SKETCH_REOPEN: {
        // A reopen is never posted again; a file gone bad leaves the document untitled.
        if (!doc->OnOpenDocument(doc->GetPathName()))
            doc->SetPathName(QString());
        break;
    }
    case WM_SKETCH_SEND_MAIL:
        doc->MailDrawing();
        break;
    case WM_SKETCH_QUIT:
        app.GetLinkClient()->Deregister();
        QCoreApplication::exit(0);
        break;
    default:
        break;
    }
}

void DrawObjectInFirstView(CSketchDoc* doc, CSketchObject* obj)
{
    if (doc == nullptr || obj == nullptr || doc->Views().empty())
        return;
    doc->Views().front()->DrawNewObject(obj);
    doc->UpdateViews(true, false, false);
}

bool CThreadMessageReceiver::event(QEvent* event)
{
    TakeOverHandOff(event);
    const AppMessageEvent* message = AsThreadMessage(event);
    if (message == nullptr)
        return QObject::event(event);
    RunThreadMessage(m_app, *message);
    return true;
}
