// The texture atlas keeps no copy of its pages: pictures reach the page's texture at Upload, each
// once, at the place its frame names, and the rest of a page stays transparent.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/Atlas.h"

namespace {

// A texture that applies every update to a picture of its own, so that a test can look at it.
class PageTexture : public platform::Texture {
public:
    explicit PageTexture(const platform::PixelBuffer& pixels) : Image(pixels) {}
    int Width() const override { return Image.Width; }
    int Height() const override { return Image.Height; }
    void Update(const platform::PixelBuffer& pixels, platform::PixelRect area) override {
        if (area.W == 0 || area.H == 0) area = {0, 0, Image.Width, Image.Height};
        ASSERT_EQ(pixels.Width, area.W);
        ASSERT_EQ(pixels.Height, area.H);
        for (int y = 0; y < area.H; ++y)
            for (int x = 0; x < area.W * 4; ++x)
                Image.Pixels[static_cast<std::size_t>((area.Y + y) * Image.Width * 4 + area.X * 4 + x)] =
                    pixels.Pixels[static_cast<std::size_t>(y * pixels.Width * 4 + x)];
        ++Updates;
    }
    void SetBlendMode(platform::BlendMode) override {}
    bool IsRenderTarget() const override { return false; }

    platform::PixelBuffer Image;
    int Updates = 0;
};

class PageRenderer : public platform::Renderer {
public:
    const char* BackendName() const override { return "pages"; }
    int OutputWidth() const override { return 64; }
    int OutputHeight() const override { return 64; }
    std::unique_ptr<platform::Texture> CreateTexture(const platform::PixelBuffer& pixels) override {
        auto texture = std::make_unique<PageTexture>(pixels);
        Textures.push_back(texture.get());
        return texture;
    }
    std::unique_ptr<platform::Texture> CreateRenderTarget(int, int) override { return nullptr; }
    void SetRenderTarget(platform::Texture*) override {}
    void Clear(platform::Rgba8) override {}
    void SetClip(const platform::PixelRect*) override {}
    void DrawGeometry(platform::Texture*, std::span<const platform::Vertex>, std::span<const int>) override {}
    platform::PixelBuffer ReadPixels() override { return {}; }
    void Present() override {}

    std::vector<PageTexture*> Textures;
};

platform::PixelBuffer Filled(int width, int height, std::uint8_t value) {
    platform::PixelBuffer pixels;
    pixels.Width = width;
    pixels.Height = height;
    pixels.Pixels.assign(static_cast<std::size_t>(width * height * 4), value);
    return pixels;
}

// The byte at pixel (x, y), channel 0, of a page.
std::uint8_t At(const PageTexture& page, int x, int y) {
    return page.Image.Pixels[static_cast<std::size_t>((y * page.Image.Width + x) * 4)];
}

}  // namespace

TEST(TextureAtlas, PicturesReachTheirPlaceAtUploadOnceAndThePaddingStaysClear) {
    PageRenderer renderer;
    engine::TextureAtlas atlas(renderer, 16);
    const engine::AtlasFrame first = atlas.Add(Filled(4, 3, 10));
    const engine::AtlasFrame second = atlas.Add(Filled(5, 2, 20));
    ASSERT_EQ(renderer.Textures.size(), 1u);
    PageTexture& page = *renderer.Textures[0];
    EXPECT_EQ(page.Updates, 0) << "nothing is sent before Upload";
    EXPECT_EQ(At(page, 0, 0), 0);

    atlas.Upload();
    EXPECT_EQ(page.Updates, 2);
    EXPECT_EQ(first.Texture, &page);
    EXPECT_EQ(second.Texture, &page);
    // Side by side on one shelf with a pixel of padding between them.
    EXPECT_FLOAT_EQ(first.Uv.x, 0.0f);
    EXPECT_FLOAT_EQ(second.Uv.x, 5.0f / 16.0f);
    EXPECT_EQ(At(page, 0, 0), 10);
    EXPECT_EQ(At(page, 3, 2), 10);
    EXPECT_EQ(At(page, 4, 0), 0) << "padding";
    EXPECT_EQ(At(page, 5, 0), 20);
    EXPECT_EQ(At(page, 9, 1), 20);
    EXPECT_EQ(At(page, 5, 2), 0);

    atlas.Upload();
    EXPECT_EQ(page.Updates, 2) << "an upload with nothing new sends nothing";

    // A picture that does not fit the shelf starts the next one, below the tallest of the first.
    const engine::AtlasFrame third = atlas.Add(Filled(10, 2, 30));
    atlas.Upload();
    EXPECT_EQ(page.Updates, 3);
    EXPECT_FLOAT_EQ(third.Uv.y, 4.0f / 16.0f);
    EXPECT_EQ(At(page, 0, 4), 30);
    EXPECT_EQ(At(page, 0, 0), 10) << "earlier pictures stay";
}

TEST(TextureAtlas, AFullPageOpensAnotherAndAnOversizedPictureGetsItsOwn) {
    PageRenderer renderer;
    engine::TextureAtlas atlas(renderer, 8);
    atlas.Add(Filled(7, 7, 1));
    const engine::AtlasFrame next = atlas.Add(Filled(7, 7, 2));
    const engine::AtlasFrame large = atlas.Add(Filled(12, 9, 3));
    atlas.Upload();
    ASSERT_EQ(atlas.PageCount(), 3u);
    EXPECT_EQ(next.Texture, renderer.Textures[1]);
    EXPECT_EQ(At(*renderer.Textures[1], 6, 6), 2);
    EXPECT_EQ(large.Texture, renderer.Textures[2]);
    EXPECT_EQ(renderer.Textures[2]->Width(), 13);
    EXPECT_EQ(At(*renderer.Textures[2], 11, 8), 3);
}
