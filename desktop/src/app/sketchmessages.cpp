// The thread messages on the main thread: the application's filter and handler of them, and the
// drawing of one newly received object.
#include "app/sketchmessages.h"

#include "app/sketchapp.h"
#include "app/threadmessages.h"
#include "document/handheldsend.h"
#include "document/sketchdoc.h"
#include "frames/splashwnd.h"
#include "view/sketchview.h"

#include <raziri/drawing_context.h>
#include <raziri/layered_image.h>
#include <raziri/raziri_app.h>
#include <raziri/sketch_object.h>
#include <raziri/thread_handoff.h>

#include <QCoreApplication>
#include <QPainter>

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

}  // namespace

bool CSketchApp::PreTranslateMessage(QEvent* event)
{
    const AppMessageEvent* message = AsThreadMessage(event);
    if (message == nullptr)
        return false;
    OnThreadMessage(*message);
    return true;
}

void CSketchApp::OnThreadMessage(const AppMessageEvent& message)
{
    CSketchDoc* doc = GetActiveDocument();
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
        OnConnected(*this, *doc);
        break;
    case WM_SKETCH_DISCONNECTED:
        for (CSketchView* view : views)
            view->OnSessionReset();
        break;
    case WM_SKETCH_NOTIFY_CHANGED:
        doc->NotifyChanged();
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
        GetLinkClient()->Deregister();
        QCoreApplication::exit(0);
        break;
    default:
        break;
    }
}

void CSketchApp::DrawNewObject(CSketchDoc* doc, CSketchObject* obj)
{
    if (doc == nullptr || obj == nullptr || doc->Views().empty())
        return;
    const Scrivane_Server* link = AfxGetApp() ? AfxGetApp()->GetLinkClient() : nullptr;
    if (link != nullptr && link->IsFileMode()) {
        DrawReplayedObjects(doc);
        return;
    }
    doc->UpdateViews(true, false, false);
    CSketchView& view = *doc->Views().front();
    view.FollowView(false);
    const QRect all(QPoint(0, 0), view.m_buffer.size());
    // When everything is stale it is rendered at the next paint anyway.
    if (CSketchView::Covers(view.m_stale, all))
        return;
    // The object goes into the back buffer, and only its rectangle is refreshed.
    QPainter painter(&view.m_buffer);
    SketchDrawingContext ctx(&painter, view.GetMapper(VIEWMAP_DRAWING_TO_SCREEN));
    CSketchDoc::ClipToClientWindows(ctx);
    obj->Draw(ctx);
    Rect_t bounds;
    obj->GetBoundingRect(&bounds);
    view.m_viewMapper.TransformRect(bounds, MapperBase::TRANSFORM_TO_DEVICE);
    const int pen = ScaledPenWidth(obj->GetWidth(), view.m_viewMapper.GetScale());
    view.Refresh(CSketchView::ToQRect(bounds).adjusted(-pen - 1, -pen - 1, pen + 1, pen + 1) & all);
}

void CSketchApp::DrawReplayedObjects(CSketchDoc* doc)
{
    if (doc == nullptr || doc->Views().empty())
        return;
    doc->UpdateViews(true, false, false);
    doc->Views().front()->InvalidateView();
}

bool CThreadMessageReceiver::event(QEvent* event)
{
    TakeOverHandOff(event);
    return m_app.PreTranslateMessage(event) || QObject::event(event);
}
