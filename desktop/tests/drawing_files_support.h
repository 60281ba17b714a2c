// What the tests of the document's files and sends share: the running application with its one
// document and view, drawings built object by object, and files on disk.
#pragma once

#include "app_fixture.h"

#include "frames/mainframe.h"
#include "view/sketchview.h"

#include <raziri/applier.h>
#include <raziri/dib.h>
#include <raziri/layered_image.h>
#include <raziri/parsed_object.h>
#include <raziri/sketch_dib.h>
#include <raziri/sketch_object.h>

#include <QDir>
#include <QFile>
#include <QImage>

#include <vector>

using Bytes = std::vector<uint8_t>;

// A colour handheld's header, as every recording starts.
inline const Bytes kHeader = {CLIP_HEADER, 0x01, 0x0C, 0x21};

inline Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

class DocumentTest : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        ASSERT_TRUE(Start({}));
        doc = app->GetActiveDocument();
        ASSERT_NE(doc, nullptr);
        ASSERT_FALSE(doc->Views().empty());
        view = doc->Views().front();
    }

    QString Path(const QString& name) const { return m_dir.filePath(name); }

    static Bytes ReadFile(const QString& path)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        const QByteArray bytes = file.readAll();
        return Bytes(bytes.begin(), bytes.end());
    }

    static void WriteFile(const QString& path, const Bytes& bytes)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
    }

    // A finished stroke through the points, of one width and colour.
    void AddStroke(const std::vector<Point_t>& points, unsigned char width, COLORREF colour)
    {
        CSketchObject* previous = nullptr;
        for (const Point_t& p : points) {
            CLinkedPoint* point = CreateSketchPoint(width, previous);
            point->SetPosition(p);
            point->SetColor(colour);
            point->SetGroup(OBJGROUP_POINT);
            doc->GetImage()->AddAtTail(point);
            previous = point;
        }
        doc->GetImage()->CloseLastObject();
    }

    // A 24-bit picture of width x height pixels (each pixel's colour from its place) at position,
    // shown at size.
    CSketchDIB* AddPicture(int width, int height, Point_t position, SIZE size)
    {
        QImage image(width, height, QImage::Format_RGB32);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                image.setPixel(x, y, qRgb(x & 0xFF, y & 0xFF, (x + y) & 0xFF));
        DIBPtr dib = ImageToPackedDIB(image, 24);
        CSketchDIB* picture = CreateSketchDIB(dib.get(), nullptr, false);
        picture->SetSize(size);
        picture->SetPosition(position);
        picture->SetGroup(OBJGROUP_BITMAP);
        doc->GetImage()->AddAtTail(picture);
        return picture;
    }

    // The pictures of the drawing, in the order of the walk.
    std::vector<CSketchDIB*> Pictures()
    {
        class Collect final : public ApplyFunction {
        public:
            std::vector<CSketchDIB*> found;
            uint32_t operator()(CSketchObject& object) override
            {
                auto* wrapper = dynamic_cast<ParsedSingleObject*>(&object);
                if (auto* picture = dynamic_cast<CSketchDIB*>(wrapper ? wrapper->GetObject() : &object))
                    found.push_back(picture);
                return 0;
            }
        } collect;
        AlwaysApplyPredicate all;
        LayeredApplier walk(*doc->GetImage(), all, collect);
        return collect.found;
    }

    // The drawing as its recording: two drawings with equal recordings hold the same objects.
    Bytes Recording()
    {
        CMemFile file;
        doc->Serialize(file, true);
        return file.Bytes();
    }

    CSketchDoc* doc = nullptr;
    CSketchView* view = nullptr;
};
