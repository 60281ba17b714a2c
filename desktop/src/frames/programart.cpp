// The program's pictures, drawn with QPainter so that no artwork files are needed.
#include "frames/programart.h"

#include "frames/commands.h"

#include <QPainter>
#include <QPainterPath>

#include <functional>

namespace {

// Small pictures are painted into transparent pixmaps of this size: CommandIcon picks a painting
// routine by command id and Draw runs it, with Page and Arrow supplying shapes that several
// buttons share. The program's own picture is drawn on a scalable grid instead, and both the icon
// and the splash picture reuse it at 32 pixels. Nothing is cached, so each call paints its picture
// anew.
constexpr int kButtonWidth = 16;
constexpr int kButtonHeight = 15;

// Runs paint at once, before returning. The painter is ended before the pixmap goes into the icon,
// so the pixmap is no longer being painted on when it is copied.
QIcon Draw(const std::function<void(QPainter&)>& paint)
{
    QPixmap pixmap(kButtonWidth, kButtonHeight);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing, false);
    paint(painter);
    painter.end();
    return QIcon(pixmap);
}

// Without antialiasing the one-pixel outline adds a column and a row: x 3 and w 9 cover columns 3
// to 12. The black pen and white brush stay set for whatever the caller draws next.
void Page(QPainter& p, int x, int y, int w, int h)
{
    p.setPen(Qt::black);
    p.setBrush(Qt::white);
    p.drawRect(x, y, w, h);
}

// The two directions mirror each other across the button's width, x becoming 15 - x: the curve
// starts at 3 or at 12.
void Arrow(QPainter& p, bool forward)
{
    QPainterPath path;
    if (forward) {
        path.moveTo(3, 11);
        path.cubicTo(3, 4, 10, 3, 12, 7);
    } else {
        path.moveTo(12, 11);
        path.cubicTo(12, 4, 5, 3, 3, 7);
    }
    p.setPen(QPen(QColor(0, 0, 160), 2));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 160));
    const QPoint tip = forward ? QPoint(13, 9) : QPoint(2, 9);
    const int back = forward ? -4 : 4;
    // Forward gives the corners (13, 9), (9, 9) and (13, 4); backward gives (2, 9), (6, 9) and (2,
    // 4).
    p.drawPolygon(QPolygon({tip, QPoint(tip.x() + back, tip.y()), QPoint(tip.x(), tip.y() - 5)}));
}

}  // namespace

QIcon CommandIcon(int commandId)
{
    switch (commandId) {
    case ID_FILE_NEW:
        return Draw([](QPainter& p) {
            Page(p, 3, 1, 9, 12);
            // Cuts the page's top right corner, from its top edge to its right edge at x 12, with
            // the pen Page left set.
            p.drawLine(9, 1, 12, 4);
        });
    case ID_FILE_OPEN:
        return Draw([](QPainter& p) {
            p.setPen(Qt::black);
            p.setBrush(QColor(224, 192, 64));
            p.drawRect(1, 4, 12, 9);
            p.setBrush(QColor(248, 224, 120));
            p.drawPolygon(QPolygon({QPoint(3, 7), QPoint(15, 7), QPoint(13, 13), QPoint(1, 13)}));
        });
    case ID_FILE_SAVE:
        return Draw([](QPainter& p) {
            p.setPen(Qt::black);
            p.setBrush(QColor(64, 64, 160));
            p.drawRect(1, 1, 13, 12);
            p.setBrush(Qt::white);
            p.drawRect(4, 1, 7, 5);
            p.setBrush(QColor(192, 192, 192));
            p.drawRect(4, 9, 7, 4);
        });
    case ID_EDIT_UNDO:
        return Draw([](QPainter& p) { Arrow(p, false); });
    case ID_EDIT_REDO:
        return Draw([](QPainter& p) { Arrow(p, true); });
    case ID_EDIT_CUT:
        return Draw([](QPainter& p) {
            p.setPen(QPen(Qt::black, 1));
            p.drawLine(5, 1, 10, 9);
            p.drawLine(10, 1, 5, 9);
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(2, 9, 4, 4);
            p.drawEllipse(9, 9, 4, 4);
        });
    case ID_EDIT_COPY:
        return Draw([](QPainter& p) {
            Page(p, 1, 1, 8, 9);
            // Painted second so that its white fill hides the part of the first page it overlaps.
            Page(p, 6, 4, 8, 9);
        });
    case ID_EDIT_PASTE:
        return Draw([](QPainter& p) {
            p.setPen(Qt::black);
            p.setBrush(QColor(176, 128, 64));
            p.drawRect(1, 2, 10, 12);
            p.setBrush(QColor(160, 160, 160));
            p.drawRect(4, 1, 4, 2);
            Page(p, 6, 5, 8, 9);
        });
    case ID_EDIT_CLEAR_SCREEN:
        return Draw([](QPainter& p) {
            Page(p, 1, 1, 13, 12);
            // Set after Page, which would otherwise put the black pen back.
            p.setPen(QPen(QColor(200, 0, 0), 2));
            p.drawLine(4, 4, 11, 10);
            p.drawLine(11, 4, 4, 10);
        });
    case ID_APP_ABOUT:
        return Draw([](QPainter& p) {
            p.setPen(Qt::black);
            p.setBrush(QColor(255, 255, 192));
            p.drawEllipse(1, 0, 13, 13);
            p.setPen(QPen(QColor(0, 0, 160), 2));
            p.drawLine(8, 6, 8, 11);
            p.drawPoint(8, 3);
        });
    default:
        return {};
    }
}

