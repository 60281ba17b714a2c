// The program's reply sink: handheld events as changes of the drawing and of the handheld's window.
#include "document/sketchreply.h"

#include "app/mainthreadqueue.h"
#include "app/sketchapp.h"
#include "app/sketchmessages.h"
#include "app/threadmessages.h"
#include "document/sketchdoc.h"
#include "view/sketchview.h"
#include "view/zoomsteps.h"

#include <raziri/layered_image.h>
#include <raziri/raziri_app.h>
#include <raziri/sketch_object.h>

#include <algorithm>
#include <vector>

namespace {

void Post(uint16_t message, uint16_t wParam = 0, uint32_t lParam = 0)
{
    SendMessageToApp(message, wParam, lParam);
}

// Keeps the low 16 bits and reads them as signed: 40000 becomes -25536, while a value from -32768
// to 32767 passes unchanged.
short Cut16(int v)
{
    return static_cast<short>(static_cast<uint16_t>(v));
}

}  // namespace

// Built on the first call. C++ constructs a local static once even when several threads arrive
// together.
CSketchReply& CSketchReply::Instance()
{
    static CSketchReply instance;
    return instance;
}

CSketchDoc* CSketchReply::Document()
{
    return g_pSketchDoc;
}

// Null when there is no document or it has no view. A view returned here therefore also means
// Document() is not null, which OnMoveClientWindow relies on.
CSketchView* CSketchReply::FirstView()
{
    CSketchDoc* doc = Document();
    return doc == nullptr || doc->Views().empty() ? nullptr : doc->Views().front();
}

// ---- the operations, handed to the main thread -----------------------------------------------

void CSketchReply::SessionStarted(const char*)
{
    CMainThreadQueue::Instance().Run([] { Post(WM_SKETCH_CONNECTED); });
}

void CSketchReply::SessionReset()
{
    // The drag state is read inside the queued function, so the caller's thread does not touch it.
    // The final rectangle is discarded, so an interrupted drag does not move the window; OnRefresh
    // is what turns a drag into a move.
    CMainThreadQueue::Instance().Run([this] {
        // A drag the handheld can no longer confirm leaves no outline behind on the screen.
        if (dragPending) {
            Rect_t last;
            dragOutline.End(&last);
            dragPending = false;
        }
        Post(WM_SKETCH_DISCONNECTED);
    });
}

void CSketchReply::ScreenCleared()
{
    CMainThreadQueue::Instance().Run([this] {
        if (CSketchDoc* doc = Document())
            doc->ClearDrawing(true, true);
        // Applies the stored size again so that the windows are fitted after the clearing and
        // before the sending is asked for.
        OnScreenSize(m_screenWidth, m_screenHeight);
        Post(WM_SKETCH_SEND_DRAWING);
    });
}

void CSketchReply::ScreenSize(uint16_t width, uint16_t height)
{
    CMainThreadQueue::Instance().Run([this, width, height] { OnScreenSize(width, height); });
}

// Takes ownership of the object. On the replay thread it goes straight into the drawing and is
// drawn later, with the others, when the Replay scope ends; otherwise it is queued and drawn on
// its own.
void CSketchReply::ObjectReceived(CSketchObject* object)
{
    if (object == nullptr)
        return;
    std::unique_ptr<CSketchObject> owned(object);
    if (OnReplayThread()) {
        CSketchDoc* doc = Document();
        // The first object of a replay locks the drawing and the sink keeps that lock for the
        // objects that follow, until the Replay destructor replaces it. The owns_lock test matters
        // because locking an already owned unique_lock throws.
        if (doc != nullptr && !m_replayLock.owns_lock())
            m_replayLock = std::unique_lock<LayeredImage>(*doc->GetImage());
        // The call must stay on the left of the ||. With the flag first, short-circuiting would
        // skip AddToDrawing for each object after the first one added.
        m_replayAdded = AddToDrawing(std::move(owned), true) != nullptr || m_replayAdded;
        return;
    }
    // Whether the object comes from a replay is a matter of the thread that replays it.
    const Scrivane_Server* link = AfxGetApp() ? AfxGetApp()->GetLinkClient() : nullptr;
    // Read now and carried along, because the link may have left file mode by the time the queued
    // function runs.
    const bool replayed = link != nullptr && link->IsFileMode();
    CMainThreadQueue::Instance().Run(
        [this, owned = std::move(owned), replayed]() mutable { OnObjectReceived(std::move(owned), replayed); });
}

void CSketchReply::DrawingOffered()
{
    CMainThreadQueue::Instance().Run([] { Post(WM_SKETCH_OFFER_DRAWING); });
}

