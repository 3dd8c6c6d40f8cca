#pragma once
// Pictures and glyphs packed into a few large textures so that a frame draws in few calls.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include <glm/glm.hpp>

#include "platform/Renderer.h"

namespace engine {

// Pictures by name ("UI/Panel" -> pixels); the program reads resources, tests feed pixels.
class PictureSource {
public:
    virtual ~PictureSource() = default;
    // The picture called `name`, or none when there is no such picture or it cannot be read.
    virtual std::optional<platform::PixelBuffer> Load(std::string_view name) = 0;
};

// A number no other atlas of this run has had.
std::uint64_t NextAtlasId();

// A place in an atlas texture.
struct AtlasFrame {
    platform::Texture* Texture = nullptr;
    glm::vec4 Uv{0, 0, 1, 1};  // u0, v0 (top-left), u1, v1
    int Width = 0, Height = 0;  // pixels
};

// Shelf-packs pixel pictures into pages of one size; each page is one renderer texture.
class TextureAtlas {
public:
    // Pages of `pageSize` x `pageSize` pixels made by `renderer`.
    explicit TextureAtlas(platform::Renderer& renderer, int pageSize = 2048) : _renderer(renderer), _pageSize(pageSize) {}
    // Copies `pixels` into a page (a new page when none has room) and returns where; a picture
    // larger than a page gets a page of its own size. Throws base::ArgumentException on a bad buffer.
    AtlasFrame Add(const platform::PixelBuffer& pixels);
    // As above, keeping `pixels` themselves until the upload instead of a copy.
    AtlasFrame Add(platform::PixelBuffer&& pixels);
    // Sends the pictures added since the last call to their textures (call once before drawing).
    void Upload();
    // Number of pages (textures).
    std::size_t PageCount() const { return _pages.size(); }

private:
    // A picture waiting for Upload, with where it goes in its page.
    struct PendingPicture {
        platform::PixelBuffer Pixels;
        platform::PixelRect Area;
    };
    // No copy of a page's pixels is kept: the texture holds them, and only pictures added since the
    // last Upload wait here.
    struct Page {
        std::unique_ptr<platform::Texture> Texture;
        int Width = 0, Height = 0;
        int ShelfX = 0, ShelfY = 0, ShelfHeight = 0;
        std::vector<PendingPicture> Pending;
        bool Own = false;  // holds one oversized picture
    };
    platform::Renderer& _renderer;
    int _pageSize;
    std::vector<Page> _pages;
};

// Sprites by name, loaded from a picture source once and packed into an atlas.
class SpriteAtlas {
public:
    SpriteAtlas(platform::Renderer& renderer, PictureSource& pictures, int pageSize = 2048)
        : _atlas(renderer, pageSize), _pictures(pictures), _id(NextAtlasId()) {}
    // Tells this atlas from every other one made by the program, also one at a freed one's address.
    std::uint64_t Id() const { return _id; }
    // The sprite `name`, loading it on first use; none when the source has no such picture.
    std::optional<AtlasFrame> Find(std::string_view name);
    // Packs pictures given as pixels under `name` (replacing nothing already there).
    AtlasFrame Add(const std::string& name, const platform::PixelBuffer& pixels);
    // Sends new pixels to the textures.
    void Upload() { _atlas.Upload(); }
    // Number of atlas pages.
    std::size_t PageCount() const { return _atlas.PageCount(); }

private:
    TextureAtlas _atlas;
    PictureSource& _pictures;
    std::map<std::string, std::optional<AtlasFrame>, std::less<>> _frames;
    std::uint64_t _id;
};

// Line metrics of a font at one size, in pixels.
struct FontMetrics {
    float Ascent = 0;      // baseline to the top of the tallest glyph
    float Descent = 0;     // baseline to the bottom (positive down)
    float LineHeight = 0;  // baseline to baseline
};

// One rasterised glyph: white pixels with coverage in alpha.
struct GlyphImage {
    platform::PixelBuffer Pixels;  // may be empty (a space)
    float BearingX = 0;            // pen position to the bitmap's left edge
    float BearingY = 0;            // baseline to the bitmap's top edge (up)
    float Advance = 0;             // pen movement to the next glyph
};

// Rasterises glyphs of the program's font; the platform font adapts to this.
class GlyphSource {
public:
    virtual ~GlyphSource() = default;
    // The glyph of `codepoint` at `size` pixels; none when the font lacks it.
    virtual std::optional<GlyphImage> Render(char32_t codepoint, int size, bool bold) = 0;
    // The font's line metrics at `size`.
    virtual FontMetrics Metrics(int size, bool bold) = 0;
};

// A glyph as laid out: its place in the atlas and its metrics.
struct CachedGlyph {
    std::optional<AtlasFrame> Frame;  // none for glyphs without pixels
    float BearingX = 0, BearingY = 0, Advance = 0;
};

// Glyphs rasterised once and kept in an atlas.
class GlyphAtlas {
public:
    GlyphAtlas(platform::Renderer& renderer, GlyphSource& source, int pageSize = 1024)
        : _atlas(renderer, pageSize), _source(source), _id(NextAtlasId()) {}
    // Tells this atlas from every other one made by the program (layouts made with it point into it).
    std::uint64_t Id() const { return _id; }
    // The glyph, rasterised on first use; a missing glyph falls back to '?' and then to nothing.
    const CachedGlyph& Get(char32_t codepoint, int size, bool bold);
    // Line metrics (cached).
    FontMetrics Metrics(int size, bool bold);
    // Sends new glyph pixels to the textures.
    void Upload() { _atlas.Upload(); }
    // Number of glyphs rasterised so far.
    std::size_t GlyphCount() const { return _glyphs.size(); }

private:
    TextureAtlas _atlas;
    GlyphSource& _source;
    std::map<std::tuple<char32_t, int, bool>, CachedGlyph> _glyphs;
    std::map<std::pair<int, bool>, FontMetrics> _metrics;
    std::uint64_t _id;
};

}  // namespace engine
