// Printing: the page-fitting arithmetic as a table, the switch of the view's mapper and its exact
// restoration, and real prints of a drawing to PDF files.
#include "view/printlayout.h"
#include "widget_test_support.h"

#include <raziri/drawing_context.h>
#include <raziri/layered_image.h>
#include <raziri/raziri_app.h>
#include <raziri/sketch_object.h>

#include <QFileInfo>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace {

// A 600-dpi letter page: 8 inches of printable width (203 mm), 11 inches of height.
constexpr PrintPage k600Dpi{4800, 6600, 203};

// Where the bounds land on the page under a mapping, in printer pixels.
Rect_t OnPage(const Rect_t& bounds, const PrintMapping& mapping)
{
    // TransformRect rewrites the rectangle it is given, so a copy is mapped and the caller's
    // bounds stay in drawing units. Each coordinate loses the offset and is then divided by the
    // scale.
    Rect_t r = bounds;
    MapperBase(mapping.offset, mapping.scale).TransformRect(r, MapperBase::TRANSFORM_TO_DEVICE);
    return r;
}

TEST(PrintMapping, FitsCentresAndTopAlignsTheDrawing)
{
    struct Case {
        const char* name;
        PrintPage page;
        Rect_t bounds;
        float scale;  // expected drawing units per printer pixel
    };
    // 4800 pixels over 203 mm is about 23.65 printer pixels per mm. 2.6667 screen pixels per mm
    // divided by that, times 4 drawing units per screen pixel, gives about 0.4511 drawing units
    // per printer pixel.
    const float fixedSize = 2.6666667f / (4800.0f / 203.0f) * 4.0f;  // 3/8 mm per screen pixel
    // The expected scale is the largest of three: the fixed size, bounds width over page width and
    // bounds height over page height. The whole space gives 12800/4800 = 2.667 against 9600/6600 =
    // 1.455, so the width decides; the tall drawing gives 100/4800 = 0.021 against 1.455, so the
    // height does. The 300-dpi page has half the pixels per mm, so its fixed scale doubles to
    // about 0.902.
    const Case cases[] = {
        {"small drawing at the fixed size", k600Dpi, Rect_t(1000, 2000, 1500, 2600), fixedSize},
        {"whole drawing space: the width's ratio wins", k600Dpi, Rect_t(0, 0, 12800, 9600), 12800.0f / 4800.0f},
        {"tall drawing: the height's ratio wins", k600Dpi, Rect_t(200, 0, 300, 9600), 9600.0f / 6600.0f},
        {"drawing away from the origin", k600Dpi, Rect_t(9000, 7000, 9400, 7100), fixedSize},
        {"a 300-dpi page", PrintPage{2400, 3300, 203}, Rect_t(0, 0, 400, 400), 2.6666667f / (2400.0f / 203.0f) * 4.0f},
    };
    for (const Case& c : cases) {
        PrintMapping mapping;
        ASSERT_TRUE(ComputePrintMapping(4.0f, c.page, c.bounds, &mapping)) << c.name;
        EXPECT_NEAR(mapping.scale, c.scale, 1e-4) << c.name;
        const Rect_t r = OnPage(c.bounds, mapping);
        // The offset is truncated to whole drawing units, which may be more than a printer pixel.
        const int slack = 1 + static_cast<int>(std::ceil(1.0f / mapping.scale));
        // At the scale 0.4511 one drawing unit covers about 2.2 printer pixels, so the slack is 1
        // + 3 = 4 pixels; at 2.667 it is 1 + 1 = 2.
        EXPECT_LE(std::abs(r.top), slack) << c.name << ": top at the top of the page";
        // Compares the left margin with the right one. An offset that is off by some pixels widens
        // one margin and narrows the other by as much, so the difference may be twice the slack.
        EXPECT_LE(std::abs(r.left - (c.page.horzRes - r.right)), 2 * slack) << c.name << ": centred across the page";
        EXPECT_LE(r.right, c.page.horzRes) << c.name;
        // The drawings limited by height fill the page exactly, 9600 / (9600/6600) = 6600 pixels,
        // so rounding may put the bottom one pixel over.
        EXPECT_LE(r.bottom, c.page.vertRes + 1) << c.name;
    }
}

TEST(PrintMapping, TheFixedSizeAtSixHundredDpiIsAboutPoint4511)
{
    PrintMapping mapping;
    ASSERT_TRUE(ComputePrintMapping(4.0f, k600Dpi, Rect_t(0, 0, 100, 100), &mapping));
    EXPECT_NEAR(mapping.scale, 0.4511f, 0.0001f);
    // A drawing that fits is never enlarged: the same scale for a still smaller one.
    PrintMapping tiny;
    ASSERT_TRUE(ComputePrintMapping(4.0f, k600Dpi, Rect_t(0, 0, 10, 10), &tiny));
    // Exact equality holds because the bounds play no part in the result: fitting 100 units needs
    // only 100/4800 = 0.021, far below the fixed scale, and 10 units need less still.
    EXPECT_EQ(tiny.scale, mapping.scale);
}