QImage ApplicationPicture(int size)
{
    QImage picture(size, size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, so it is cleared before painting.
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing, true);
    // Drawn on a grid of 32 x 32.
    p.scale(size / 32.0, size / 32.0);
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(QColor(90, 90, 110));
    // At 32 pixels the half coordinates centre the one-unit outline on whole pixels (6.5 covers
    // column 6), which keeps it sharp under antialiasing.
    p.drawRoundedRect(QRectF(6.5, 1.5, 19, 29), 3, 3);
    p.setBrush(QColor(210, 226, 200));
    p.drawRect(QRectF(9.5, 4.5, 13, 15));
    QPainterPath stroke;
    stroke.moveTo(11, 16);
    stroke.cubicTo(13, 6, 17, 20, 21, 7);
    p.setPen(QPen(QColor(200, 0, 0), 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawPath(stroke);
    p.end();
    return picture;
}

QIcon ApplicationIcon()
{
    return QIcon(QPixmap::fromImage(ApplicationPicture(32)));
}

QPixmap SplashPicture()
{
    QPixmap pixmap(400, 240);
    pixmap.fill(QColor(248, 248, 240));
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(QColor(60, 60, 90), 2));
    p.setBrush(Qt::NoBrush);
    // The two-pixel pen reaches one pixel to either side of the rectangle, so the frame ends
    // exactly at the edges of the 400 x 240 picture.
    p.drawRect(QRectF(1, 1, 398, 238));
    // A pen stroke across the picture, in the colours of the handheld's palette.
    QPainterPath stroke;
    stroke.moveTo(30, 190);
    stroke.cubicTo(110, 40, 200, 230, 370, 60);
    p.setPen(QPen(QColor(200, 0, 0), 5, Qt::SolidLine, Qt::RoundCap));
    p.drawPath(stroke);
    p.drawImage(24, 20, ApplicationPicture(32));
    QFont title = p.font();
    title.setPointSize(30);
    title.setBold(true);
    p.setFont(title);
    p.setPen(QColor(30, 30, 60));
    p.drawText(QRect(100, 28, 280, 60), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("lumivar"));
    // Starts as a copy of the title's font, hence bold has to be switched off again; the title's
    // pen colour carries over.
    QFont small = p.font();
    small.setPointSize(10);
    small.setBold(false);
    p.setFont(small);
    p.drawText(QRect(20, 200, 360, 30), Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("Version 1.13"));
    p.end();
    return pixmap;
}
