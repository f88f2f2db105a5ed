// The window's area in a screen cast frame, the copy out of a mapped buffer and the
// conversion to an image.
#include "capture/portal/raw_frame.h"

#include <QColor>

#include <gtest/gtest.h>

#include <vector>

namespace zix {
namespace {

TEST(WindowArea, CropRegionInsideTheFrameOrTheWholeFrame) {
    const QSize monitor(1600, 900);
    struct Case {
        const char* what;
        std::optional<QRect> crop;
        QRect expected;
    };
    const std::vector<Case> cases = {
            {"no region", std::nullopt, QRect(0, 0, 1600, 900)},
            {"window at an offset", QRect(197, 83, 1206, 733), QRect(197, 83, 1206, 733)},
            {"window past the right and bottom edges", QRect(1500, 800, 300, 200),
             QRect(1500, 800, 100, 100)},
            {"window partly above and left", QRect(-20, -10, 100, 50), QRect(0, 0, 80, 40)},
            {"empty region", QRect(10, 10, 0, 0), QRect(0, 0, 1600, 900)},
            {"region wholly outside", QRect(2000, 1000, 50, 50), QRect(0, 0, 1600, 900)},
    };
    for (const Case& each : cases) {
        EXPECT_EQ(windowArea(monitor, each.crop), each.expected) << each.what;
    }
}

// A BGRx buffer whose pixel (x, y) holds blue x, green y, red 7 and a padding byte of 0.
std::vector<uchar> gradientBuffer(QSize size, qsizetype stride) {
    std::vector<uchar> bytes(size_t(stride * size.height()), 0xee);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            uchar* pixel = bytes.data() + y * stride + x * 4;
            pixel[0] = uchar(x);
            pixel[1] = uchar(y);
            pixel[2] = 7;
            pixel[3] = 0;
        }
    }
    return bytes;
}

TEST(CopyArea, CopiesTheCroppedRowsAndConvertsToAnOpaqueImage) {
    const QSize size(64, 48);
    const qsizetype stride = 64 * 4 + 32;  // rows padded, as buffers may be
    const std::vector<uchar> buffer = gradientBuffer(size, stride);
    RawFrame frame;
    ASSERT_TRUE(copyArea(buffer.data(), qsizetype(buffer.size()), stride, QRect(10, 5, 20, 30),
                         PixelLayout::bgrx, frame));
    EXPECT_EQ(frame.size, QSize(20, 30));
    EXPECT_EQ(frame.stride, 20 * 4);

    const QImage image = frameImage(frame);
    ASSERT_EQ(image.format(), QImage::Format_RGB32);
    ASSERT_EQ(image.size(), QSize(20, 30));
    // The padding byte was 0: the image must still be opaque, with the source's colours.
    EXPECT_EQ(image.pixel(0, 0), qRgba(7, 5, 10, 255));
    EXPECT_EQ(image.pixel(19, 29), qRgba(7, 34, 29, 255));
    EXPECT_EQ(image.convertToFormat(QImage::Format_RGBA8888).pixelColor(3, 4).alpha(), 255);
}

TEST(CopyArea, RefusesAnAreaTheBufferDoesNotHoldAndKeepsTheFrame) {
    const QSize size(32, 16);
    const qsizetype stride = 32 * 4;
    const std::vector<uchar> buffer = gradientBuffer(size, stride);
    RawFrame frame;
    ASSERT_TRUE(copyArea(buffer.data(), qsizetype(buffer.size()), stride, QRect(0, 0, 8, 8),
                         PixelLayout::bgrx, frame));
    const RawFrame before = frame;
    const qsizetype bytes = qsizetype(buffer.size());
    // Past the last row, past a row's end, a short buffer, no data, an empty area.
    EXPECT_FALSE(
            copyArea(buffer.data(), bytes, stride, QRect(0, 10, 8, 8), PixelLayout::bgrx, frame));
    EXPECT_FALSE(
            copyArea(buffer.data(), bytes, stride, QRect(30, 0, 8, 8), PixelLayout::bgrx, frame));
    EXPECT_FALSE(copyArea(buffer.data(), bytes - 1, stride, QRect(0, 8, 32, 8), PixelLayout::bgrx,
                          frame));
    EXPECT_FALSE(copyArea(nullptr, bytes, stride, QRect(0, 0, 8, 8), PixelLayout::bgrx, frame));
    EXPECT_FALSE(copyArea(buffer.data(), bytes, stride, QRect(), PixelLayout::bgrx, frame));
    EXPECT_EQ(frame.pixels, before.pixels);
    EXPECT_EQ(frame.size, before.size);
}

TEST(FrameImage, EveryLayoutGivesTheSameColours) {
    // One pixel of red 200, green 100, blue 50, fully opaque, in each byte order.
    struct Case {
        PixelLayout layout;
        QByteArray bytes;
        QImage::Format format;
    };
    const std::vector<Case> cases = {
            {PixelLayout::bgrx, QByteArray("\x32\x64\xc8\x00", 4), QImage::Format_RGB32},
            {PixelLayout::rgbx, QByteArray("\xc8\x64\x32\x11", 4), QImage::Format_RGB32},
            {PixelLayout::bgra, QByteArray("\x32\x64\xc8\xff", 4), QImage::Format_ARGB32},
            {PixelLayout::rgba, QByteArray("\xc8\x64\x32\xff", 4), QImage::Format_ARGB32},
    };
    for (const Case& each : cases) {
        RawFrame frame{each.bytes, QSize(1, 1), 4, each.layout, QSize(1, 1)};
        const QImage image = frameImage(frame);
        ASSERT_FALSE(image.isNull()) << int(each.layout);
        EXPECT_EQ(image.format(), each.format) << int(each.layout);
        EXPECT_EQ(image.pixel(0, 0), qRgba(200, 100, 50, 255)) << int(each.layout);
    }
}

TEST(FrameImage, ShortOrEmptyFramesGiveNoImage) {
    EXPECT_TRUE(frameImage(RawFrame{}).isNull());
    EXPECT_TRUE(frameImage(RawFrame{QByteArray(15, '\0'), QSize(2, 2), 8, PixelLayout::bgrx,
                                    QSize(2, 2)})
                        .isNull());
    EXPECT_TRUE(frameImage(RawFrame{QByteArray(16, '\0'), QSize(2, 2), 4, PixelLayout::bgrx,
                                    QSize(2, 2)})
                        .isNull());
}

}  // namespace
}  // namespace zix
