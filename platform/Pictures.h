#pragma once
// Pictures from files or bytes (SVG drawn at a chosen size, PNG and the other raster kinds SDL_image
// reads) as RGBA pixels, and PNG writing for screenshots.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "platform/Renderer.h"

namespace platform {

// The size to draw a vector picture at. 0 x 0 keeps the picture's own size; one side 0 keeps its
// proportions. Raster pictures always keep their own size.
struct PictureSize {
    int Width = 0;
    int Height = 0;
    // With no width and height: a vector picture whose longer side is at least ScaleFrom pixels is
    // drawn at its own size times Scale (a large picture on a smaller screen).
    float Scale = 1;
    int ScaleFrom = 0;
};

// The picture in the file at `path`. Throws base::Exception naming the file when it is missing,
// unreadable or not a picture; base::ArgumentException for a negative size.
PixelBuffer LoadPicture(const std::filesystem::path& path, PictureSize size = {});
// The picture held in `bytes`; `name` only labels errors. Throws as LoadPicture does.
PixelBuffer DecodePicture(std::span<const std::uint8_t> bytes, PictureSize size = {}, const std::string& name = "picture");
// Whether `bytes` look like an SVG document.
bool IsSvg(std::span<const std::uint8_t> bytes);

// Writes `pixels` to `path` as PNG. Throws base::ArgumentException for a malformed buffer and
// base::Exception when the file cannot be written.
void SavePng(const PixelBuffer& pixels, const std::filesystem::path& path);
// `pixels` as the bytes of a PNG file. Throws as SavePng does.
std::vector<std::uint8_t> EncodePng(const PixelBuffer& pixels);

// A picture of at most 256 colours: one palette index per pixel, row by row.
struct IndexedPicture {
    int Width = 0;
    int Height = 0;
    std::vector<std::uint8_t> Indices;  // Width * Height entries
    std::vector<Rgba8> Palette;         // 1 to 256 colours (alpha kept)
};
// Writes `picture` to `path` as an 8-bit palette PNG (far smaller than RGBA for screen pictures).
// Throws base::ArgumentException for a malformed picture and base::Exception when the file cannot
// be written.
void SavePng(const IndexedPicture& picture, const std::filesystem::path& path);

}  // namespace platform
