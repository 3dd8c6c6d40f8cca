/*
 * Packs pictures into rows, or shelves, on texture pages and hands out frames that point at them.
 * Adding only reserves a place and queues the pixels; Upload later writes them to the texture, so
 * it must run before a new frame is drawn. The sprite and glyph atlases each sit on a packer of
 * their own and cache results by key, failed lookups included, so that a source is asked once per
 * key.
 */
#include "engine/Atlas.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <utility>

#include "base/Exceptions.h"

namespace engine {

// Counts up from 1 atomically, so atlases made on different threads still get different numbers.
std::uint64_t NextAtlasId() {
    static std::atomic<std::uint64_t> next{1};
    return next++;
}

namespace {
void Check(const platform::PixelBuffer& p) {
    if (p.Width <= 0 || p.Height <= 0 ||
        p.Pixels.size() != static_cast<std::size_t>(p.Width) * static_cast<std::size_t>(p.Height) * 4)
        throw base::ArgumentException("A picture must hold width x height x 4 bytes");
}
}  // namespace

AtlasFrame TextureAtlas::Add(const platform::PixelBuffer& pixels) { return Add(platform::PixelBuffer(pixels)); }

// The check comes first, so a bad buffer throws before any shelf or page has changed.
AtlasFrame TextureAtlas::Add(platform::PixelBuffer&& pixels) {
    Check(pixels);
    const int padding = 1;  // keeps neighbours from bleeding into filtered edges
    // The spare pixel lies on the right and bottom, so a 64x32 picture takes up 65x33.
    int w = pixels.Width + padding, h = pixels.Height + padding;
    Page* page = nullptr;
    for (auto& p : _pages) {
        if (p.Own) continue;
        // The row is full: the next one starts below its tallest picture. On a 2048 page with
        // ShelfX 2000, a width of 65 moves on to a new row. This stays so even if the height then
        // rules the page out.
        if (p.ShelfX + w > p.Width) {
            p.ShelfY += p.ShelfHeight;
            p.ShelfX = 0;
            p.ShelfHeight = 0;
        }
        if (p.ShelfX + w <= p.Width && p.ShelfY + h <= p.Height) {
            page = &p;
            break;
        }
    }
    if (!page) {
        Page fresh;
        // Padding counts here, so a picture 2048 wide already needs its own page when pages are
        // 2048.
        fresh.Own = w > _pageSize || h > _pageSize;
        fresh.Width = fresh.Own ? w : _pageSize;
        fresh.Height = fresh.Own ? h : _pageSize;
        {
            // Cleared once, so that the padding stays transparent; the buffer goes with the scope.
            platform::PixelBuffer clear;
            clear.Width = fresh.Width;
            clear.Height = fresh.Height;
            clear.Pixels.assign(static_cast<std::size_t>(fresh.Width) * static_cast<std::size_t>(fresh.Height) * 4, 0);
            fresh.Texture = _renderer.CreateTexture(clear);
        }
        fresh.Texture->SetBlendMode(platform::BlendMode::Blend);
        _pages.push_back(std::move(fresh));
        page = &_pages.back();
    }
    // Position and size are read before the buffer is moved into the queue below, since the
    // returned frame still needs them.
    const int x = page->ShelfX, y = page->ShelfY;
    const int width = pixels.Width, height = pixels.Height;
    page->Pending.push_back({std::move(pixels), {x, y, width, height}});
    page->ShelfX += w;
    page->ShelfHeight = std::max(page->ShelfHeight, h);
    float pw = static_cast<float>(page->Width), ph = static_cast<float>(page->Height);
    // Frames hold the texture's address, not the page's, so they stay valid when the page list
    // grows and moves its pages. The padding is left out: 64x32 at the origin of a 2048 page ends
    // at u 0.03125, v 0.015625.
    return {page->Texture.get(), {x / pw, y / ph, (x + width) / pw, (y + height) / ph}, width, height};
}

void TextureAtlas::Upload() {
    for (auto& p : _pages) {
        for (const PendingPicture& picture : p.Pending) p.Texture->Update(picture.Pixels, picture.Area);
        // Released, not only emptied: a page filled once must not keep the room of its pictures.
        std::vector<PendingPicture>().swap(p.Pending);
    }
}

std::optional<AtlasFrame> SpriteAtlas::Find(std::string_view name) {
    if (auto it = _frames.find(name); it != _frames.end()) return it->second;
    std::optional<AtlasFrame> frame;
    if (auto pixels = _pictures.Load(name); pixels && pixels->Width > 0 && pixels->Height > 0 &&
                                            pixels->Pixels.size() == static_cast<std::size_t>(pixels->Width) * pixels->Height * 4)
        frame = _atlas.Add(std::move(*pixels));
    // A missing picture is remembered too, so it is not looked for every frame.
    _frames.emplace(std::string(name), frame);
    return frame;
}

AtlasFrame SpriteAtlas::Add(const std::string& name, const platform::PixelBuffer& pixels) {
    auto frame = _atlas.Add(pixels);
    _frames[name] = frame;
    return frame;
}

// The returned reference stays good while more glyphs are cached, because inserting into a
// std::map moves no entries.
const CachedGlyph& GlyphAtlas::Get(char32_t codepoint, int size, bool bold) {
    auto key = std::make_tuple(codepoint, size, bold);
    if (auto it = _glyphs.find(key); it != _glyphs.end()) return it->second;
    auto image = _source.Render(codepoint, size, bold);
    if (!image && codepoint != U'?') {
        // The recursion is one level deep, as '?' itself never gets here. Its glyph is copied
        // under the missing codepoint, sharing the same atlas place.
        const CachedGlyph& fallback = Get(U'?', size, bold);
        return _glyphs.emplace(key, fallback).first->second;
    }
    CachedGlyph glyph;
    if (image) {
        glyph.BearingX = image->BearingX;
        glyph.BearingY = image->BearingY;
        glyph.Advance = image->Advance;
        const auto& p = image->Pixels;
        if (p.Width > 0 && p.Height > 0 && p.Pixels.size() == static_cast<std::size_t>(p.Width) * p.Height * 4)
            glyph.Frame = _atlas.Add(p);
    }
    // An empty glyph is stored when even '?' is missing: no frame and zero advance.
    return _glyphs.emplace(key, glyph).first->second;
}

FontMetrics GlyphAtlas::Metrics(int size, bool bold) {
    auto key = std::make_pair(size, bold);
    if (auto it = _metrics.find(key); it != _metrics.end()) return it->second;
    return _metrics.emplace(key, _source.Metrics(size, bold)).first->second;
}

}  // namespace engine
