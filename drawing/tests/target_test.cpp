// The handheld target: the small/wide rule, the point messages on the wire, the colour table,
// the monochrome ink test and the picture headers.
#include <gtest/gtest.h>

#include "raziri/results.h"
#include "raziri/target.h"
#include "wire_recording.h"

namespace {

// The array carries no length of its own, so `length` must be the value GetBitmapHeader wrote in
// the same call that made `header`, and `header` must not be null.
std::vector<uint8_t> HeaderBytes(const std::unique_ptr<unsigned char[]>& header, unsigned short length)
{
    return std::vector<uint8_t>(header.get(), header.get() + length);
}

// A target is small only if its coordinates are unsigned, it has at most 8 bits a pixel and its
// maximum is below 255. The cases sit on those limits: 254 is small and 255 is not, 8 bits pass
// and 9 do not, and a sign alone makes the 160-pixel target wide.
TEST(TargetTest, SmallOrWide)
{
    struct Case {
        unsigned char bpp;
        unsigned max;
        bool isSigned;
        bool small;
    };
    const Case cases[] = {
        {1, 160, false, true},  {8, 200, false, true}, {8, 254, false, true},         {8, 255, false, false},
        {9, 100, false, false}, {1, 160, true, false}, {24, 0xFFFFFFFF, true, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SketchTargetInterface(c.bpp, c.max, c.isSigned).IsSmallTarget(), c.small)
            << int(c.bpp) << " " << c.max << " " << c.isSigned;
}

// The maximum is exclusive: with 160, x = 159 goes out as 9F while 160 and -1 are refused, and y
// is held to the same limit.
TEST(TargetTest, SmallTargetSendsTinyPointsInsideItsRangeOnly)
{
    const SketchTargetInterface mono(1, 160, false);
    uint32_t inside = 0, right = 0, left = 0, below = 0;
    // All six calls share one recording. The three messages expected from it therefore also prove
    // that the refused points sent nothing, not just that they returned IMGRES_NOTHING_DONE.
    const auto bytes = RecordMessages([&] {
        inside = mono.SendPoint(159, 0, GETCOL(1));
        right = mono.SendPoint(160, 0, GETCOL(1));
        left = mono.SendPoint(-1, 5, GETCOL(1));
        below = mono.SendPoint(5, 160, GETCOL(1));
        mono.SendPoint(3, 4, GETCOL(0));
        mono.SendPoint(3, 4, GETCOL(6));
    });
    EXPECT_EQ(ResultCode(inside), 0);
    EXPECT_EQ(right, IMGRES_NOTHING_DONE);
    EXPECT_EQ(left, IMGRES_NOTHING_DONE);
    EXPECT_EQ(below, IMGRES_NOTHING_DONE);
    // White is colour index 0, every other colour (light grey too) index 1.
    EXPECT_EQ(bytes, Bytes("17 9F 00 01  17 03 04 00  17 03 04 01"));
}

TEST(TargetTest, WideTargetSendsSixteenBitCoordinatesWithoutRangeCheck)
{
    const SketchTargetInterface colour(24, 0xFFFFFFFF, true);
    const auto bytes = RecordMessages([&] {
        colour.SendPoint(-5, 12, RGB(1, 2, 3));
        colour.SendPoint(70000, 0, GETCOL(2));
    });
    // Coordinates go high byte first and keep their low 16 bits: -5 becomes FF FB, and 70000
    // (0x11170) becomes 11 70. The colour follows as red, green, blue, so GETCOL(2), 0x000000FF as
    // a COLORREF, is sent as FF 00 00.
    EXPECT_EQ(bytes, Bytes("04 FF FB 00 0C 01 02 03  04 11 70 00 00 FF 00 00"));
}

TEST(TargetTest, ColourTable)
{
    const COLORREF expected[] = {0x00FFFFFF, 0x00000000, 0x000000FF, 0x0000FF00, 0x00FF0000,
                                 0x00B400FF, 0x00B4B4B4, 0x00969696, 0x00078D12};
    for (unsigned i = 0; i < 9; ++i)
        EXPECT_EQ(GETCOL(i), expected[i]) << i;
    // The table ends at index 8; an index past it gives white, the same as index 0, instead of
    // reading beyond the table.
    EXPECT_EQ(GETCOL(9), 0x00FFFFFFu);
    EXPECT_EQ(GETCOL(0xFFFFFFFF), 0x00FFFFFFu);
    EXPECT_EQ(GetRValue(GETCOL(2)), 255);
    EXPECT_EQ(GetGValue(GETCOL(2)), 0);
}

TEST(TargetTest, MapColourIsTheInkTestOfMonochromeTargets)
{
    SketchTargetInterface mono(1, 160, false);
    // A colour is ink (1) only when no channel exceeds its threshold. The default threshold is 128
    // inclusive, so 129 in a single channel is enough to make it paper (0).
    EXPECT_EQ(mono.MapColour(RGB(128, 128, 128)), 1u);
    EXPECT_EQ(mono.MapColour(RGB(129, 0, 0)), 0u);
    EXPECT_EQ(mono.MapColour(RGB(0, 0, 129)), 0u);
    ColourMapper strict(10, 10, 10);
    mono.SetMapThresholds(strict);
    // Red 20 would be ink under the default thresholds, so a 0 here shows that the new ones are in
    // use.
    EXPECT_EQ(mono.MapColour(RGB(20, 0, 0)), 0u);
    EXPECT_EQ(mono.MapColour(RGB(10, 10, 10)), 1u);

    const SketchTargetInterface colour(24, 0xFFFFFFFF, true);
    // Black would be 1 under the ink test; the 0 shows that a 24-bit target does not apply it.
    EXPECT_EQ(colour.MapColour(RGB(0, 0, 0)), 0u);
}

TEST(TargetTest, SetInterfaceParamsKeepsThresholdsAndTransferType)
{
    SketchTargetInterface t(1, 160, false);
    t.SetMapThresholds(ColourMapper(1, 2, 3));
    t.SetTxImageType(SketchTargetInterface::TX_IMAGE_JPEG);
    t.SetInterfaceParams(24, 0xFFFFFFFF, true);
    EXPECT_EQ(t.GetTargetBPP(), 24);
    EXPECT_EQ(t.GetTargetMax(), 0xFFFFFFFFu);
    EXPECT_TRUE(t.AreTargetCoordsSigned());
    EXPECT_EQ(t.GetTxImageType(), SketchTargetInterface::TX_IMAGE_JPEG);
    // The thresholds show only through a monochrome target's ink test, so the target is switched
    // back before they are checked.
    t.SetInterfaceParams(1, 160, false);
    // Red 2 is over its threshold of 1, though the default of 128 would let it pass. The next
    // colour equals all three thresholds and is ink.
    EXPECT_EQ(t.MapColour(RGB(2, 2, 3)), 0u);
    EXPECT_EQ(t.MapColour(RGB(1, 2, 3)), 1u);
}

TEST(TargetTest, PictureHeaders)
{
    const SketchTargetInterface wide(24, 0xFFFFFFFF, true);
    const SketchTargetInterface mono(1, 160, false);
    unsigned short length = 0;

    auto h = wide.GetBitmapHeader(Point_t(300, 2), SIZE{640, 480}, &length, SketchTargetInterface::TX_IMAGE_JPEG);
    // This has to stop the test on failure, because HeaderBytes reads through the pointer.
    ASSERT_TRUE(h);
    // One type byte, then x, y, width and height in two bytes each, high byte first: 300 is 01 2C,
    // 640 is 02 80, 480 is 01 E0. Only the type byte differs for a DIB, 03 in place of 01.
    EXPECT_EQ(HeaderBytes(h, length), Bytes("01 01 2C 00 02 02 80 01 E0"));
    h = wide.GetBitmapHeader(Point_t(300, 2), SIZE{640, 480}, &length, SketchTargetInterface::TX_IMAGE_DIB);
    EXPECT_EQ(HeaderBytes(h, length), Bytes("03 01 2C 00 02 02 80 01 E0"));

    // Cleared so that the 4 checked below can only come from the next call, not from the 9-byte
    // header before it.
    length = 0;
    // The cast picks the overload that takes a single number instead of a SIZE. A small target
    // gets one byte for each value: 10, 20 and 100 become 0A 14 64.
    h = mono.GetBitmapHeader(Point_t(10, 20), static_cast<unsigned short>(100), &length,
                             SketchTargetInterface::TX_IMAGE_DIB);
    EXPECT_EQ(length, 4);
    EXPECT_EQ(HeaderBytes(h, length), Bytes("00 0A 14 64"));
    h = wide.GetBitmapHeader(Point_t(10, 20), static_cast<unsigned short>(100), &length,
                             SketchTargetInterface::TX_IMAGE_DIB);
    EXPECT_EQ(length, 9);
    // The wide form keeps its nine bytes: the single number fills the width field and the height
    // field is zero.
    EXPECT_EQ(HeaderBytes(h, length), Bytes("03 00 0A 00 14 00 64 00 00"));

    // Only the low 16 bits of each value, two's complement for negative ones.
    h = wide.GetBitmapHeader(Point_t(-1, 0x12345), SIZE{0x10000, 1}, &length, SketchTargetInterface::TX_IMAGE_DIB);
    // A width of 0x10000 has no low bits left and arrives as 0, while 0x12345 arrives as 23 45.
    EXPECT_EQ(HeaderBytes(h, length), Bytes("03 FF FF 23 45 00 00 00 01"));
}

}  // namespace
