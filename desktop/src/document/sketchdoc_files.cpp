// The document's files: opening a drawing file (replayed through the link) or a picture
// (imported as one object); saving as a drawing file or exporting as a picture, with the
// Save As dialog; and the drawing as the bytes of a drawing file for an embedding's storage.
//
// Nothing here changes the document or an existing file until the new content is complete: an
// open that fails leaves the drawing, its path and its modified flag as they were, and a save
// that fails leaves the old file as it was and the document modified.
#include "document/sketchdoc.h"

#include "app/prompt.h"
#include "app/sketchapp.h"
#include "app/waitcursor.h"
#include "document/picture_export.h"
#include "document/safefile.h"
#include "frames/mainframe.h"
#include "view/sketchview.h"

#include <raziri/dib.h>
#include <raziri/image_toolkit.h>
#include <raziri/layered_image.h>
#include <raziri/raziri_app.h>
#include <raziri/sketch_dib.h>

#include <zov.h>

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <exception>
#include <memory>
#include <vector>

#include <sys/stat.h>

namespace {

// The filters of the six document templates, as the save dialog offers them.
const QStringList kSaveFilters = {
    QStringLiteral("lumivar Files (*.ldf)"),    QStringLiteral("JPEG Files(*.jpg)"),
    QStringLiteral("Windows DIB Files(*.dib)"), QStringLiteral("Windows BMP Files(*.bmp)"),
    QStringLiteral("TIFF Files(*.tif)"),        QStringLiteral("PCX Files(*.pcx)"),
};

// The extensions a drawing may be saved with.
constexpr std::array kSaveExtensions = {".LDF", ".BMP", ".JPG", ".PCX", ".TIF", ".DIB"};

// Margin in drawing units between an imported picture and the edge of the view.
constexpr int kImportMargin = 200;

// A picture file larger than the largest picture the toolkit takes is no picture.
constexpr std::size_t kMaxPictureFileBytes = kMaxDIBBytes;

// The file's own name: dots in the folders say nothing about the file.
QString FileName(const QString& path)
{
    return QFileInfo(path).fileName();
}

// The extension of the file's name from its last '.', with the dot; empty when it has none.
QString FileExtension(const QString& path)
{
    const QString name = FileName(path);
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot < 0 ? QString() : name.mid(dot);
}

bool IsDrawingExtension(const QString& extension)
{
    return extension.isEmpty() || extension.compare(QLatin1String(".ldf"), Qt::CaseInsensitive) == 0;
}

ImageFileType ToolkitFileType(const QString& extension)
{
    const QString upper = extension.toUpper();
    if (upper == u".JPG" || upper == u".JPEG")
        return ImageFileType::JPEG;
    if (upper == u".TIF")
        return ImageFileType::TIFF;
    if (upper == u".PCX")
        return ImageFileType::PCX;
    if (upper == u".BMP" || upper == u".DIB")
        return ImageFileType::BMP;
    return ImageFileType::None;
}

void ReportUnrecognisedExtension(const QString& extension, const QString& caption)
{
    ShowPrompt(QApplication::focusWidget(),
               QStringLiteral("Extension \"%1\" is an unrecognised file extension.").arg(extension), caption,
               PromptButtons::Ok, PromptIcon::Warning);
}

// Only a regular file holds a drawing or a picture: a device, a pipe or a folder may block the
// open or feed it without end.
bool IsRegularFile(const QString& path)
{
    struct stat status {};
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 && S_ISREG(status.st_mode);
}

void ReportOpenFailure()
{
    ShowPrompt(QApplication::focusWidget(), QStringLiteral("Couldn't open the document !"),
               QStringLiteral("Open Error"), PromptButtons::Ok);
}

void ReportSaveFailure(const QString& path, const QString& reason)
{
    ShowPrompt(QApplication::focusWidget(),
               QStringLiteral("Couldn't save the document as \"%1\" !\n%2").arg(path, reason), QStringLiteral("Error"),
               PromptButtons::Ok, PromptIcon::Error);
}

// The whole file, read from its position; empty when it is larger than any picture may be.
std::vector<uint8_t> ReadWholeFile(CFile& file)
{
    std::vector<uint8_t> bytes;
    std::array<uint8_t, 64 * 1024> chunk;
    for (;;) {
        const std::size_t got = file.Read(chunk.data(), chunk.size());
        if (got == 0)
            return bytes;
        if (bytes.size() + got > kMaxPictureFileBytes)
            return {};
        bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(got));
    }
}