TEST(PrintMapping, APageWithoutSizeGivesNoMapping)
{
    // Each page has just one unusable measure, pixel width, pixel height or width in mm, so each
    // is shown to be refused by itself.
    for (const PrintPage page :
         {PrintPage{0, 6600, 203}, PrintPage{4800, 0, 203}, PrintPage{4800, 6600, 0}, PrintPage{-1, 6600, 203}}) {
        // The odd starting values make a write by the failing call visible: the scale must still
        // be 1.5 afterwards.
        PrintMapping mapping{1.5f, Point_t(7, 7)};
        EXPECT_FALSE(ComputePrintMapping(4.0f, page, Rect_t(0, 0, 100, 100), &mapping));
        EXPECT_EQ(mapping.scale, 1.5f);
    }
}

TEST(PrintMappingScope, PrintsTheSameWhereverTheViewWasScrolledAndRestoresTheScreenExactly)
{
    const Rect_t bounds(1000, 2000, 1500, 2600);
    PrintMapping first;
    bool haveFirst = false;
    // The same bounds are printed from three scroll positions, one of them partly negative; the
    // print mapping must depend on the page and the bounds, not on where the view stood.
    for (const Point_t scroll : {Point_t(0, 0), Point_t(3000, 2000), Point_t(-40, 9000)}) {
        MapperBase viewMapper(scroll, 4.0f);
        float savedScale = 0.0f;
        Point_t savedOffset;
        {
            // The scope puts the view's own scale and offset into the two saved variables and
            // gives the mapper the print mapping. Its destructor puts the view's values back, so
            // the checks for the screen come after the closing brace.
            const PrintMappingScope scope(viewMapper, savedScale, savedOffset, k600Dpi, bounds);
            ASSERT_TRUE(scope.IsValid());
            EXPECT_EQ(savedScale, 4.0f);
            EXPECT_EQ(savedOffset, scroll);
            const PrintMapping now{viewMapper.GetScale(), viewMapper.GetOffset()};
            // The first round has nothing to compare with. Later rounds compare exactly with the
            // round before, so all three mappings must be identical.
            if (haveFirst) {
                EXPECT_EQ(now.scale, first.scale);
                EXPECT_EQ(now.offset, first.offset);
            }
            first = now;
            haveFirst = true;
        }
        EXPECT_EQ(viewMapper.GetScale(), 4.0f);
        EXPECT_EQ(viewMapper.GetOffset(), scroll);
    }

    // No page: the mapper is not touched at all.
    MapperBase viewMapper(Point_t(8, 9), 4.0f);
    float savedScale = 0.0f;
    Point_t savedOffset;
    {
        const PrintMappingScope scope(viewMapper, savedScale, savedOffset, PrintPage{}, bounds);
        EXPECT_FALSE(scope.IsValid());
        EXPECT_EQ(viewMapper.GetOffset(), Point_t(8, 9));
    }
    // Checked again after the block because the destructor has run by now: for an invalid scope it
    // must not copy the saved variables' starting values over the offset (8, 9).
    EXPECT_EQ(viewMapper.GetOffset(), Point_t(8, 9));
}

// ---- real prints ----

class PrintToPdf : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Printers and painters need an application object, so this comes before anything else in
        // the fixture.
        TestApplication();
        ASSERT_TRUE(dir.isValid());
        drawing.reset(CRaziriApp::GetNewImage());
        // Each point is created with the one before it as its predecessor, so the two form one
        // connected stroke from (1000, 2000) to (1500, 2600).
        CSketchObject* prev = nullptr;
        for (const Point_t p : {Point_t(1000, 2000), Point_t(1500, 2600)}) {
            CLinkedPoint* point = CreateSketchPoint(8, prev);
            point->SetPosition(p);
            point->SetGroup(OBJGROUP_POINT);
            point->SetColor(RGB(255, 0, 0));
            drawing->AddAtTail(point);
            prev = point;
        }
        drawing->CloseLastObject();
    }

    std::unique_ptr<QPrinter> PdfPrinter(const QString& name)
    {
        auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(dir.filePath(name));
        return printer;
    }

    // Removed with its contents when the fixture is destroyed, so a PDF has to be examined inside
    // the test that printed it.
    QTemporaryDir dir;
    std::unique_ptr<LayeredImage> drawing;
};

