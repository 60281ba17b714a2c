// The view's printing, print preview and help commands.
#include "view/sketchview.h"

#include "app/sketchapp.h"
#include "document/sketchdoc.h"
#include "view/helpfile.h"
#include "view/printlayout.h"

#include <raziri/layered_image.h>

#include <QAbstractPrintDialog>
#include <QPrintDialog>
#include <QPrinter>

void CSketchView::BuildPrintCommands()
{
    m_commands.On(ID_FILE_PRINT, [this] { OnFilePrint(); })
        .On(ID_FILE_PRINT_DIRECT, [this] { OnFilePrintDirect(); })
        .On(ID_FILE_PRINT_PREVIEW, [this] { OnFilePrintPreview(); })
        .On(ID_HELP_CONTENTS, [this] { OnHelpContents(); });
}

bool CSketchView::PrintDrawing(QPrinter& printer)
{
    LayeredImage* drawing = m_document ? m_document->GetImage() : nullptr;
    if (drawing == nullptr)
        return false;
    // A PDF file or a printer's queue names the drawing.
    printer.setDocName(m_document->GetTitle());
    Rect_t bounds;
    drawing->GetBounds(&bounds);
    // The page is painted at once, before anything can repaint the screen with the printing
    // mapping; the screen's comes back before this returns.
    return PrintOnePage(printer, m_viewMapper, m_printScale, m_printOffset, bounds,
                        [this](QPainter& painter, const Rect_t&) { Paint(&painter, false); });
}

void CSketchView::OnFilePrint()
{
    CSketchApp* app = AfxGetApp();
    if (app == nullptr)
        return;
    QPrinter* printer = app->GetPrinter();
    // The drawing always prints on one page: no page range to choose.
    QPrintDialog dialog(printer, window());
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
    dialog.setOption(QAbstractPrintDialog::PrintCurrentPage, false);
    dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
    if (dialog.exec() != QDialog::Accepted)
        return;
    PrintDrawing(*printer);
}

void CSketchView::OnFilePrintDirect()
{
    if (CSketchApp* app = AfxGetApp())
        PrintDrawing(*app->GetPrinter());
}

void CSketchView::OnFilePrintPreview()
{
    CSketchApp* app = AfxGetApp();
    LayeredImage* drawing = m_document ? m_document->GetImage() : nullptr;
    if (app == nullptr || drawing == nullptr)
        return;
    DropFloatingSelection();
    RunPrintPreview(*app->GetPrinter(), *drawing, window(), [this](QPrinter& pages) { PrintDrawing(pages); });
}

void CSketchView::OnHelpContents()
{
    OpenHelpContents();
}
