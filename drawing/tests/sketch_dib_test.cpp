// Tests of the picture object: building pictures from DIBs, picture messages and the screen image, the clip
// geometry, drawing, the picture messages sent to monochrome and colour handhelds (through the link's
// recording), crops and the global memory blocks.
#include "raziri/sketch_dib.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QObject>
#include <QPainter>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <vector>

#include "raziri/dib.h"
#include "raziri/drawing_context.h"
#include "raziri/image_toolkit.h"
#include "raziri/raziri_app.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kWhite = RGB(255, 255, 255);

// The toolkit's processor needs a window to belong to.
class PictureTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Static, so the parent outlives every test of the suite; the toolkit's processor goes
        // when its parent does.
        static QObject toolkitParent;
        CRaziriApp::InitialiseRaziri(&toolkitParent);
    }
};

// A canonical 24-bit DIB of a width x height picture coloured by colour(x, y), y from the top.
DIBPtr MakeDIB(int width, int height, const std::function<COLORREF(int, int)>& colour)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // COLORREF keeps red in its lowest byte and QRgb keeps blue there, so the colour is
            // carried over channel by channel. PixelAt does the reverse.
            const COLORREF c = colour(x, y);
            image.setPixel(x, y, qRgb(GetRValue(c), GetGValue(c), GetBValue(c)));
        }
    return ImageToPackedDIB(image, 24);
}

DIBPtr HalvesDIB(int width, int height)  // black left half, white right half
{
    return MakeDIB(width, height, [width](int x, int) { return x < width / 2 ? kBlack : kWhite; });
}

std::unique_ptr<CSketchDIB> Picture(const DIBPtr& dib, Point_t position, SIZE size)
{
    // The false argument leaves the DIB with the caller, so one DIB can serve several pictures, as
    // the geometry and sending tests do.
    std::unique_ptr<CSketchDIB> picture(CreateSketchDIB(dib.get(), nullptr, false));
    picture->SetPosition(position);
    picture->SetSize(size);
    return picture;
}

COLORREF PixelAt(CSketchDIB& picture, int x, int y)  // y from the top
{
    // Converts the whole DIB for each pixel asked for, which is fine for a handful of checks but
    // slow in a loop over a large picture.
    const QRgb c = DIBToImage(picture.GetBitmap()).pixel(x, y);
    return RGB(static_cast<std::uint8_t>(qRed(c)), static_cast<std::uint8_t>(qGreen(c)),
               static_cast<std::uint8_t>(qBlue(c)));
}

// A received picture message as the link delivers it: the block header, then the payload.
struct Message {
    // The length field counts the payload alone, not the block header in front of it. The bytes
    // live in the vector, so the pointer from get() is good only as long as the Message exists.
    explicit Message(const Bytes& payload) : block(sizeof(LDFVARIABLE) + payload.size())
    {
        LDFVARIABLE header{};
        header.clientCode = LIPCODE_VARIABLE_DATA;
        header.length = static_cast<std::uint32_t>(payload.size());
        std::memcpy(block.data(), &header, sizeof header);
        std::copy(payload.begin(), payload.end(), block.begin() + sizeof header);
    }
    const LDFVARIABLE* get() const { return reinterpret_cast<const LDFVARIABLE*>(block.data()); }
    Bytes block;
};

Bytes PicturePayload(std::uint8_t kind, std::uint16_t cx, std::uint16_t cy, const std::uint8_t* picture,
                     std::size_t length)
{
    // A 9-byte picture header comes first: the kind, four position bytes left at 0, then width and
    // height with the high byte first. A width of 640 is stored as 02 80.
    Bytes payload(9 + length, 0);
    payload[0] = kind;
    payload[5] = static_cast<std::uint8_t>(cx >> 8);
    payload[6] = static_cast<std::uint8_t>(cx);
    payload[7] = static_cast<std::uint8_t>(cy >> 8);
    payload[8] = static_cast<std::uint8_t>(cy);
    // The case without a picture passes a null pointer, which memcpy must not be given even for 0
    // bytes.
    if (length)
        std::memcpy(payload.data() + 9, picture, length);
    return payload;
}

// What a recording gets from body: the link's real redirect into a memory file.
std::function<void()> g_recordBody;
// The callback handed to ZovSaveToFile captures nothing, so the body travels through a global.
// Recordings must therefore not be nested: an inner one would replace the body of the outer one
// while it runs.
Bytes Record(std::function<void()> body)
{
    g_recordBody = std::move(body);
    CMemFile file;
    CZovApp::ZovSaveToFile(file, [] { g_recordBody(); });
    // Drops the body, which usually holds references to the calling test's locals.
    g_recordBody = nullptr;
    return file.Bytes();
}

// The context has no painter, as it serves sending alone. With the default size the visible area
// is 160 x 160; passing a size of 0 x 0, as the JPEG test does, means no clip.
SketchDrawingContext HandheldContext(unsigned char bitsPerPixel, unsigned targetMax, bool signedCoords, float scale,
                                     Point_t offset = Point_t(0, 0), Point_t size = Point_t(160, 160))
{
    SketchDrawingContext ctx(nullptr, offset, size, scale);
    ctx.GetTarget().SetInterfaceParams(bitsPerPixel, targetMax, signedCoords);
    return ctx;
}