TEST_F(PrintToPdf, PrintsTheDrawingOnOnePageAndRestoresTheView)
{
    auto printer = PdfPrinter(QStringLiteral("drawing.pdf"));
    // A scroll position other than zero, so that a mapper merely reset to the origin would fail
    // the last checks.
    MapperBase viewMapper(Point_t(400, 800), 4.0f);
    float savedScale = 0.0f;
    Point_t savedOffset;
    Rect_t bounds;
    drawing->GetBounds(&bounds);
    int pages = 0;
    Rect_t printedArea;
    const bool printed =
        PrintOnePage(*printer, viewMapper, savedScale, savedOffset, bounds, [&](QPainter& painter, const Rect_t& area) {
            ++pages;
            printedArea = area;
            // The context works through the same mapper that PrintOnePage has switched to the page
            // for the length of this callback; that is how the drawing's units land on printer
            // pixels.
            SketchDrawingContext ctx(&painter, &viewMapper);
            EXPECT_TRUE(ctx.IsPrinting());
            drawing->Render(ctx, area, LAYER_ALL);
        });
    ASSERT_TRUE(printed);
    EXPECT_EQ(pages, 1);
    // The page's area in drawing units holds the whole drawing.
    EXPECT_TRUE(printedArea.left <= bounds.left && bounds.right <= printedArea.right);
    EXPECT_TRUE(printedArea.top <= bounds.top && bounds.bottom <= printedArea.bottom);
    EXPECT_EQ(viewMapper.GetScale(), 4.0f);
    EXPECT_EQ(viewMapper.GetOffset(), Point_t(400, 800));

    const QFileInfo pdf(dir.filePath(QStringLiteral("drawing.pdf")));
    ASSERT_TRUE(pdf.isFile());
    EXPECT_GT(pdf.size(), 0);
}

TEST_F(PrintToPdf, APrinterThatCannotBePaintedOnPrintsNothing)
{
    // The folder does not exist, so the PDF cannot be opened for writing. PrintOnePage has to
    // return false without calling the paint callback and leave the mapper at the screen's scale.
    auto printer = PdfPrinter(QStringLiteral("missing-folder/drawing.pdf"));
    MapperBase viewMapper(4.0f);
    float savedScale = 0.0f;
    Point_t savedOffset;
    bool painted = false;
    EXPECT_FALSE(PrintOnePage(*printer, viewMapper, savedScale, savedOffset, Rect_t(0, 0, 10, 10),
                              [&](QPainter&, const Rect_t&) { painted = true; }));
    EXPECT_FALSE(painted);
    EXPECT_EQ(viewMapper.GetScale(), 4.0f);
}

TEST_F(PrintToPdf, ThePreviewHoldsTheDrawingsLockUntilItHasClosed)
{
    auto printer = PdfPrinter(QStringLiteral("preview.pdf"));
    MapperBase viewMapper(4.0f);
    float savedScale = 0.0f;
    Point_t savedOffset;
    Rect_t bounds;
    drawing->GetBounds(&bounds);

    std::atomic<bool> otherThreadHasTheDrawing{false};
    // Declared outside the script because it outlives the dialog. It can be joined only after
    // RunPrintPreview returns: a join inside the script would wait for a lock that is not released
    // until the dialog has closed, and neither would end.
    std::thread other;
    bool heldWhileShown = false;
    int pagesPainted = 0;
    ModalScript script;
    script.Then<QPrintPreviewDialog>([&](QPrintPreviewDialog& preview) {
        // A reader thread that adds an object now has to wait.
        other = std::thread([&] {
            drawing->lock();
            otherThreadHasTheDrawing = true;
            drawing->unlock();
        });
        // Gives the other thread time to reach lock(). If it starts late the flag is still false,
        // so a slow machine cannot make the check fail.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        heldWhileShown = !otherThreadHasTheDrawing;
        preview.reject();
    });
    // The preview calls this whenever it wants its pages painted, which may be more than once;
    // hence the count is checked as at least one.
    RunPrintPreview(*printer, *drawing, nullptr, [&](QPrinter& pages) {
        ++pagesPainted;
        PrintOnePage(pages, viewMapper, savedScale, savedOffset, bounds, [&](QPainter& painter, const Rect_t& area) {
            SketchDrawingContext ctx(&painter, &viewMapper);
            drawing->Render(ctx, area, LAYER_ALL);  // the main thread's own calls pass the held lock
        });
    });
    // Had the script not run, no thread would have been started and join() would throw, so this
    // stops the test first.
    ASSERT_TRUE(other.joinable());
    other.join();
    EXPECT_TRUE(script.Done());
    EXPECT_TRUE(heldWhileShown);
    EXPECT_TRUE(otherThreadHasTheDrawing);
    EXPECT_GE(pagesPainted, 1);
    EXPECT_EQ(viewMapper.GetScale(), 4.0f);
}

}  // namespace