// A null pointer yields an empty copy whatever the length says. The size always fits back into 16
// bits because it came from length.
void CSketchReply::ScreenImage(uint16_t length, const uint8_t* bytes)
{
    // The bytes are the link's, valid only during this call.
    std::vector<uint8_t> copy(bytes, bytes + (bytes != nullptr ? length : 0));
    CMainThreadQueue::Instance().Run([copy = std::move(copy)] {
        if (CSketchDoc* doc = Document())
            doc->StoreScreenImage(static_cast<uint16_t>(copy.size()), copy.data());
    });
}

void CSketchReply::TraceEnded()
{
    CMainThreadQueue::Instance().Run([] {
        if (CSketchDoc* doc = Document())
            doc->CloseLastObject();
    });
}

void CSketchReply::SendingEnded()
{
    CMainThreadQueue::Instance().Run([] {
        if (CSketchDoc* doc = Document())
            doc->PostSessionEnded();
    });
}

void CSketchReply::DrawingRequested()
{
    CMainThreadQueue::Instance().Run([] { Post(WM_SKETCH_SEND_DRAWING); });
}

void CSketchReply::MoveClientWindow(int16_t dx, int16_t dy, bool pixels)
{
    CMainThreadQueue::Instance().Run([this, dx, dy, pixels] { OnMoveClientWindow(dx, dy, pixels); });
}

void CSketchReply::ZoomClientWindow(int16_t step, bool stepwise)
{
    CMainThreadQueue::Instance().Run([this, step, stepwise] { OnZoomClientWindow(step, stepwise); });
}

void CSketchReply::HandheldCommand(uint8_t command)
{
    CMainThreadQueue::Instance().Run([this, command] { OnHandheldCommand(command); });
}

void CSketchReply::LayerSelected(uint8_t layerMask)
{
    CMainThreadQueue::Instance().Run([layerMask] {
        if (CSketchDoc* doc = Document())
            doc->SetCurrentLayer(layerMask);
    });
}

// ---- on the main thread ----------------------------------------------------------------------

void CSketchReply::SetLoadOffset(int16_t x, int16_t y)
{
    // The offset is in drawing units and shifts each object added, replayed or live, until
    // ClearLoadOffset is called.
    loadOffsetX = x;
    loadOffsetY = y;
    loadOffsetSet = true;
}

void CSketchReply::ClearLoadOffset()
{
    loadOffsetX = 0;
    loadOffsetY = 0;
    loadOffsetSet = false;
}

Point_t CSketchReply::GetScreenSize() const
{
    return Point_t(m_screenWidth, m_screenHeight);
}

void CSketchReply::OnScreenSize(uint16_t width, uint16_t height)
{
    // The size is stored even without a document, since dragging uses the width as a divisor and
    // zooming builds its steps from both values.
    m_screenWidth = width;
    m_screenHeight = height;
    if (CSketchDoc* doc = Document()) {
        Rect_t screen(0, 0, width, height);
        doc->FitClientWindows(screen);
    }
}

// Saves the sink's replay state and moves its lock out, so that replays can nest: the destructor
// hands the outer replay its thread, flag and lock back. Replay objects must therefore end in the
// reverse order of their creation.
CSketchReply::Replay::Replay()
    : m_previousThread(Instance().m_replayThread.load()), m_previousAdded(Instance().m_replayAdded),
      m_previousLock(std::move(Instance().m_replayLock))
{
    CSketchReply& sink = Instance();
    // Starts at false so that the destructor draws only when this replay itself added something.
    sink.m_replayAdded = false;
    // Off the main thread a replay's objects still travel through the queue, one by one.
    sink.m_replayThread = CMainThreadQueue::OnMainThread() ? std::this_thread::get_id() : std::thread::id();
}

CSketchReply::Replay::~Replay()
{
    CSketchReply& sink = Instance();
    sink.m_replayThread = m_previousThread;
    // Move assignment first releases the lock this replay took, so the drawing below no longer
    // runs under it.
    sink.m_replayLock = std::move(m_previousLock);
    if (sink.m_replayAdded)
        CSketchApp::DrawReplayedObjects(Document());
    // The outer replay gets its own flag back, not a merged one: what the inner replay added has
    // just been drawn.
    sink.m_replayAdded = m_previousAdded;
}

void CSketchReply::OnObjectReceived(std::unique_ptr<CSketchObject> object, bool replayed)
{
    if (CSketchObject* added = AddToDrawing(std::move(object), replayed))
        CSketchApp::DrawNewObject(Document(), added);
}

