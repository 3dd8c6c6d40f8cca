/*
 * Turns resource names into pixel buffers and code points into glyph bitmaps. A picture name is
 * resolved to a path through Resources and then loaded, and a missing or unreadable picture is
 * logged and answered as none. Both glyph methods take their font from FontFor, so rendering and
 * metrics of one size and weight agree.
 */
#include "engine/PlatformSources.h"

#include <algorithm>
#include <cstdlib>

#include <spdlog/spdlog.h>

#include "engine/Resources.h"
#include "platform/Pictures.h"

namespace engine {

std::optional<platform::PixelBuffer> ResourcePictures::Load(std::string_view name) {
    const auto path = Resources::FindPicture(name);
    if (!path) {
        spdlog::warn("No picture is called {}", name);
        return std::nullopt;
    }
    try {
        // SetScale lets 0 through, so a scale of 0 falls back to 1 here.
        return platform::LoadPicture(*path, platform::PictureSize{0, 0, _scale > 0 ? _scale : 1, LargePicture});
    } catch (const std::exception& e) {
        spdlog::error("The picture {} cannot be read: {}", name, e.what());
        return std::nullopt;
    }
}

platform::Font& FontGlyphs::FontFor(int size, bool bold) {
    // Clamping before the lookup makes sizes 512 and 600 share one entry.
    size = std::clamp(size, 1, 512);
    auto& font = _fonts[{size, bold}];
    // The lookup inserts an empty slot for a new key; if opening the font throws, the slot stays
    // empty and the next call tries again.
    if (!font) {
        font = std::make_unique<platform::Font>(
            platform::Font::Default(size, bold ? platform::FontStyle::Bold : platform::FontStyle::Normal));
    }
    return *font;
}

std::optional<GlyphImage> FontGlyphs::Render(char32_t codepoint, int size, bool bold) {
    platform::Font& font = FontFor(size, bold);
    if (!font.HasGlyph(codepoint)) return std::nullopt;
    platform::GlyphImage glyph = font.RenderGlyph(codepoint);
    GlyphImage image;
    image.BearingX = static_cast<float>(-glyph.OriginX);
    image.BearingY = static_cast<float>(font.Ascent());
    image.Advance = static_cast<float>(font.Metrics(codepoint).Advance);
    image.Pixels = std::move(glyph.Pixels);
    return image;
}

FontMetrics FontGlyphs::Metrics(int size, bool bold) {
    platform::Font& font = FontFor(size, bold);
    return {static_cast<float>(font.Ascent()), static_cast<float>(std::abs(font.Descent())),
            static_cast<float>(font.LineSkip())};
}

}  // namespace engine
