// The view's clipboard commands: copy, cut and paste, and the placing of a pasted floating
// selection where the user dropped it.
//
// Copy renders the bitmap from the drawing itself, never from the screen, so the handheld's red
// frame cannot get into it and need not be taken off the screen first.
#include "view/sketchview.h"

#include "app/sketchapp.h"
#include "clipboard/clipboarddata.h"
#include "clipboard/clipboardedits.h"
#include "clipboard/clipmemfile.h"
#include "document/link_client.h"
#include "document/sketchdoc.h"
#include "document/sketchreply.h"

#include <raziri/drawing_context.h>
#include <raziri/layered_image.h>
#include <raziri/raziri_app.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <cstdlib>

namespace {

constexpr uint32_t kLowByte = 0xFF;

// The document's own drawing back in place when a paste's replay is over, however it ends.
class ImageSwap {
public:
    ImageSwap(CSketchDoc& doc, LayeredImage* pasted) : m_doc(doc), m_own(doc.SwapImage(pasted)) {}
    ~ImageSwap() { m_doc.SwapImage(m_own); }
    ImageSwap(const ImageSwap&) = delete;
    ImageSwap& operator=(const ImageSwap&) = delete;

private:
    CSketchDoc& m_doc;
    LayeredImage* m_own;
};

// Replays a recording through the link client into the program's sink, which places every object
// at its recorded position plus offset (cut to 16 bits); the link client's load result.
uint32_t ReplayRecording(CFile& file, Point_t offset)
{
    CSketchApp* app = AfxGetApp();
    if (app == nullptr)
        return LDFLOAD_NO_HEADER;
    CSketchReply& sink = CSketchReply::Instance();
    sink.SetLoadOffset(static_cast<int16_t>(offset.x), static_cast<int16_t>(offset.y));
    uint32_t result = LDFLOAD_OK;
    {
        const CSketchReply::Replay replay;
        result = app->GetLinkClient()->LoadFile(&file);
    }
    sink.ClearLoadOffset();
    return result;
}

bool Meets(const Rect_t& a, const Rect_t& b)
{
    Rect_t common;
    return common.IntersectRect(&a, &b);
}

}  // namespace

void CSketchView::BuildClipboardCommands()
{
    const auto bandActive = [this](CommandUI& ui) { ui.Enable(m_selection.IsActive()); };
    m_commands
        .On(
            ID_EDIT_CUT, [this] { OnEditCut(); }, bandActive)
        .On(
            ID_EDIT_COPY, [this] { OnEditCopy(); }, bandActive)
        .On(
            ID_EDIT_PASTE, [this] { OnEditPaste(); },
            [](CommandUI& ui) {
                const QClipboard* clipboard = QGuiApplication::clipboard();
                ui.Enable(clipboard != nullptr && ClipboardOffersPaste(clipboard->mimeData()));
            });
}

std::optional<std::vector<uint8_t>> CSketchView::RecordSelectionData(Rect_t& area)
{
    if (m_document == nullptr)
        return std::nullopt;
    CClipMemFile file(nullptr, 0);
    try {
        if ((m_document->CopySelection(file, area) & kLowByte) != 0)
            return std::nullopt;
    } catch (const CFileException&) {
        return std::nullopt;
    }
    return file.TakeWrittenBytes();
}

bool CSketchView::CopySelectionToClipboard()
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    LayeredImage* drawing = m_document ? m_document->GetImage() : nullptr;
    if (clipboard == nullptr || drawing == nullptr)
        return false;
    const Rect_t r = CopiedScreenRect(m_selection.GetTrackerRect());
    Rect_t a = r;
    TransformRect(a, VIEWMAP_SCREEN_TO_DRAWING);
    const QImage bitmap = RenderSelectionBitmap(*drawing, m_viewMapper, r, a, m_document->GetCurrentLayer());
    if (bitmap.isNull())
        return false;
    const auto recording = RecordSelectionData(a);
    if (!recording)
        return false;
    clipboard->setMimeData(MakeClipboardData(*recording, bitmap).release());
    return true;
}

bool CSketchView::CopyAndClearBand()
{
    DropFloatingSelection();
    if (!m_selection.IsActive() || !CopySelectionToClipboard())
        return false;
    // The band goes once its content is on the clipboard: its focus rectangle is repainted away.
    const QRegion old = BandRegion();
    SketchDrawingContext ctx(nullptr, &m_viewMapper);
    m_selection.Clear(ctx);
    Refresh(old);
    return true;
}