// Returns the added object, which the drawing then owns, or null when there is no document or
// view; in that case the object is destroyed here.
CSketchObject* CSketchReply::AddToDrawing(std::unique_ptr<CSketchObject> object, bool replayed)
{
    CSketchDoc* doc = Document();
    CSketchView* view = FirstView();
    if (doc == nullptr || view == nullptr)
        return nullptr;
    if (object->GetGroup() == OBJGROUP_POINT && !replayed) {
        // Handheld pixels to drawing units through the handheld's window; the pen widens with
        // the window's scale, up to the widest pen a byte holds.
        Point_t at = object->GetPosition();
        view->TransformPoint(at, VIEWMAP_HANDHELD_TO_DRAWING);
        if (auto* point = dynamic_cast<CSketchPoint*>(object.get())) {
            // A replayed point skips this and keeps its stored width. For a live one, width 100 at
            // scale 4 gives 400, which is clamped to 255; a plain cast to a byte would have
            // wrapped it to 144.
            const int width = SaturatingTruncate<int>(point->GetWidth() * static_cast<double>(view->GetClientScale()));
            point->SetWidth(static_cast<unsigned char>(std::clamp(width, 0, 255)));
        }
        object->SetPosition(at);
    }
    // Added after the mapping above, because the offset must not be scaled with handheld pixels.
    if (loadOffsetSet)
        object->SetPosition(object->GetPosition() + Point_t(loadOffsetX, loadOffsetY));
    return doc->GetImage()->AddAtTail(object.release());
}

// Takes a point in global screen coordinates, the form the drag outline uses, and goes through the
// viewport to drawing units. The message words hold the low 16 bits, so -1 travels as 65535.
void CSketchReply::PostWindowMove(CSketchView& view, Point_t screen)
{
    const QPoint client = view.viewport()->mapFromGlobal(QPoint(screen.x, screen.y));
    Point_t at(client.x(), client.y());
    view.TransformPoint(at, VIEWMAP_SCREEN_TO_DRAWING);
    Post(WM_SKETCH_MOVE_CLIENT_WINDOW, static_cast<uint16_t>(at.x), static_cast<uint16_t>(at.y));
}

// Pixel steps only move the outline, and the window follows when OnRefresh ends the drag. Other
// steps count in halves of the window's size and post the move at once.
void CSketchReply::OnMoveClientWindow(int16_t dx, int16_t dy, bool pixels)
{
    CSketchView* view = FirstView();
    if (view == nullptr)
        return;
    Rect_t r;
    if (!dragPending) {
        dragOutline.Begin(view);
        Document()->GetClientWindowRect(&r);
        view->TransformRect(r, VIEWMAP_DRAWING_TO_SCREEN);
        const QPoint origin = view->viewport()->mapToGlobal(QPoint(0, 0));
        r.OffsetRect(Point_t(origin.x(), origin.y()));
    } else {
        // A later step starts from the outline's last accepted place, since the window itself has
        // not moved yet.
        r = dragRect;
    }
    Point_t n;
    if (pixels) {
        // Before the handheld has told its screen size a drag has no scale.
        if (m_screenWidth == 0 || m_screenHeight == 0)
            return;
        // Screen pixels per handheld pixel, used for both axes. A window 640 wide on screen for a
        // handheld 160 wide gives 4, so dx = 3 moves the outline by 12.
        const float f = static_cast<float>(r.Width()) / static_cast<float>(m_screenWidth);
        n = Point_t(r.left + SaturatingTruncate<int>(dx * static_cast<double>(f)),
                    r.top + SaturatingTruncate<int>(dy * static_cast<double>(f)));
    } else {
        // With a width of 300, dx = 1 moves 150 to the right. The shift rounds down, so a width of
        // 301 gives 150 one way and -151 the other.
        n = Point_t(r.left + ((dx * r.Width()) >> 1), r.top + ((dy * r.Height()) >> 1));
    }
    if (n == r.TopLeft())
        return;
    if (!pixels) {
        PostWindowMove(*view, n);
        Post(WM_SKETCH_SEND_DRAWING);
        return;
    }
    const Rect_t moved(n.x, n.y, n.x + r.Width(), n.y + r.Height());
    // A move the outline refuses leaves dragRect alone, so the next step still starts from the
    // last accepted place.
    if (dragOutline.Move(&moved)) {
        dragRect = moved;
        dragPending = true;
    }
}