// ---- Building pictures ------------------------------------------------------------------------------------------

TEST_F(PictureTest, DIBMessageNeedsAHeaderAndOnePixelRow)
{
    const DIBPtr onePixel = MakeDIB(1, 1, [](int, int) { return RGB(10, 20, 30); });
    // 40 bytes of header and one row of 3 bytes, padded to 4.
    ASSERT_EQ(CanonicalDIBSize(onePixel.get()), 44u);
    const auto* bytes = DIBBytes(onePixel.get());

    // One byte short, and that byte is just row padding: even this must be refused.
    const Message short43(PicturePayload(LDFKIND_DIB, 100, 50, bytes, 43));  // L = 52
    std::unique_ptr<CSketchDIB> none(CreateSketchDIB(short43.get(), nullptr));
    ASSERT_TRUE(none);
    EXPECT_FALSE(none->IsValid());

    const Message whole(PicturePayload(LDFKIND_DIB, 100, 50, bytes, 44));  // L = 53
    std::unique_ptr<CSketchDIB> picture(CreateSketchDIB(whole.get(), nullptr));
    ASSERT_TRUE(picture->IsValid());
    EXPECT_EQ(picture->GetGroup(), OBJGROUP_BITMAP);
    // The shown size comes from the message header, not from the single pixel of the DIB.
    EXPECT_EQ(picture->GetSize(), (SIZE{100, 50}));
    EXPECT_EQ(std::memcmp(picture->GetBitmap(), bytes, 44), 0);
}

TEST_F(PictureTest, MalformedMessagesGiveNoPicture)
{
    // A row of 30000 pixels takes 90000 bytes, and 30000 such rows make the 2.7 GB. Storage must
    // not be sized from the header before it is compared with the bytes received.
    Bytes hugeDIB(44, 0);
    FillDIBHeader(30000, 30000, 24, hugeDIB.data());  // claims 2.7 GB in 44 bytes
    // Starts with the JPEG marker FF D8, so the decoder has to look beyond the first bytes to
    // refuse it.
    const Bytes notJpeg = {0xFF, 0xD8, 0xFF, 0x00, 0x12, 0x34};
    const struct {
        const char* what;
        Bytes payload;
    } cases[] = {
        {"empty", {}},
        {"shorter than the picture header", {LDFKIND_DIB, 0, 0, 0, 0, 0, 10}},
        {"monochrome kind", PicturePayload(LDFKIND_MONO, 1, 1, hugeDIB.data(), hugeDIB.size())},
        {"text kind", PicturePayload(LDFKIND_TEXT, 1, 1, hugeDIB.data(), hugeDIB.size())},
        {"DIB larger than its bytes", PicturePayload(LDFKIND_DIB, 1, 1, hugeDIB.data(), hugeDIB.size())},
        {"JPEG without a picture", PicturePayload(LDFKIND_JPEG, 1, 1, nullptr, 0)},
        {"broken JPEG", PicturePayload(LDFKIND_JPEG, 1, 1, notJpeg.data(), notJpeg.size())},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Message message(c.payload);
        std::unique_ptr<CSketchDIB> picture(CreateSketchDIB(message.get(), nullptr));
        // Bad content still yields an object. Callers have to ask IsValid(), as a null check would
        // not notice the failure.
        ASSERT_TRUE(picture);
        EXPECT_FALSE(picture->IsValid());
        EXPECT_EQ(picture->GetBitmap(), nullptr);
    }
}

TEST_F(PictureTest, JPEGMessageIsDecoded)
{
    QImage image(16, 8, QImage::Format_RGB32);
    image.fill(qRgb(200, 30, 30));
    const std::vector<std::uint8_t> jpeg = EncodeJPEG(image);
    ASSERT_FALSE(jpeg.empty());
    const Message message(PicturePayload(LDFKIND_JPEG, 640, 320, jpeg.data(), jpeg.size()));
    std::unique_ptr<CSketchDIB> picture(CreateSketchDIB(message.get(), nullptr));
    ASSERT_TRUE(picture->IsValid());
    EXPECT_EQ(picture->GetPixelWidth(), 16);
    EXPECT_EQ(picture->GetPixelHeight(), 8);
    EXPECT_EQ(picture->GetSize(), (SIZE{640, 320}));
    // JPEG is lossy, so the red channel is compared within a tolerance of 8.
    EXPECT_NEAR(GetRValue(PixelAt(*picture, 3, 3)), 200, 8);
}

