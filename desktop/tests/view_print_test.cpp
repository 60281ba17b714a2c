// The view's print, print preview and help commands in the running program: prints to PDF files
// through the commands, the screen's mapping untouched by a print, the drawing's lock held for the
// whole of a preview, and the help file opened as a file URL (caught here, so nothing starts).
#include "program_on_pty.h"

#include "clipboard/clipboarddata.h"
#include "view/helpfile.h"

#include <raziri/sketch_object.h>

#include <QClipboard>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QSettings>
#include <QTemporaryDir>
#include <QUrl>

#include <atomic>
#include <thread>

namespace {

// Collects the URLs that QDesktopServices would otherwise hand to the desktop. The handler is
// registered by slot name, so the class needs Q_OBJECT, and the .moc include at the end of the
// file supplies its meta-object.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    std::vector<QUrl> opened;
public slots:
    void Open(const QUrl& url) { opened.push_back(url); }
};

// Each test starts with one blue stroke of two points in the drawing and with the program's own
// printer redirected to print.pdf in a fresh temporary directory, so a PDF found there was printed
// by the test that is running.
class ViewPrint : public ProgramOnPty {
protected:
    void SetUp() override
    {
        ProgramOnPty::SetUp();
        ASSERT_TRUE(out.isValid());
        CSketchObject* prev = nullptr;
        for (const Point_t p : {Point_t(1000, 1000), Point_t(1400, 1300)}) {
            // Each point is created with its predecessor, which chains the two into one stroke;
            // CloseLastObject after the loop ends that stroke.
            CLinkedPoint* point = CreateSketchPoint(8, prev);
            point->SetPosition(p);
            point->SetGroup(OBJGROUP_POINT);
            point->SetColor(RGB(0, 0, 255));
            doc->GetImage()->AddAtTail(point);
            prev = point;
        }
        doc->GetImage()->CloseLastObject();
        printer = app->GetPrinter();
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(out.filePath(QStringLiteral("print.pdf")));
    }

    bool Run(int id) { return app->GetMainFrame()->Router().Execute(id); }

    bool PrintedFileIsThere() const
    {
        const QFileInfo pdf(out.filePath(QStringLiteral("print.pdf")));
        return pdf.isFile() && pdf.size() > 0;
    }

    // The primitives of the drawing (a stroke counts its points).
    size_t Objects() const
    {
        size_t n = 0;
        for (TellgardImage* layer : {doc->GetImage()->GetBackground(), doc->GetImage()->GetForeground()})
            n += static_cast<size_t>(std::distance(layer->GetFirstObject(), layer->GetObjectsEnd()));
        return n;
    }

    // Removes its directory when the fixture is destroyed, so no PDF survives to satisfy
    // PrintedFileIsThere in a later test.
    QTemporaryDir out;
    QPrinter* printer = nullptr;
};

TEST_F(ViewPrint, PrintingLeavesTheScreenShowingWhatItShowedBefore)
{
    view->ScrollTo(400, 800, true);
    view->InvalidateView();
    Settle();
    // A deep copy, because the view goes on painting into its back buffer.
    const QImage before = view->BackBuffer().copy();
    // At 4 drawing units a pixel and offset (400, 800), screen (150, 50) is drawing (400 + 600,
    // 800 + 200) = (1000, 1000), the stroke's first point.
    ASSERT_EQ(before.pixel(150, 50) & 0xFFFFFF, 0x0000FFu) << "the stroke shows where the scroll put it";
    EXPECT_TRUE(Run(ID_FILE_PRINT_DIRECT));
    EXPECT_TRUE(PrintedFileIsThere());
    EXPECT_EQ(view->m_viewMapper.GetScale(), 4.0f);
    EXPECT_EQ(view->m_viewMapper.GetOffset(), Point_t(400, 800));
    view->InvalidateView();
    Settle();
    const QImage after = view->BackBuffer();
    // The sizes must match before the loop, which reads both images at the same coordinates.
    ASSERT_EQ(after.size(), before.size());
    int differing = 0;
    for (int y = 0; y < after.height(); ++y)
        for (int x = 0; x < after.width(); ++x)
            differing += after.pixel(x, y) != before.pixel(x, y);
    EXPECT_EQ(differing, 0);
}

// The PDF's document information names the title as PDF writes a text string: UTF-16, high byte
// first, after a byte order mark.
QByteArray PdfTitle(const QString& title)
{
    QByteArray text("/Title (\xFE\xFF");
    // 'U' (0x0055) becomes the bytes 00 55. Parentheses and backslashes are not escaped, so a
    // title passed in must contain none.
    for (const QChar unit : title)
        text.append(static_cast<char>(unit.unicode() >> 8)).append(static_cast<char>(unit.unicode() & 0xFF));
    return text.append(')');
}