void CSketchReply::OnZoomClientWindow(int16_t step, bool stepwise)
{
    CSketchView* view = FirstView();
    // Before the handheld has told its screen size there is nothing to zoom.
    if (view != nullptr && m_screenWidth != 0 && m_screenHeight != 0) {
        const CZoomSteps zoom(m_screenWidth, m_screenHeight, view);
        // Stepwise, a positive step enlarges and zero or less shrinks. Otherwise zero selects one
        // to one and any other value fits the view.
        Point_t size;
        if (stepwise)
            size = step > 0 ? zoom.StepLarger() : zoom.StepSmaller();
        else
            size = step == 0 ? zoom.OneToOne() : zoom.FitView();
        view->ZoomClientWindow(size, m_screenWidth);
        Post(WM_SKETCH_INVALIDATE);
    }
    // Posted even when nothing was zoomed, so the handheld's request still leads to a sending.
    Post(WM_SKETCH_SEND_DRAWING);
}

void CSketchReply::OnRefresh()
{
    CSketchView* view = FirstView();
    if (dragPending && view != nullptr) {
        Rect_t last;
        dragOutline.End(&last);
        if (last.left != 0 && last.right != 0) {
            dragPending = false;
            // The move is posted ahead of the sending below, which is meant to show the window at
            // its new place.
            PostWindowMove(*view, last.TopLeft());
        }
    }
    Post(WM_SKETCH_SEND_DRAWING);
}

void CSketchReply::OnHandheldCommand(uint8_t command)
{
    CSketchView* view = FirstView();
    // Without a view the sizes are 0 and PageMove returns early, so the page commands do nothing.
    const int pageWidth = view ? view->GetPageWidth() : 0;
    const int pageHeight = view ? view->GetPageHeight() : 0;
    switch (command) {
    case HHCMD_REFRESH:
        OnRefresh();
        break;
    case HHCMD_UNDO:
        Post(WM_SKETCH_UNDO);
        break;
    case HHCMD_REDO:
        Post(WM_SKETCH_REDO);
        break;
    case HHCMD_PAGE_LEFT:
        PageMove(-pageWidth, 0);
        break;
    case HHCMD_PAGE_RIGHT:
        PageMove(pageWidth, 0);
        break;
    case HHCMD_PAGE_UP:
        PageMove(0, -pageHeight);
        break;
    case HHCMD_PAGE_DOWN:
        PageMove(0, pageHeight);
        break;
    case HHCMD_SEND_MAIL:
        Post(WM_SKETCH_SEND_MAIL);
        break;
    default:
        break;
    }
}

void CSketchReply::ScrollFirstView(CSketchView& view, int dx, int dy)
{
    Point_t d(dx, dy);
    view.ScaleCoords(d, VIEWMAP_SCREEN_TO_DRAWING);
    Point_t offset;
    view.GetViewOffset(&offset);
    const Rect_t client = view.GetClientRect();
    // Lowered to the last offset that still fills the client area, then raised to 0: a client
    // wider than the drawing space stays at 0.
    const auto clamp = [](int v, int limit) { return std::max(std::min(v, limit), 0); };
    // For a client 1000 wide the limit is kDrawingWidth - 4000. The limit can be negative, which
    // std::clamp does not allow as an upper bound below 0; hence the min followed by the max.
    offset.x = clamp(offset.x + d.x, kDrawingWidth - 4 * client.Width());
    offset.y = clamp(offset.y + d.y, kDrawingHeight - 4 * client.Height());
    view.SetViewOffset(offset);
}

void CSketchReply::PageMove(int dx, int dy)
{
    CSketchView* view = FirstView();
    if (view == nullptr)
        return;
    Rect_t r;
    view->GetClientCoords(&r);
    // The window's rectangle is taken to screen coordinates before the scroll and back after it,
    // so the window keeps its place on screen while the drawing moves beneath it. With both
    // conversions on the same side of the scroll it would stay at its old place in the drawing.
    view->TransformRect(r, VIEWMAP_DRAWING_TO_SCREEN);
    ScrollFirstView(*view, dx, dy);
    view->TransformRect(r, VIEWMAP_SCREEN_TO_DRAWING);
    view->MoveClientWindow(Cut16(r.left), Cut16(r.top), true, true);
}

// Scrolls the view alone; unlike PageMove, it leaves the handheld's window where it is in the
// drawing.
void CSketchReply::PageUp()
{
    if (CSketchView* view = FirstView())
        ScrollFirstView(*view, 0, -view->GetPageHeight());
}

void CSketchReply::PageDown()
{
    if (CSketchView* view = FirstView())
        ScrollFirstView(*view, 0, view->GetPageHeight());
}