// Installs a fresh drawing in the document for the scope; the previous drawing and current layer
// come back unless the fresh drawing is kept, and the drawing that is not kept goes.
class DrawingSwap {
public:
    DrawingSwap(CSketchDoc& doc, std::unique_ptr<LayeredImage> fresh)
        : m_doc(doc), m_previousLayer(doc.GetCurrentLayer()), m_previous(doc.SwapImage(fresh.release()))
    {
    }
    ~DrawingSwap()
    {
        if (m_kept)
            return;
        const std::unique_ptr<LayeredImage> fresh(m_doc.SwapImage(m_previous.release()));
        m_doc.SetCurrentLayer(m_previousLayer);
    }
    DrawingSwap(const DrawingSwap&) = delete;
    DrawingSwap& operator=(const DrawingSwap&) = delete;

    void Keep() { m_kept = true; }

private:
    CSketchDoc& m_doc;
    uint8_t m_previousLayer;
    std::unique_ptr<LayeredImage> m_previous;
    bool m_kept = false;
};

// The low byte of a result word is its error; 0 is success.
constexpr uint32_t kLowByte = 0xFF;

// Replays the drawing file into a fresh drawing, which becomes the document's only when the file
// is a drawing (it has the header); the old drawing goes then, and the current layer starts from
// all layers as the replay finds it. loaded is the replay's LDFLOAD_* word.
bool OpenDrawingFile(CSketchDoc& doc, CFile& file, uint32_t& loaded)
{
    std::unique_ptr<LayeredImage> fresh(CRaziriApp::GetNewImage());
    if (!fresh)
        return false;
    DrawingSwap swap(doc, std::move(fresh));
    doc.SetCurrentLayer(LAYER_ALL);
    loaded = doc.LoadDrawing(&file);
    if ((loaded & kLowByte) == (LDFLOAD_NO_HEADER & kLowByte))
        return false;
    swap.Keep();
    // The handheld's layer follows the document's, which the open reset.
    ClipSetLayer(LAYER_ALL);
    return true;
}

// The warning a drawing file's load result calls for, if any.
void ReportLoadResult(uint32_t loaded)
{
    const char* text = nullptr;
    switch (loaded & kLowByte) {
    case LDFLOAD_NO_HEADER& kLowByte:
        text = "This document was not created with lumivar, and may be not be drawn correctly.";
        break;
    case LDFLOAD_WRONG_VERSION& kLowByte:
        text = "This document was created with a different version of lumivar, and may be not be drawn correctly.";
        break;
    case LDFLOAD_ERRORS& kLowByte:
        text = "This document contains errors and may be corrupted.";
        break;
    default:
        return;
    }
    ShowPrompt(QApplication::focusWidget(), QString::fromLatin1(text), QStringLiteral("Warning"), PromptButtons::Ok);
}

// Where an imported picture of p (drawing units) goes: 200 units in from the top left of the
// drawing, or centred in the view's client area shrunk by 200 units when it fits there.
Point_t ImportPosition(const Rect_t& p, Rect_t client)
{
    client.DeflateRect(kImportMargin, kImportMargin);
    Point_t at(kImportMargin, kImportMargin);
    if (p.Width() < client.Width() && p.Height() < client.Height()) {
        at.x += (client.Width() >> 1) - (p.Width() >> 1);
        at.y += (client.Height() >> 1) - (p.Height() >> 1);
    }
    return at;
}

}  // namespace