TEST_F(ViewPrint, ThePrintedFileIsTitledWithTheDrawingsName)
{
    // Reads the file afresh on each call, since both prints go to the same name. A file that can't
    // be opened gives an empty array, which fails the contains check.
    const auto printed = [&] {
        QFile pdf(out.filePath(QStringLiteral("print.pdf")));
        return pdf.open(QIODevice::ReadOnly) ? pdf.readAll() : QByteArray();
    };
    EXPECT_TRUE(Run(ID_FILE_PRINT_DIRECT));
    EXPECT_TRUE(printed().contains(PdfTitle(QStringLiteral("Untitled"))));

    // The path is given in full, but the title expected below is the file name alone.
    doc->SetPathName(out.filePath(QStringLiteral("harbour sketch.ldf")));
    EXPECT_TRUE(Run(ID_FILE_PRINT_DIRECT));
    EXPECT_TRUE(printed().contains(PdfTitle(QStringLiteral("harbour sketch.ldf"))));
}

TEST_F(ViewPrint, APrintDuringASessionLeavesOutTheHandheldsFrame)
{
    StartSession();
    // 640 drawing units square; from (900, 900) it reaches (1540, 1540) and so surrounds the
    // stroke from (1000, 1000) to (1400, 1300).
    view->SizeClientWindow(640, 640);
    ASSERT_TRUE(view->MoveClientWindow(900, 900, true, true));  // over the stroke
    // The page at the screen's resolution, looked at through the toolkit's own preview at its
    // actual size: whatever the print drew is there in pixels.
    printer->setResolution(view->logicalDpiX());
    QPrintPreviewWidget preview(printer);
    // The preview widget emits paintRequested when it needs its pages, so the view draws straight
    // into the preview without the print command or a dialog.
    QObject::connect(&preview, &QPrintPreviewWidget::paintRequested,
                     [this](QPrinter* pages) { view->PrintDrawing(*pages); });
    preview.resize(1000, 1300);
    preview.setZoomMode(QPrintPreviewWidget::CustomZoom);
    preview.setZoomFactor(1.0);
    preview.show();
    preview.updatePreview();
    Settle();
    const QImage page = preview.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const auto count = [&page](const std::function<bool(QRgb)>& matches) {
        int n = 0;
        for (int y = 0; y < page.height(); ++y)
            for (int x = 0; x < page.width(); ++x)
                n += matches(page.pixel(x, y));
        return n;
    };
    // Thresholds instead of exact colours allow for blended edge pixels. This check also shows
    // that the page isn't blank, without which finding no red below would prove nothing.
    EXPECT_GT(count([](QRgb c) { return qBlue(c) > 150 && qRed(c) < 100 && qGreen(c) < 100; }), 50)
        << "the stroke is on the page";
    EXPECT_EQ(count([](QRgb c) { return qRed(c) > 150 && qGreen(c) < 100 && qBlue(c) < 100; }), 0);
}

TEST_F(ViewPrint, ThePrintDialogOffersNoPageRangeAndPrintsWhenAccepted)
{
    // Starts as true so that the check below fails if the script never reached the dialog.
    bool pageRangeOffered = true;
    ModalScript script;
    // The step is queued before the command runs, because the command does not return until its
    // modal dialog has closed.
    script.Then<QPrintDialog>([&](QPrintDialog& dialog) {
        pageRangeOffered = dialog.testOption(QAbstractPrintDialog::PrintPageRange);
        dialog.accept();
    });
    EXPECT_TRUE(Run(ID_FILE_PRINT));
    EXPECT_TRUE(script.Done());
    EXPECT_FALSE(pageRangeOffered);
    EXPECT_TRUE(PrintedFileIsThere());
}

TEST_F(ViewPrint, ACancelledPrintDialogPrintsNothing)
{
    ModalScript script;
    script.Then<QPrintDialog>([](QPrintDialog& dialog) { dialog.reject(); });
    Run(ID_FILE_PRINT);
    EXPECT_TRUE(script.Done());
    EXPECT_FALSE(PrintedFileIsThere());
}

TEST_F(ViewPrint, ThePreviewHoldsTheDrawingUntilItCloses)
{
    LayeredImage* drawing = doc->GetImage();
    std::atomic<bool> otherThreadHasTheDrawing{false};
    // Declared outside the script step because the thread outlives the preview: it can't finish
    // until the drawing is released, so joining it inside the step would deadlock.
    std::thread other;
    bool heldWhileShown = false;
    ModalScript script;
    script.Then<QPrintPreviewDialog>([&](QPrintPreviewDialog& preview) {
        other = std::thread([&] {
            const std::lock_guard guard(*drawing);
            otherThreadHasTheDrawing = true;
        });
        // Gives the other thread time to take the lock if the preview has left it free.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        heldWhileShown = !otherThreadHasTheDrawing;
        // The main thread's own work goes on meanwhile: the view still paints.
        view->InvalidateView();
        // repaint paints within this call, so the painting happens while the preview still holds
        // the drawing.
        view->viewport()->repaint();
        preview.reject();
    });
    EXPECT_TRUE(Run(ID_FILE_PRINT_PREVIEW));
    // If the step never ran, no thread was started and join would throw.
    ASSERT_TRUE(other.joinable());
    other.join();
    EXPECT_TRUE(script.Done());
    EXPECT_TRUE(heldWhileShown);
    EXPECT_TRUE(otherThreadHasTheDrawing);
    EXPECT_EQ(view->m_viewMapper.GetScale(), 4.0f);
}

