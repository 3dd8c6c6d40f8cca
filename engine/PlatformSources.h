#pragma once
// The engine's picture and glyph sources served by the platform: pictures from the resource folder
// through the picture loader, glyphs from the program's font.

#include <map>
#include <memory>
#include <utility>

#include "engine/Atlas.h"
#include "platform/Font.h"

namespace engine {

// Pictures by resource name ("UI/Panel" -> resources/UI/Panel.svg or .png), at their own size.
class ResourcePictures : public PictureSource {
public:
    // The picture, or none when no file has the name or it cannot be read (logged).
    std::optional<platform::PixelBuffer> Load(std::string_view name) override;
};

// Glyphs of the DejaVu fonts, one font object per size and weight, opened on first use.
class FontGlyphs : public GlyphSource {
public:
    std::optional<GlyphImage> Render(char32_t codepoint, int size, bool bold) override;
    FontMetrics Metrics(int size, bool bold) override;

private:
    platform::Font& FontFor(int size, bool bold);

    std::map<std::pair<int, bool>, std::unique_ptr<platform::Font>> _fonts;
};

}  // namespace engine