TEST_F(PictureTest, TopDownDIBIsStoredBottomUp)
{
    // A 1 x 2 top-down DIB: red on top, blue below.
    Bytes dib(40 + 2 * 4, 0);
    FillDIBHeader(1, 2, 24, dib.data());
    const std::int32_t topDown = -2;
    // The height is at offset 8 of the header. The helper wrote +2; the negative value says that
    // the first row in memory is the top one.
    std::memcpy(dib.data() + 8, &topDown, 4);
    // DIB pixels are stored blue, green, red.
    const std::uint8_t red[3] = {0, 0, 255}, blue[3] = {255, 0, 0};
    std::memcpy(dib.data() + 40, red, 3);
    // Each row is one pixel of 3 bytes padded to 4, so the second starts at 40 + 4.
    std::memcpy(dib.data() + 44, blue, 3);

    std::unique_ptr<CSketchDIB> picture(
        CreateSketchDIB(reinterpret_cast<BITMAPINFO*>(dib.data()), nullptr, false, dib.size()));
    ASSERT_TRUE(picture->IsValid());
    EXPECT_EQ(picture->GetPixelHeight(), 2);
    // The sign has been turned back to positive, so the rows must have been swapped as well; the
    // two pixel checks below confirm it.
    EXPECT_EQ(ReadDIBHeader(picture->GetBitmap()).biHeight, 2);
    EXPECT_EQ(PixelAt(*picture, 0, 0), RGB(255, 0, 0));
    EXPECT_EQ(PixelAt(*picture, 0, 1), RGB(0, 0, 255));
}

TEST_F(PictureTest, ReceivedImageSizeIsNotTrusted)
{
    // An 8 x 2 DIB whose biSizeImage claims 4 GB: sizes come from the dimensions.
    const DIBPtr dib = HalvesDIB(8, 2);
    Bytes bytes(DIBBytes(dib.get()), DIBBytes(dib.get()) + CanonicalDIBSize(dib.get()));
    const std::uint32_t lie = 0xFFFFFFF0;
    // Offset 20 is the biSizeImage field.
    std::memcpy(bytes.data() + 20, &lie, 4);
    const Message message(PicturePayload(LDFKIND_DIB, 8, 2, bytes.data(), bytes.size()));
    std::unique_ptr<CSketchDIB> picture(CreateSketchDIB(message.get(), nullptr));
    ASSERT_TRUE(picture->IsValid());
    // Worked out from the dimensions: 40 + 2 rows of 24 bytes = 88, whatever the field says.
    EXPECT_EQ(CSketchDIB::GetDIBSize(picture->GetBitmap()), bytes.size());
    picture->SetPosition(Point_t(0, 0));
    // The picture is shown at one drawing unit per pixel, so this takes the left four columns,
    // which are the black half.
    const std::unique_ptr<CSketchDIB> half = picture->CopyDIB(0, 0, 4, 2);
    ASSERT_TRUE(half && half->IsValid());
    EXPECT_EQ(half->GetPixelWidth(), 4);
    EXPECT_EQ(PixelAt(*half, 3, 1), kBlack);
}

TEST_F(PictureTest, DIBLongerThanItsBufferGivesNoPicture)
{
    const DIBPtr dib = HalvesDIB(8, 8);
    // The DIB needs 40 + 8 x 24 = 232 bytes, and the stated length is 231.
    std::unique_ptr<CSketchDIB> picture(
        CreateSketchDIB(dib.get(), nullptr, false, static_cast<std::size_t>(CanonicalDIBSize(dib.get())) - 1));
    EXPECT_FALSE(picture->IsValid());
}

TEST_F(PictureTest, ScreenImage)
{
    Bytes screen(3210, 0);
    screen[0] = 0x80;
    // A row of 160 pixels takes 20 bytes, so 3200 bytes are exactly 160 rows. The 10 extra bytes
    // of the longer image are half a row and are dropped.
    for (const unsigned length : {3200u, 3210u}) {
        SCOPED_TRACE(length);
        std::unique_ptr<CSketchDIB> picture(CreateSketchDIB(screen.data(), length, 160, 1));
        ASSERT_TRUE(picture && picture->IsValid());
        EXPECT_EQ(picture->GetPixelWidth(), 160);
        EXPECT_EQ(picture->GetPixelHeight(), 160);
        // A set bit is ink and becomes black. The highest bit of the first byte is the top-left
        // pixel.
        EXPECT_EQ(PixelAt(*picture, 0, 0), kBlack);
        EXPECT_EQ(PixelAt(*picture, 1, 0), kWhite);
        EXPECT_EQ(PixelAt(*picture, 0, 159), kWhite);
    }
}