TEST_F(ViewPrint, TheHandheldsChangesWaitForThePreviewAndThenArriveInOrder)
{
    StartSession();
    const size_t before = Objects();
    using namespace handheld;
    // A stroke, a clear of the handheld's screen, then another stroke.
    const Bytes strokeA = Concat({kStartTrace, Width(1), Point(10, 10), Point(20, 20), kEndTrace});
    // Three points, against two in the first stroke, so the final count tells which stroke
    // remained.
    const Bytes strokeB = Concat({kStartTrace, Width(1), Point(30, 30), Point(40, 20), Point(50, 30), kEndTrace});
    size_t duringPreview = 0;
    Bytes acknowledged;
    ModalScript script;
    script.Then<QPrintPreviewDialog>([&](QPrintPreviewDialog& preview) {
        pty.Write(Concat({strokeA, kClear, strokeB}));
        // The link acknowledges both stroke starts meanwhile.
        acknowledged = pty.ReadExactly(2, std::chrono::seconds(5));
        // Keeps events running so that a change wrongly let through would reach the drawing before
        // it is counted.
        Spin(std::chrono::milliseconds(200));
        duringPreview = Objects();
        preview.reject();
    });
    EXPECT_TRUE(Run(ID_FILE_PRINT_PREVIEW));
    EXPECT_TRUE(script.Done());
    EXPECT_EQ(acknowledged, (Bytes{CLIP_ACK, CLIP_ACK}));
    EXPECT_EQ(duringPreview, before) << "the drawing did not change under the preview";
    // Once it has closed: the first stroke, cleared away with the rest, then the second one.
    Handheld({});
    // Only the second stroke's three points remain. Without the clear there would be 2 + 2 + 3 =
    // 7, and with the clear applied last there would be none.
    EXPECT_EQ(Objects(), 3u);
}

TEST_F(ViewPrint, ThePreviewDropsAFloatingSelection)
{
    QImage picture(10, 10, QImage::Format_RGB32);
    picture.fill(Qt::green);
    auto data = std::make_unique<QMimeData>();
    data->setData(QString::fromLatin1(kBitmapMimeType), DIBToBmpFile(ImageToPackedDIB(picture, 24).get()));
    // The clipboard takes ownership of the data, hence the release.
    QGuiApplication::clipboard()->setMimeData(data.release());
    ASSERT_TRUE(Run(ID_EDIT_PASTE));
    ModalScript script;
    script.Then<QPrintPreviewDialog>([](QPrintPreviewDialog& preview) { preview.reject(); });
    EXPECT_TRUE(Run(ID_FILE_PRINT_PREVIEW));
    EXPECT_TRUE(script.Done());
    // Measured after the preview has closed, so any difference below could come only from placing
    // a picture that was still floating.
    Rect_t before;
    doc->GetImage()->GetBounds(&before);
    view->PlaceFloatingSelection();  // nothing floats any more
    Rect_t after;
    doc->GetImage()->GetBounds(&after);
    EXPECT_TRUE(after.EqualRect(&before));
    // The clipboard is shared by the whole process and this fixture's teardown does not empty it.
    QGuiApplication::clipboard()->clear();
}

TEST_F(ViewPrint, HelpOpensTheInstalledReadmeAsAFileUrl)
{
    const QString readme = out.filePath(QStringLiteral("readme.html"));
    QFile file(readme);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<html></html>");
    file.close();
    {
        // The inner scope destroys the settings object, which writes the file to disk before the
        // help command reads it.
        QSettings install(out.filePath(QStringLiteral("install.ini")), QSettings::IniFormat);
        install.setValue(QStringLiteral("InstallDir"), out.path());
        install.setValue(QStringLiteral("Readme"), QStringLiteral("readme.html"));
    }
    // A copy of the program-wide settings, which are changed through the reference the function
    // returns and must be put back for later tests.
    const HelpEnvironment saved = ProgramHelpEnvironment();
    ProgramHelpEnvironment().installSettingsFile = out.filePath(QStringLiteral("install.ini"));
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "Open");
    EXPECT_TRUE(Run(ID_HELP_CONTENTS));
    // The handler is removed and the environment restored before the ASSERT below, which would
    // leave the function early on failure.
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    ProgramHelpEnvironment() = saved;
    ASSERT_EQ(catcher.opened.size(), 1u);
    EXPECT_EQ(catcher.opened[0], QUrl::fromLocalFile(readme));
}

}  // namespace

#include "view_print_test.moc"