void CSketchView::OnEditCopy()
{
    CopyAndClearBand();
}

void CSketchView::OnEditCut()
{
    if (!m_selection.IsActive() || m_document == nullptr || m_document->GetImage() == nullptr)
        return;
    // The cut takes exactly what the copy put on the clipboard (the band without its border), so
    // that pasting it back gives the drawing as it was.
    Rect_t r = CopiedScreenRect(m_selection.GetTrackerRect());
    // Only what is safe on the clipboard is cut: a failed copy leaves the drawing as it was.
    if (!CopyAndClearBand())
        return;
    TransformRect(r, VIEWMAP_SCREEN_TO_DRAWING);
    const uint8_t layer = m_document->GetCurrentLayer();
    CutSelection(*m_document->GetImage(), r, layer);
    Rect_t window;
    GetClientCoords(&window);
    if (SessionActive() && Meets(r, window))
        SendToHandheld(layer);
    m_document->UpdateViews(true, true, false);
}

void CSketchView::OnEditPaste()
{
    const QClipboard* clipboard = QGuiApplication::clipboard();
    if (m_floating || clipboard == nullptr || m_document == nullptr)
        return;
    ClipboardContent content = ReadClipboardData(clipboard->mimeData());
    switch (content.kind) {
    case ClipboardContent::Nothing:
        return;
    case ClipboardContent::Invalid:
        m_document->ShowMessage(QStringLiteral("The clipboard's contents cannot be pasted: %1.").arg(content.error));
        return;
    case ClipboardContent::Drawing: {
        Rect_t floatRect;
        if (std::unique_ptr<LayeredImage> drawing = PasteDrawingData(content.recording, &floatRect))
            FloatSelection(floatRect, nullptr, std::move(drawing));
        return;
    }
    case ClipboardContent::Picture: {
        const BITMAPINFOHEADER header = ReadDIBHeader(content.picture.get());
        FloatSelection(Rect_t(0, 0, header.biWidth, std::abs(header.biHeight)), std::move(content.picture), nullptr);
        return;
    }
    }
}

std::unique_ptr<LayeredImage> CSketchView::PasteDrawingData(const QByteArray& recording, Rect_t* floatRect)
{
    std::unique_ptr<LayeredImage> pasted(CRaziriApp::GetNewImage());
    if (!pasted)
        return nullptr;
    // Nothing the replay does to the view's mappers outlives it.
    const MapperBase savedMapper(m_viewMapper);
    const VirtualDisplay savedWindow(m_clientWindow);
    const Point_t offset = m_viewMapper.GetOffset();
    uint32_t result = 0;
    {
        const ImageSwap swap(*m_document, pasted.get());
        m_floating = true;
        CClipMemFile file(recording.constData(), static_cast<uint32_t>(recording.size()));
        result = ReplayRecording(file, offset);
        m_floating = false;
    }
    m_viewMapper = savedMapper;
    m_clientWindow = savedWindow;

    // The link's parser has checked every length; a recording it cannot read is not a drawing.
    const uint32_t error = result & kLowByte;
    if (error == (LDFLOAD_NO_HEADER & kLowByte) || error == (LDFLOAD_ERRORS & kLowByte)) {
        m_document->ShowMessage(QStringLiteral("The clipboard's drawing is damaged and was not pasted."));
        return nullptr;
    }
    Rect_t bounds;
    pasted->GetBounds(&bounds);
    *floatRect = Rect_t(offset, offset + Point_t(bounds.Width(), bounds.Height()));
    TransformRect(*floatRect, VIEWMAP_DRAWING_TO_SCREEN);
    return pasted;
}

void CSketchView::PlaceFloatingSelection()
{
    LayeredImage* drawing = m_document ? m_document->GetImage() : nullptr;
    if (drawing == nullptr)
        return;
    Rect_t d = m_floatRect;
    TransformRect(d, VIEWMAP_SCREEN_TO_DRAWING);
    const uint8_t layer = m_document->GetCurrentLayer();
    if (m_pastedImage) {
        PlacePastedDrawing(*drawing, *m_pastedImage, d, m_viewMapper.GetOffset(), layer);
        m_pastedImage.reset();
    } else if (m_pastedDib) {
        PlacePastedPicture(*drawing, std::move(m_pastedDib), d);
    }
    Rect_t window;
    GetClientCoords(&window);
    if (SessionActive() && Meets(d, window))
        SendToHandheld(layer);
    m_document->UpdateViews(true, true, false);
    m_document->NotifyChanged();
}