TEST_F(PictureTest, ScreenImageRowsRunOnAcrossBytes)
{
    // Width 5: rows 10000 10000 10000 in the bits 1000 0100 0010 0000; the last bit is left over.
    const std::uint8_t bits[] = {0x84, 0x20};
    // 16 bits hold three rows of 5. Rows are not aligned to bytes: row 1 starts at bit 5, the 0x04
    // of the first byte, and row 2 at bit 10, the 0x20 of the second.
    std::unique_ptr<CSketchDIB> picture(CreateSketchDIB(bits, 2, 5, 1));
    ASSERT_TRUE(picture->IsValid());
    ASSERT_EQ(picture->GetPixelHeight(), 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(PixelAt(*picture, x, y), x == 0 ? kBlack : kWhite) << x << ", " << y;
}

TEST_F(PictureTest, ScreenImageLimits)
{
    const Bytes bits(65535, 0xFF);
    // An unsupported depth and a width of 0 return null, unlike broken messages, which give an
    // invalid object.
    EXPECT_EQ(CreateSketchDIB(bits.data(), 3200, 160, 2), nullptr);
    EXPECT_EQ(CreateSketchDIB(bits.data(), 3200, 0, 1), nullptr);

    // 65535 bytes one pixel wide would be 524280 rows: the picture keeps the rows it can hold.
    std::unique_ptr<CSketchDIB> tall(CreateSketchDIB(bits.data(), 65535, 1, 1));
    ASSERT_TRUE(tall && tall->IsValid());
    EXPECT_EQ(tall->GetPixelHeight(), kMaxDIBDimension);
    // The bits are all ones, so the last row kept must be black; a row left unfilled by the cut
    // would not be sure to be.
    EXPECT_EQ(PixelAt(*tall, 0, kMaxDIBDimension - 1), kBlack);

    // 80 bits do not fill one row of 160. The result is an object of height 0, so code that uses
    // the pixel height has to allow for 0.
    std::unique_ptr<CSketchDIB> noRow(CreateSketchDIB(bits.data(), 10, 160, 1));
    ASSERT_TRUE(noRow);
    EXPECT_EQ(noRow->GetPixelHeight(), 0);
}

// ---- Geometry ---------------------------------------------------------------------------------------------------

TEST_F(PictureTest, ClipIntersectionCountsRowsFromTheBottom)
{
    const DIBPtr dib = HalvesDIB(300, 200);
    // In the first case the picture spans 1000 to 2200 by 1000 to 1800, four units per pixel. The
    // clip leaves 1300 to 2000 by 1100 to 1800, which is 700 x 700 units, columns 75 to 250 and
    // rows 25 to 200 from the top. Counted from the bottom, as DIB rows are stored, those rows are
    // 0 to 175. The second case has 2.5 units per pixel, so 250 units cut off on the left are 100
    // columns.
    const struct {
        SIZE shown;
        Rect_t clip;
        Rect_t pixels;
        SIZE visible;
    } cases[] = {
        {{1200, 800}, {1300, 1100, 2000, 2000}, {75, 0, 250, 175}, {700, 700}},
        {{750, 500}, {1250, 1000, 2000, 1500}, {100, 0, 300, 200}, {500, 500}},
        {{1200, 800}, {0, 0, 500, 500}, {0, 0, 0, 0}, {0, 0}},  // nothing visible
    };
    for (const auto& c : cases) {
        const auto picture = Picture(dib, Point_t(1000, 1000), c.shown);
        // Starting from -1 shows that the call writes its results even when nothing is visible and
        // they are 0.
        Rect_t pixels(-1, -1, -1, -1);
        SIZE visible{-1, -1};
        picture->CalculateClipIntersection(c.clip, &pixels, &visible);
        EXPECT_TRUE(pixels.EqualRect(&c.pixels))
            << pixels.left << " " << pixels.top << " " << pixels.right << " " << pixels.bottom;
        EXPECT_EQ(visible, c.visible);
    }
}

TEST_F(PictureTest, PositionAndSizeSpanTheBoundingRectangle)
{
    // A negative width reaches to the left of the position: 100 - 40 = 60. The bounding rectangle
    // comes out with its left edge below its right edge.
    const auto picture = Picture(HalvesDIB(4, 4), Point_t(100, 50), SIZE{-40, 30});
    Rect_t bounds;
    picture->GetBoundingRect(&bounds);
    const Rect_t expected(60, 50, 100, 80);
    EXPECT_TRUE(bounds.EqualRect(&expected));
}

TEST_F(PictureTest, DrawStretchesOverTheBoundingRectangle)
{
    QImage target(20, 10, QImage::Format_RGB32);
    target.fill(qRgb(0, 255, 0));
    {
        QPainter painter(&target);
        SketchDrawingContext ctx(&painter, Point_t(0, 0), Point_t(0, 0), 1.0f);
        const auto picture = Picture(HalvesDIB(2, 1), Point_t(0, 0), SIZE{20, 10});
        EXPECT_EQ(picture->Draw(ctx), 0u);
        // Shown 0 wide, this picture must leave the first one untouched; the checks below would
        // see any pixel it changed.
        const auto hidden = Picture(HalvesDIB(2, 1), Point_t(0, 0), SIZE{0, 10});
        hidden->Draw(ctx);
    }
    EXPECT_EQ(target.pixel(0, 0), qRgb(0, 0, 0));
    // Each of the two pixels covers 10 columns, so the border lies between x = 9 and x = 10.
    EXPECT_EQ(target.pixel(9, 9), qRgb(0, 0, 0));
    EXPECT_EQ(target.pixel(10, 0), qRgb(255, 255, 255));
    EXPECT_EQ(target.pixel(19, 9), qRgb(255, 255, 255));
}

TEST_F(PictureTest, DrawWithAClipShowsOnlyTheMatchingPixels)
{
    // Quadrants red, green (top) and blue, white (bottom); the clip holds the top-right one.
    const auto picture = Picture(MakeDIB(2, 2,
                                         [](int x, int y) {
                                             return y == 0 ? (x == 0 ? RGB(255, 0, 0) : RGB(0, 255, 0))
                                                           : (x == 0 ? RGB(0, 0, 255) : kWhite);
                                         }),
                                 Point_t(0, 0), SIZE{20, 20});
    QImage target(20, 20, QImage::Format_RGB32);
    target.fill(qRgb(0, 0, 0));
    {
        QPainter painter(&target);
        const MapperBase oneToOne;
        // Each picture pixel covers 10 x 10 units, so this clip matches the pixel at column 1 of
        // the top row. A mix-up between rows counted from the top and from the bottom would draw
        // white here instead of green.
        const Rect_t clip(10, 0, 20, 10);
        SketchDrawingContext ctx(&painter, &oneToOne, &clip);
        picture->Draw(ctx);
    }
    EXPECT_EQ(target.pixel(10, 0), qRgb(0, 255, 0));
    EXPECT_EQ(target.pixel(19, 9), qRgb(0, 255, 0));
    EXPECT_EQ(target.pixel(9, 0), qRgb(0, 0, 0));
    EXPECT_EQ(target.pixel(15, 10), qRgb(0, 0, 0));
}

// ---- Sending ----------------------------------------------------------------------------------------------------

TEST_F(PictureTest, MonochromeSendThroughARecordingFile)
{
    // At one drawing unit per handheld pixel the picture gives two rows of 8 bits, one byte each.
    const auto picture = Picture(HalvesDIB(8, 2), Point_t(0, 0), SIZE{8, 2});
    SketchDrawingContext ctx = HandheldContext(1, 160, false, 1.0f);

    // The callback cannot capture, so the picture, the context and the result are passed through
    // statics. The locals they point to outlive the call.
    static CSketchDIB* s_picture;
    static SketchDrawingContext* s_ctx;
    static uint32_t s_result;
    s_picture = picture.get();
    s_ctx = &ctx;
    const std::filesystem::path path = std::filesystem::path(::testing::TempDir()) / "picture_send.ldf";
    ASSERT_EQ(CZovApp::ZovSaveToFile(path.c_str(), [] { s_result = s_picture->Send(*s_ctx); }), LIPRES_FILE_OK);
    EXPECT_EQ(s_result, 0u);

    std::ifstream file(path, std::ios::binary);
    const Bytes written((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // Start of a fragment; the variable data of 6 bytes: the 4-byte header {mono, x 0, y 0, width 8}, then
    // the two rows of four ink pixels and four blank ones.
    // clang-format off
    const Bytes expected = {CLIP_START_FRAGMENT_TRACE, CLIP_VARIABLE_DATA, 0x00, 0x00, 0x00, 0x06,
                            LDFKIND_MONO, 0x00, 0x00, 0x08, 0xF0, 0xF0};
    // clang-format on
    EXPECT_EQ(written, expected);
    std::filesystem::remove(path);
}

TEST_F(PictureTest, MonochromeConversion)
{
    // With the origin at (400, 400) and four units per pixel, a picture at (404, 408) lands on
    // handheld pixel (1, 2).
    SketchDrawingContext ctx = HandheldContext(1, 160, false, 4.0f, Point_t(400, 400));
    // A uniform picture: no channel is below its own mean, so there is no ink. 16 x 1 handheld pixels at
    // (1, 2), shown 64 x 4 drawing units.
    // clang-format off
    const auto grey = Picture(MakeDIB(4, 1, [](int, int) { return RGB(90, 90, 90); }), Point_t(404, 408), SIZE{64, 4});
    // clang-format on
    uint32_t result = 1;
    const Bytes uniform = Record([&] { result = grey->Send(ctx); });
    EXPECT_EQ(result, 0u);
    EXPECT_EQ(uniform,
              (Bytes{CLIP_START_FRAGMENT_TRACE, CLIP_VARIABLE_DATA, 0, 0, 0, 6, LDFKIND_MONO, 1, 2, 16, 0x00, 0x00}));

    // Black top row over white: 3 x 3 handheld pixels give 9 bits; only the complete byte goes.
    const auto rows =
        Picture(MakeDIB(1, 3, [](int, int y) { return y == 0 ? kBlack : kWhite; }), Point_t(400, 400), SIZE{12, 12});
    // The mean is 170, so the black row is ink and the white ones are not. The bits are 111 000
    // 000: the first eight make 0xE0, and the ninth is left out. The length of 5 is the 4-byte
    // header and this one byte.
    const Bytes top = Record([&] { result = rows->Send(ctx); });
    EXPECT_EQ(result, 0u);
    EXPECT_EQ(top, (Bytes{CLIP_START_FRAGMENT_TRACE, CLIP_VARIABLE_DATA, 0, 0, 0, 5, LDFKIND_MONO, 0, 0, 3, 0xE0}));
}

TEST_F(PictureTest, NothingIsSentForPicturesThatYieldNoMessage)
{
    const DIBPtr dib = HalvesDIB(8, 2);
    SketchDrawingContext mono = HandheldContext(1, 160, false, 1.0f);
    SketchDrawingContext eightBits = HandheldContext(8, 200, false, 1.0f);
    const auto inside = Picture(dib, Point_t(0, 0), SIZE{8, 2});
    const auto noWidth = Picture(dib, Point_t(0, 0), SIZE{0, 2});
    const Bytes bits(2, 0);
    std::unique_ptr<CSketchDIB> noRows(CreateSketchDIB(bits.data(), 2, 160, 1));  // 0 rows
    // The shown size is set so that the lack of pixel rows is the one thing that stops this
    // picture.
    noRows->SetSize(SIZE{160, 10});
    const struct {
        const char* what;
        CSketchDIB* picture;
        SketchDrawingContext* ctx;
    } cases[] = {
        {"an 8-bit handheld", inside.get(), &eightBits},
        {"shown 0 wide", noWidth.get(), &mono},
        {"no pixel rows", noRows.get(), &mono},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts at the opposite of the expected value, so a body that never ran would be noticed.
        uint32_t result = 0;
        EXPECT_TRUE(Record([&] { result = c.picture->Send(*c.ctx); }).empty());
        // A result of 1 means that the picture could not be turned into a message. The next test
        // covers pictures that are merely out of view, where the result is 0.
        EXPECT_EQ(result, 1u);
    }
}

TEST_F(PictureTest, APictureWithNoWholePixelInsideTheClipSendsNothingAndSucceeds)
{
    // Four drawing units per handheld pixel; the clip's right edge lies in the middle of a pixel.
    const MapperBase handheld(Point_t(0, 0), 4.0f);
    // 162 units are 40.5 handheld pixels.
    Rect_t clip(0, 0, 162, 160);
    SketchDrawingContext mono(nullptr, &handheld, &clip);
    mono.GetTarget().SetInterfaceParams(1, 160, false);
    SketchDrawingContext colour(nullptr, &handheld, &clip);
    colour.GetTarget().SetInterfaceParams(24, 0x7FFFFFFF, true);
    SketchDrawingContext noScale = HandheldContext(1, 160, false, 0.0f);

    const DIBPtr dib = HalvesDIB(30, 20);  // shown 120 x 80: four drawing units per picture pixel
    // Its visible part runs from 161 to 162. Both edges fall into handheld pixel 40, so the width
    // is 0 for the monochrome target. For the colour target, one unit is less than the four of a
    // picture pixel.
    const auto sliver = Picture(dib, Point_t(161, 40), SIZE{120, 80});   // one drawing unit inside
    // Taken down to whole handheld pixels, the edges are 39 to 40 both ways. That is a single bit,
    // and only whole bytes are sent.
    const auto corner = Picture(dib, Point_t(156, 158), SIZE{120, 80});  // 1 x 1 handheld pixels
    // The edges 150 and 162 become 37 and 40. 3 x 20 = 60 bits hold 7 whole bytes, so this one
    // does send.
    const auto narrow = Picture(dib, Point_t(150, 0), SIZE{120, 80});    // 3 x 20: a few whole bytes
    const auto outside = Picture(dib, Point_t(500, 500), SIZE{120, 80});
    const auto inside = Picture(dib, Point_t(0, 0), SIZE{120, 80});
    const struct {
        const char* what;
        CSketchDIB* picture;
        SketchDrawingContext* ctx;
        bool sends;
    } cases[] = {
        {"a sliver inside one handheld pixel", sliver.get(), &mono, false},
        {"a sliver inside one picture pixel", sliver.get(), &colour, false},
        {"a corner of fewer pixels than fill a byte", corner.get(), &mono, false},
        {"wholly outside, monochrome", outside.get(), &mono, false},
        {"wholly outside, colour", outside.get(), &colour, false},
        {"at a scale that maps nothing", inside.get(), &noScale, false},
        {"a narrow part, monochrome", narrow.get(), &mono, true},
        {"a narrow part, colour", narrow.get(), &colour, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        uint32_t result = 1;
        // The recording has to be empty exactly where the case says that nothing is sent. The
        // result below is 0 either way, so a caller cannot tell from it whether a message went
        // out.
        EXPECT_EQ(Record([&] { result = c.picture->Send(*c.ctx); }).empty(), !c.sends);
        EXPECT_EQ(result, 0u);
    }
}

// The header {kind, x, y, cx, cy} of a colour picture message and the picture that follows it.
struct ColourMessage {
    // Splits a recording into 6 bytes of framing, the 9-byte picture header and the picture
    // itself. It expects a single message and nothing after it.
    explicit ColourMessage(const Bytes& recorded)
    {
        EXPECT_GE(recorded.size(), 15u);
        // An expectation does not stop the constructor, and the fatal assertions cannot be used in
        // one. Without this return a short recording would be read past its end.
        if (recorded.size() < 15)
            return;
        EXPECT_EQ(recorded[0], CLIP_START_FRAGMENT_TRACE);
        EXPECT_EQ(recorded[1], CLIP_VARIABLE_DATA);
        const std::uint32_t length = (std::uint32_t{recorded[2]} << 24) | (std::uint32_t{recorded[3]} << 16) |
                                     (std::uint32_t{recorded[4]} << 8) | recorded[5];
        // The length covers what follows the two code bytes and the four length bytes.
        EXPECT_EQ(length, recorded.size() - 6);
        header.assign(recorded.begin() + 6, recorded.begin() + 15);
        picture.assign(recorded.begin() + 15, recorded.end());
    }
    Bytes header;
    Bytes picture;
};

TEST_F(PictureTest, ColourSendCropsToTheClip)
{
    struct Pixel {
        int x, y;  // y from the top
        COLORREF colour;
    };
    // In the second case the clip's corner (1300, 1100) is handheld pixel (325, 275), sent as 01
    // 45 and 01 13, and the visible 700 x 700 units are sent as 02 BC twice. The picture that
    // follows holds whole source pixels, 175 x 175 of them, as each covers four units.
    const struct {
        const char* what;
        DIBPtr dib;
        Point_t position;
        SIZE size;
        float scale;  // drawing units per handheld pixel
        Rect_t clip;
        Bytes header;  // x and y in handheld pixels, cx and cy (the visible part) in drawing units
        int width, height;
        std::vector<Pixel> pixels;
    } cases[] = {
        // clang-format off
        {"four columns black, black, red, white; the clip holds the right half",
         MakeDIB(4, 2, [](int x, int) { return x < 2 ? kBlack : x == 2 ? RGB(255, 0, 0) : kWhite; }), Point_t(0, 0),
         SIZE{40, 20}, 10.0f, Rect_t(20, 0, 40, 20), Bytes{LDFKIND_DIB, 0x00, 2, 0x00, 0x00, 0x00, 20, 0x00, 20}, 2, 2,
         {{0, 1, RGB(255, 0, 0)}, {1, 0, kWhite}}},
        // clang-format on
        // clang-format off
        {"300 x 200 at four units a pixel; the clip leaves columns 75 to 249 of rows 25 to 199",
         MakeDIB(300, 200, [](int x, int y) { return RGB(x & 0xFF, y, 7); }), Point_t(1000, 1000), SIZE{1200, 800},
         4.0f, Rect_t(1300, 1100, 2000, 2000),
         Bytes{LDFKIND_DIB, 0x01, 0x45, 0x01, 0x13, 0x02, 0xBC, 0x02, 0xBC}, 175, 175,
         {{0, 0, RGB(75, 25, 7)}, {174, 174, RGB(249, 199, 7)}}},
        // clang-format on
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto picture = Picture(c.dib, c.position, c.size);
        const MapperBase handheld(Point_t(0, 0), c.scale);
        Rect_t clip = c.clip;
        SketchDrawingContext clipped(nullptr, &handheld, &clip);
        clipped.GetTarget().SetInterfaceParams(24, 0x7FFFFFFF, true);

        uint32_t result = 1;
        const ColourMessage dib(Record([&] { result = picture->Send(clipped); }));
        EXPECT_EQ(result, 0u);
        EXPECT_EQ(dib.header, c.header);
        // Reads the sent bytes back through the ordinary constructor, with their exact length, so
        // a header that claims more rows than were sent would give an invalid picture. The false
        // argument leaves the bytes with the message.
        std::unique_ptr<CSketchDIB> sent(
            CreateSketchDIB(reinterpret_cast<BITMAPINFO*>(const_cast<std::uint8_t*>(dib.picture.data())), nullptr,
                            false, dib.picture.size()));
        ASSERT_TRUE(sent->IsValid());
        EXPECT_EQ(sent->GetPixelWidth(), c.width);
        EXPECT_EQ(sent->GetPixelHeight(), c.height);
        // The corners of the crop are compared, where a shift by one row or column or an
        // upside-down picture would show.
        for (const Pixel& p : c.pixels)
            EXPECT_EQ(PixelAt(*sent, p.x, p.y), p.colour) << p.x << "," << p.y;
    }
}

TEST_F(PictureTest, ColourSendAsJPEGInHandheldPixels)
{
    const auto picture = Picture(HalvesDIB(16, 16), Point_t(80, 40), SIZE{64, 64});
    // The position (80, 40) becomes (20, 10) at four units per pixel, while the size stays 64 x 64
    // in drawing units.
    SketchDrawingContext ctx = HandheldContext(24, 0x7FFFFFFF, true, 4.0f, Point_t(0, 0), Point_t(0, 0));
    ctx.GetTarget().SetTxImageType(SketchTargetInterface::TX_IMAGE_JPEG);
    uint32_t result = 1;
    const ColourMessage jpeg(Record([&] { result = picture->Send(ctx); }));
    EXPECT_EQ(result, 0u);
    // No clip: the whole picture, its position in handheld pixels, its shown size in drawing units.
    EXPECT_EQ(jpeg.header, (Bytes{LDFKIND_JPEG, 0x00, 20, 0x00, 10, 0x00, 64, 0x00, 64}));
    ASSERT_GE(jpeg.picture.size(), 2u);
    EXPECT_EQ(jpeg.picture[0], 0xFF);
    EXPECT_EQ(jpeg.picture[1], 0xD8);
    // The two marker bytes do not prove much, so the whole stream is decoded as well.
    EXPECT_FALSE(DecodeImageFile(jpeg.picture.data(), jpeg.picture.size(), ImageFileType::JPEG).isNull());
}

// A recording file whose writes fail once the first message has gone.
class FailingFile : public CMemFile {
public:
    void Write(const void* buffer, std::size_t count) override
    {
        // Counts calls, not bytes: the first write goes through to the memory file and the second
        // throws. The test below thus depends on a recorded send making at least two writes.
        if (++writes > 1)
            throw CFileException("disk full", 28);
        CMemFile::Write(buffer, count);
    }

private:
    int writes = 0;
};

TEST_F(PictureTest, FailedRecordingWriteReachesTheCaller)
{
    const auto picture = Picture(HalvesDIB(8, 2), Point_t(0, 0), SIZE{8, 2});
    static SketchDrawingContext* s_ctx;
    static CSketchDIB* s_picture;
    SketchDrawingContext ctx = HandheldContext(1, 160, false, 1.0f);
    s_ctx = &ctx;
    s_picture = picture.get();
    FailingFile file;
    // The exception is thrown deep inside Send and has to pass through both the picture code and
    // the recording code, so neither may swallow it.
    EXPECT_THROW(CZovApp::ZovSaveToFile(file, [] { s_picture->Send(*s_ctx); }), CFileException);
}

// ---- Crops ------------------------------------------------------------------------------------------------------

TEST_F(PictureTest, CopyDIBCropsTheNamedPart)
{
    // 10 x 10 pixels shown at (100, 100) as 50 x 50: 5 drawing units per pixel; white with a red pixel at (4, 6).
    const auto picture =
        Picture(MakeDIB(10, 10, [](int x, int y) { return x == 4 && y == 6 ? RGB(255, 0, 0) : kWhite; }),
                Point_t(100, 100), SIZE{50, 50});
    // (120 - 100) / 5 = 4 and (125 - 100) / 5 = 5, so the crop starts at pixel (4, 5) and runs to
    // the picture's edge at 10, which makes it 6 x 5. The red pixel at (4, 6) moves to (0, 1).
    const std::unique_ptr<CSketchDIB> part = picture->CopyDIB(120, 125, 150, 150);
    ASSERT_TRUE(part && part->IsValid());
    EXPECT_EQ(part->GetPixelWidth(), 6);
    EXPECT_EQ(part->GetPixelHeight(), 5);
    EXPECT_EQ(PixelAt(*part, 0, 1), RGB(255, 0, 0));
    EXPECT_EQ(part->GetSize(), (SIZE{0, 0})) << "position and size are the caller's";

    // The part must lie wholly inside the picture, which spans 100 to 150. One unit too far on the
    // left, or on the right in the next call, gives null instead of a trimmed crop.
    EXPECT_EQ(picture->CopyDIB(99, 100, 150, 150), nullptr);
    EXPECT_EQ(picture->CopyDIB(100, 100, 151, 150), nullptr);
    EXPECT_EQ(picture->CopyDIB(120, 120, 122, 150), nullptr) << "less than a pixel wide";
    // A picture shown 0 x 0 has no scale from units to pixels, so the call must give up before it
    // divides by the size.
    const auto hidden = Picture(HalvesDIB(4, 4), Point_t(0, 0), SIZE{0, 0});
    EXPECT_EQ(hidden->CopyDIB(0, 0, 0, 0), nullptr);
}

// ---- Global memory blocks ---------------------------------------------------------------------------------------

TEST_F(PictureTest, DIBHandleCopies)
{
    const DIBPtr dib = HalvesDIB(8, 2);
    const unsigned size = CSketchDIB::GetDIBSize(dib.get());
    // Two rows of 8 pixels take 24 bytes each, already a multiple of 4.
    EXPECT_EQ(size, 40u + 2 * 24);
    EXPECT_EQ(CSketchDIB::GetDIBSize(nullptr), 0u);

    const GlobalBlockPtr block = CSketchDIB::CopyDIBToHandle(dib.get(), size);
    ASSERT_TRUE(block);
    unsigned copied = 0;
    // The copy is a raw pointer with two ways out: FreeDIBHandleCopy, or a handover to
    // CreateSketchDIB. Taking both would release it twice.
    unsigned char* copy = CopyDIBHandle(block.get(), &copied);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copied, size);
    EXPECT_EQ(std::memcmp(copy, dib.get(), size), 0);
    FreeDIBHandleCopy(copy);

    // The usual road: the copy is handed over to a new picture, which releases it.
    unsigned char* handedOver = CopyDIBHandle(block.get(), &copied);
    // The true argument hands the buffer over, so it must not be freed here.
    std::unique_ptr<CSketchDIB> picture(
        CreateSketchDIB(reinterpret_cast<BITMAPINFO*>(handedOver), nullptr, true, copied));
    EXPECT_TRUE(picture->IsValid());

    // A block of 0 bytes is treated like no block at all: the caller gets null, not an empty
    // buffer that it would have to release.
    const GlobalBlock empty(0);
    EXPECT_EQ(CopyDIBHandle(&empty, &copied), nullptr);
    EXPECT_EQ(CopyDIBHandle(nullptr, &copied), nullptr);
}

}  // namespace
