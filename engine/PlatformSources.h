#pragma once
// The engine's picture and glyph sources served by the platform: pictures from the resource folder
// through the picture loader, glyphs from the program's font.

#include <algorithm>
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
    // Draws large vector pictures (LargePicture pixels and more on a side) `scale` times their own
    // size from now on: the output's pixels per canvas unit, when it shows the canvas smaller.
    void SetScale(float scale) { _scale = std::clamp(scale, 0.0f, 1.0f); }
    // The smallest side that makes a picture large (backdrops, not buttons or 9-sliced frames).
    static constexpr int LargePicture = 1024;

private:
    float _scale = 1;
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
