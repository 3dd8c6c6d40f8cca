/*
 * Checks that pictures survive a trip through encoding and decoding, on disk and in memory, and
 * that malformed input ends in an exception instead of a picture. The fixture tests write into a
 * temporary folder, then compare the decoded buffer with expected bytes, four per pixel in red,
 * green, blue, alpha order. SVG text is drawn at its own size or at a requested one, and sampled
 * at chosen points. The last test needs no folder: it hands pseudo-random bytes straight to the
 * decoder.
 */
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "support/TempFolder.h"
#include "base/Exceptions.h"
#include "platform/Pictures.h"

using namespace platform;
namespace fs = std::filesystem;

namespace {

class PictureFiles : public TempFolderTest {
protected:
    PictureFiles() : TempFolderTest("pictures") {}
    // The stream is a temporary, so it is flushed and closed at the end of its statement. The file
    // is therefore complete before the returned path can be read.
    fs::path Write(const std::string& name, const std::string& contents) {
        std::ofstream(folder / name, std::ios::binary) << contents;
        return folder / name;
    }
};

// The span points into the string's own memory, so the string must outlive its use. The length
// comes from the string, so zero bytes inside it count as data.
std::span<const std::uint8_t> Bytes(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Rows lie one after another with no padding: in a picture 40 wide, pixel (5, 5) starts at byte (5
// * 40 + 5) * 4 = 820. Nothing checks the range here, so callers assert the picture's size first.
std::array<std::uint8_t, 4> At(const PixelBuffer& pixels, int x, int y) {
    const auto* p = &pixels.Pixels[(static_cast<std::size_t>(y) * pixels.Width + x) * 4];
    return {p[0], p[1], p[2], p[3]};
}

// A 4 x 2 picture with a distinct colour in every pixel, some of them translucent.
PixelBuffer Pattern() {
    PixelBuffer pixels{4, 2, {}};
    // Pixel 3 becomes {90, 195, 21, 255}. The largest index, 7, gives 210, 115 and 49, so no
    // channel wraps round in its byte. Even pixels get alpha 100, odd ones 255.
    for (int i = 0; i < 8; ++i)
        pixels.Pixels.insert(pixels.Pixels.end(), {static_cast<std::uint8_t>(i * 30), static_cast<std::uint8_t>(255 - i * 20),
                                                   static_cast<std::uint8_t>(i * 7), static_cast<std::uint8_t>(i % 2 ? 255 : 100)});
    return pixels;
}

// Red on the left half, a left-to-right gradient band at the bottom given in percentages.
const std::string Svg = R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="20" viewBox="0 0 10 20">
  <defs><linearGradient id="g" x1="0%" y1="0%" x2="100%" y2="0%">
    <stop offset="0%" stop-color="#000000"/><stop offset="100%" stop-color="#ffffff"/></linearGradient></defs>
  <rect x="0" y="0" width="5" height="10" fill="#ff0000"/>
  <rect x="0" y="15" width="10" height="5" fill="url(#g)"/>
</svg>)svg";

}  // namespace

// Comparing every byte also catches colour lost to premultiplied alpha: red 60 at alpha 100 would
// be stored as 24 and come back as 61.
TEST_F(PictureFiles, PngWrittenAndReadBackIsExact) {
    const PixelBuffer original = Pattern();
    const fs::path path = folder / "shot.png";
    SavePng(original, path);
    const PixelBuffer fromFile = LoadPicture(path);
    EXPECT_EQ(fromFile.Width, 4);
    EXPECT_EQ(fromFile.Height, 2);
    EXPECT_EQ(fromFile.Pixels, original.Pixels);

    const auto encoded = EncodePng(original);
    // A PNG signature alone takes eight bytes. Stopping here on a shorter result keeps the index
    // below within the buffer.
    ASSERT_GT(encoded.size(), 8u);
    EXPECT_EQ(encoded[1], 'P');
    EXPECT_EQ(DecodePicture(encoded).Pixels, original.Pixels);
}

TEST_F(PictureFiles, PalettePngReadsBackAsItsColoursAndRefusesMalformedPictures) {
    // Two rows of three: each pixel shows its palette entry, translucent ones included.
    const IndexedPicture picture{3, 2, {0, 1, 2, 2, 1, 0}, {{10, 20, 30, 255}, {200, 100, 0, 255}, {0, 255, 0, 128}}};
    const fs::path path = folder / "palette.png";
    SavePng(picture, path);
    std::ifstream file(path, std::ios::binary);
    // Byte 25 is the last one needed: 8 bytes of signature, 8 of chunk length and name, 4 each for
    // width and height, then the bit depth at 24 and the colour type at 25.
    std::string head(26, '\0');
    file.read(head.data(), 26);
    EXPECT_EQ(head[25], 3) << "PNG colour type 3: a palette picture";
    const PixelBuffer back = LoadPicture(path);
    ASSERT_EQ(back.Width, 3);
    ASSERT_EQ(back.Height, 2);
    // The index runs row by row. Pixel 4 is column 1 of row 1, its index is 1, and so it must read
    // back as {200, 100, 0, 255}.
    for (int i = 0; i < 6; ++i) {
        const Rgba8 want = picture.Palette[picture.Indices[static_cast<std::size_t>(i)]];
        EXPECT_EQ(At(back, i % 3, i / 3), (std::array<std::uint8_t, 4>{want.R, want.G, want.B, want.A})) << "pixel " << i;
    }

    struct Case {
        const char* Why;
        IndexedPicture Picture;
    };
    // Six pixels need six indices, so two are too few. Index 1 is already out of range for a
    // palette of one colour, and 257 is one more than a PNG palette can hold.
    const Case malformed[] = {
        {"too few indices", {3, 2, {0, 1}, {{0, 0, 0, 255}}}},
        {"an index beyond the palette", {1, 1, {1}, {{0, 0, 0, 255}}}},
        {"no palette", {1, 1, {0}, {}}},
        {"a palette of 257 colours", {1, 1, {0}, std::vector<Rgba8>(257)}},
        {"no pixels", {0, 0, {}, {{0, 0, 0, 255}}}},
    };
    for (const Case& c : malformed) EXPECT_THROW(SavePng(c.Picture, folder / "bad.png"), base::ArgumentException) << c.Why;
    // The malformed cases share one file name, so a single check after the loop shows that none of
    // them left a file behind.
    EXPECT_FALSE(fs::exists(folder / "bad.png"));
    // A folder where the file should go: the write fails with a clear error.
    fs::create_directory(folder / "taken.png");
    EXPECT_THROW(SavePng(picture, folder / "taken.png"), base::Exception);
}

TEST_F(PictureFiles, SvgIsDrawnAtTheRequestedSize) {
    const fs::path path = Write("shape.svg", Svg);
    const PixelBuffer natural = LoadPicture(path);
    EXPECT_EQ(natural.Width, 10);
    EXPECT_EQ(natural.Height, 20);

    // Four times the natural size in both directions: the red rectangle covers columns 0 to 19 and
    // rows 0 to 39, the gradient band rows 60 to 79.
    const PixelBuffer large = LoadPicture(path, {40, 80});
    ASSERT_EQ(large.Width, 40);
    ASSERT_EQ(large.Height, 80);
    EXPECT_EQ(At(large, 5, 5), (std::array<std::uint8_t, 4>{255, 0, 0, 255}));
    EXPECT_EQ(At(large, 30, 5)[3], 0);  // nothing drawn there
    // The gradient runs dark to light across the band.
    EXPECT_LT(At(large, 2, 75)[0], 60);
    // Column 37 lies about 94% of the way across, near red 239, and column 2 about 6%, near 16.
    // The loose limits leave room for differences in how the gradient is sampled.
    EXPECT_GT(At(large, 37, 75)[0], 200);

    // Without width and height the size comes from the view box, whose numbers may be separated by
    // commas as well as spaces.
    const std::string viewBoxOnly = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0,0,8,4"><rect width="8" height="4"/></svg>)";
    EXPECT_EQ(DecodePicture(Bytes(viewBoxOnly)).Width, 8);
    // A zero side is worked out from the other: 30 is three times the natural width of 10, so the
    // height becomes 3 * 20 = 60.
    const PixelBuffer byWidth = DecodePicture(Bytes(Svg), {30, 0});  // one side keeps proportions
    EXPECT_EQ(byWidth.Width, 30);
    EXPECT_EQ(byWidth.Height, 60);
}

TEST_F(PictureFiles, BrokenOrMissingPicturesGiveClearErrors) {
    // The PNG case passes its length of 16 because the text holds zero bytes that would otherwise
    // end it early. It stops right after the header chunk's name, before any width or height.
    const struct {
        const char* name;
        std::string contents;
    } cases[] = {
        {"garbage.png", "this is not a picture at all"},
        {"cut.png", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)},
        {"sizeless.svg", "<svg xmlns='http://www.w3.org/2000/svg' width='0' height='0'><rect width='1' height='1'/></svg>"},
        {"relative.svg", "<svg xmlns='http://www.w3.org/2000/svg' width='50%' height='50%'></svg>"},
        {"unclosed.svg", "<svg xmlns='http://www.w3.org/2000/svg"},
        {"cut.svg", "<svg width='10' height='10'"},
        {"empty.png", ""},
    };
    for (const auto& c : cases) {
        const fs::path path = Write(c.name, c.contents);
        try {
            LoadPicture(path);
            // Records the failure without leaving the loop, so the remaining cases still run.
            ADD_FAILURE() << c.name << " loaded";
        } catch (const base::Exception& e) {
            // The message must name the file, so that whoever reads it can tell which picture was
            // refused.
            EXPECT_NE(std::string(e.what()).find(c.name), std::string::npos) << e.what();
        }
    }
    try {
        LoadPicture(folder / "absent.svg");
        ADD_FAILURE() << "a missing file loaded";
    } catch (const base::Exception& e) {
        EXPECT_EQ(std::string(e.what()), "Picture not found: " + (folder / "absent.svg").string());
    }
    EXPECT_THROW(DecodePicture(Bytes(Svg), {-1, 5}), base::ArgumentException);
    // A picture of 2 x 2 needs 16 bytes and gets 3. The size must be checked before the encoder
    // reads past the end.
    EXPECT_THROW(SavePng(PixelBuffer{2, 2, std::vector<std::uint8_t>(3)}, folder / "x.png"), base::ArgumentException);
    // The picture is valid here and only the folder is missing: saving does not create parent
    // folders.
    EXPECT_THROW(SavePng(Pattern(), folder / "no-such-folder" / "x.png"), base::Exception);
}