bool CSketchDoc::OnOpenDocument(const QString& path)
{
    if (path.isEmpty())
        return false;
    Scrivane_Server& link = *m_app.GetLinkClient();
    if (!link.IsLinkUp())
        return false;
    CFile file;
    if (!IsRegularFile(path) || !file.Open(QFile::encodeName(path).constData(), CFile::modeRead)) {
        ReportOpenFailure();
        return false;
    }
    const QString extension = FileExtension(path);
    uint32_t loaded = LDFLOAD_OK;
    bool opened = false;
    try {
        opened =
            IsDrawingExtension(extension) ? OpenDrawingFile(*this, file, loaded) : ImportPicture(file, path, extension);
    } catch (const std::exception&) {
        // The file could be opened but not read.
        ReportOpenFailure();
        return false;
    }
    // A warning's loop lets the handheld draw: it shows once the document holds the drawing it
    // keeps, so nothing drawn meanwhile goes into a drawing that is thrown away or goes unsaved.
    if (!opened) {
        ReportLoadResult(loaded);
        return false;
    }
    m_app.SetConnectionShown();
    m_pathName = path;
    m_modified = false;
    UpdateViews(false, true, false);
    if (link.IsScreenKnown())
        SendToHandheld(LAYER_ALL);
    ReportLoadResult(loaded);
    return true;
}

bool CSketchDoc::ImportPicture(CFile& file, const QString& /*path*/, const QString& extension)
{
    const ImageFileType type = ToolkitFileType(extension);
    if (type == ImageFileType::None) {
        ReportUnrecognisedExtension(extension, QStringLiteral("Open As"));
        return false;
    }
    const std::vector<uint8_t> bytes = ReadWholeFile(file);
    DIBPtr dib;
    {
        const ProcessorLease processor;
        if (!processor)
            return false;
        processor->SetFileType(type);
        if (!bytes.empty() && processor->LoadFileImage(bytes.data(), bytes.size()))
            dib = processor->GetDIB();
    }
    std::unique_ptr<CSketchDIB> picture(dib ? CreateSketchDIB(dib.get(), nullptr, false) : nullptr);
    if (!picture || !picture->IsValid()) {
        // A file that holds no picture opens nothing: the document keeps its drawing and its path.
        ReportOpenFailure();
        return false;
    }

    // The picture keeps its pixel size at the view's scale; without a view, at the view's usual scale.
    const BITMAPINFOHEADER header = ReadDIBHeader(dib.get());
    Rect_t p(0, 0, static_cast<uint16_t>(header.biWidth), static_cast<uint16_t>(header.biHeight));
    Rect_t client;
    CSketchView* view = m_views.empty() ? nullptr : m_views.front();
    if (view != nullptr) {
        client = view->GetClientRect();
        view->TransformRect(p, VIEWMAP_SCREEN_TO_DRAWING);
        view->TransformRect(client, VIEWMAP_SCREEN_TO_DRAWING);
    } else {
        const MapperBase screen(CConverterApp::kExportScale);
        screen.TransformRect(p, MapperBase::TRANSFORM_TO_DRAWING);
    }
    picture->SetSize(static_cast<unsigned short>(p.Width()), static_cast<unsigned short>(p.Height()));
    picture->SetPosition(ImportPosition(p, client));
    picture->SetGroup(OBJGROUP_BITMAP);

    ClearLayers(false);
    CSketchObject* added = m_pImage->AddAtTail(picture.release());
    ObjectAdded(added, view);
    return true;
}

QString CSketchDoc::GetTitle() const
{
    return m_pathName.isEmpty() ? QStringLiteral("Untitled") : FileName(m_pathName);
}