TEST(Pictures, ScrambledFilesFailCleanly) {
    // Valid openings followed by noise: every one must give a picture or a base::Exception.
    const std::string openings[] = {std::string("\x89PNG\r\n\x1a\n", 8), "<svg width='10' height='10'>",
                                    "<svg viewBox='0 0 4 4'><path d='M", "GIF89a", "BM"};
    // A fixed start value gives the same bytes on every run, so a failure can be repeated.
    std::uint32_t state = 12345;
    // Unsigned arithmetic wraps at 32 bits by definition, which this generator depends on.
    auto next = [&] { return state = state * 1664525u + 1013904223u; };
    for (const auto& opening : openings) {
        for (int round = 0; round < 40; ++round) {
            std::string bytes = opening;
            // Gives 0 to 299, so a round may consist of the opening alone.
            const int length = static_cast<int>(next() % 300);
            // Takes the top byte because the low bits of such a generator repeat after very few
            // steps; the lowest one merely alternates.
            for (int i = 0; i < length; ++i) bytes.push_back(static_cast<char>(next() >> 24));
            // An exception of another type passes the handler below and fails the test.
            try {
                const PixelBuffer pixels = DecodePicture(Bytes(bytes), {16, 16});
                EXPECT_EQ(pixels.Pixels.size(), static_cast<std::size_t>(pixels.Width) * pixels.Height * 4);
            } catch (const base::Exception&) {
            }
        }
    }
}