bool CSketchDoc::DoSave(const QString& path, bool replace)
{
    QString name = path;
    if (name.isEmpty()) {
        name = m_pathName;
        // A document without a file proposes its title.
        if (replace && name.isEmpty())
            name = QStringLiteral("Untitled");
        // The proposed name carries no extension.
        const QString extension = FileExtension(name);
        if (!extension.isEmpty() && extension != FileName(name))
            name.chop(extension.size());

        const QString title = replace ? QStringLiteral("Save As") : QStringLiteral("Save Copy As");
        for (;;) {
            QFileDialog dialog(QApplication::activeWindow(), title);
            dialog.setOption(QFileDialog::DontUseNativeDialog);
            // The dialog would ask before the chosen type's extension is added: asked below.
            dialog.setOption(QFileDialog::DontConfirmOverwrite);
            dialog.setAcceptMode(QFileDialog::AcceptSave);
            dialog.setFileMode(QFileDialog::AnyFile);
            dialog.setNameFilters(kSaveFilters);
            if (!name.isEmpty())
                dialog.selectFile(name);
            if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
                return false;
            name = dialog.selectedFiles().front();
            // A name typed without an extension takes the chosen file type's.
            if (!FileName(name).contains(u'.')) {
                static const QRegularExpression kFilterExtension(QStringLiteral("\\*(\\.\\w+)"));
                const QRegularExpressionMatch match = kFilterExtension.match(dialog.selectedNameFilter());
                if (match.hasMatch())
                    name += match.captured(1);
            }
            const QString extension = FileExtension(name).toUpper();
            if (std::find(kSaveExtensions.begin(), kSaveExtensions.end(), extension) == kSaveExtensions.end()) {
                ReportUnrecognisedExtension(extension.isEmpty() ? FileName(name) : extension,
                                            QStringLiteral("Save As"));
                continue;
            }
            if (FileName(name).count(u'.') > 1 &&
                ShowPrompt(QApplication::focusWidget(),
                           QStringLiteral("File will be saved as \"%1\", is this ok?").arg(name),
                           QStringLiteral("Save As"), PromptButtons::OkCancel, PromptIcon::Information) != PROMPT_OK)
                continue;
            if (QFileInfo::exists(name) &&
                ShowPrompt(QApplication::focusWidget(),
                           QStringLiteral("%1 already exists. Do you want to replace it?").arg(FileName(name)), title,
                           PromptButtons::YesNo, PromptIcon::Warning) != PROMPT_YES)
                continue;
            break;
        }
    }

    bool saved = false;
    {
        const CWaitCursor wait;
        saved = OnSaveDocument(name);
    }
    if (!saved)
        return false;
    if (replace) {
        m_pathName = name;
        if (CMainFrame* frame = m_app.GetMainFrame())
            frame->SetDocumentTitle(FileName(name));
    }
    return true;
}

bool CSketchDoc::OnSaveDocument(const QString& path)
{
    if (path.isEmpty())
        return false;
    QString reason;
    if (WriteDocument(path, &reason))
        return true;
    ReportSaveFailure(path, reason);
    return false;
}

bool CSketchDoc::WriteDocument(const QString& path, QString* reason)
{
    // A picture export leaves the document modified: the picture is not the drawing.
    if (!IsDrawingExtension(FileExtension(path)))
        return CConverterApp::ExportImageAs(path, m_pImage.get(), reason);

    CSafeFile file;
    QString thrown;
    bool saved = file.Open(path);
    if (saved) {
        try {
            CZovApp::ZovSaveToFile(file, &CSketchDoc::RecordDocument);
            saved = file.Commit();
        } catch (const std::exception& failure) {
            // The old content is back before the failure is told (or the file says where it is).
            file.Discard();
            thrown = QString::fromLocal8Bit(failure.what());
            saved = false;
        }
    }
    if (!saved) {
        *reason = file.ErrorString().isEmpty() ? thrown : file.ErrorString();
        return false;
    }
    m_modified = false;
    return true;
}

void CSketchDoc::Serialize(CFile& file, bool storing)
{
    if (storing) {
        CZovApp::ZovSaveToFile(file, &CSketchDoc::RecordDocument);
        return;
    }
    ClearLayers(false);
    LoadDrawing(&file);
}
