/*
 * Turns encoded pictures into pixel buffers and writes pixels or palette pictures as PNG, through
 * SDL_image. Decoding first tells SVG text from other formats, because an SVG is drawn at a chosen
 * size and needs its root element checked beforehand, while other pictures come at the size they
 * were stored in. Loading from a path reads the whole file and then takes the same decoding route.
 * Failures surface as exceptions that name the picture or the step.
 */
#include "platform/Pictures.h"

#include <cmath>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <limits>
#include <map>
#include <optional>
#include <utility>
#include <sstream>
#include <string_view>

#include <SDL.h>
#include <SDL_image.h>

#include "base/Exceptions.h"
#include "platform/ReadFile.h"
#include "platform/SdlPixels.h"

namespace platform {

namespace {

// Lets a unique_ptr close the stream on every way out, exceptions included. SDL calls given such a
// stream must therefore not close it themselves.
struct RwCloser {
    void operator()(SDL_RWops* stream) const { SDL_RWclose(stream); }
};
using RwPtr = std::unique_ptr<SDL_RWops, RwCloser>;

// The stream reads the caller's memory without copying it, so `bytes` must outlive the stream. SDL
// takes the length as an int, hence the size test before the cast.
RwPtr ReadStream(std::span<const std::uint8_t> bytes, const std::string& name) {
    if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        throw base::Exception("Cannot read " + name + ": the file is too large");
    RwPtr stream(SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size())));
    if (!stream) throw base::Exception("Cannot read " + name + ": " + SdlError());
    return stream;
}

// The attributes of the first <svg ...> tag, or none when the tag does not close.
std::optional<std::map<std::string, std::string>> RootAttributes(std::string_view text) {
    std::size_t at = text.find("<svg");
    if (at == std::string_view::npos) return std::nullopt;
    at += 4;
    std::map<std::string, std::string> attributes;
    while (at < text.size()) {
        while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
        if (at >= text.size()) break;
        // Reached between attributes, so a '>' inside a quoted value does not end the tag.
        if (text[at] == '>' || text[at] == '/') return attributes;
        const std::size_t nameStart = at;
        while (at < text.size() && text[at] != '=' && text[at] != '>' && !std::isspace(static_cast<unsigned char>(text[at])))
            ++at;
        std::string name(text.substr(nameStart, at - nameStart));
        while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
        // The name is dropped and the outer loop goes on from the current character, which may be
        // the closing '>'.
        if (at >= text.size() || text[at] != '=') continue;  // an attribute without a value
        ++at;
        while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
        if (at >= text.size() || (text[at] != '"' && text[at] != '\'')) return std::nullopt;
        const char quote = text[at++];
        // The value runs to the same kind of quote that opened it, so the other kind may appear
        // inside.
        const std::size_t end = text.find(quote, at);
        if (end == std::string_view::npos) return std::nullopt;
        attributes[name] = std::string(text.substr(at, end - at));
        at = end + 1;
    }
    return std::nullopt;
}

// Whether an SVG length is a positive size of its own (a percentage depends on what holds it).
bool IsPositiveLength(const std::string& value) {
    char* end = nullptr;
    const double number = std::strtod(value.c_str(), &end);
    // The first test catches text without a number at its start, the second also catches NaN.
    if (end == value.c_str() || !(number > 0)) return false;
    while (*end && std::isspace(static_cast<unsigned char>(*end))) ++end;
    return *end != '%';
}

// The width and height of a viewBox, when they are positive.
std::optional<std::pair<double, double>> ViewBoxSize(const std::string& value) {
    std::string spaced = value;
    // A viewBox may separate its numbers with commas or spaces: "0,0,32,16" is read as 0 0 32 16
    // and gives 32 by 16. Fewer than four numbers give none.
    std::replace(spaced.begin(), spaced.end(), ',', ' ');
    std::istringstream in(spaced);
    double x = 0, y = 0, width = 0, height = 0;
    if (in >> x >> y >> width >> height && width > 0 && height > 0) return std::pair{width, height};
    return std::nullopt;
}

// SDL_image reports an SVG without a size as unreadable but leaks the parsed document when it
// does, so that case is caught here first: the root needs a viewBox or absolute width and height.
// Answers the size the picture is drawn at by itself: its width and height, else its viewBox's.
PictureSize CheckSvgSize(std::span<const std::uint8_t> bytes, const std::string& name) {
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    const auto attributes = RootAttributes(text);
    if (!attributes) throw base::Exception("Cannot read " + name + ": the <svg> element is broken");
    auto value = [&](const char* key) {
        auto it = attributes->find(key);
        return it == attributes->end() ? std::string() : it->second;
    };
    const std::string width = value("width"), height = value("height");
    // Both lengths must hold: a width of 120 with a height of "100%" falls through to the viewBox.
    // strtod stops at a unit, so "120px" counts as 120, and fractions are cut off.
    if (IsPositiveLength(width) && IsPositiveLength(height))
        return {static_cast<int>(std::strtod(width.c_str(), nullptr)), static_cast<int>(std::strtod(height.c_str(), nullptr))};
    if (const auto box = ViewBoxSize(value("viewBox"))) return {static_cast<int>(box->first), static_cast<int>(box->second)};
    throw base::Exception("Cannot read " + name + ": the SVG has no size (it needs a viewBox or a width and height)");
}

}  // namespace

// A quick look for the text, with no parsing; whether the element is usable is left to
// CheckSvgSize.
bool IsSvg(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) return false;
    // SDL_image looks for the root element near the start of the file; so do we.
    const std::string_view head(reinterpret_cast<const char*>(bytes.data()), std::min<std::size_t>(bytes.size(), 4096));
    return head.find("<svg") != std::string_view::npos;
}

// `size` matters for SVG pictures alone; the other branch does not pass it on. Zero for both sides
// means the SVG's own size, unless Scale applies.
PixelBuffer DecodePicture(std::span<const std::uint8_t> bytes, PictureSize size, const std::string& name) {
    if (size.Width < 0 || size.Height < 0)
        throw base::ArgumentException("Cannot draw " + name + " at a negative size");
    if (bytes.empty()) throw base::Exception("Cannot read " + name + ": it is empty");
    auto stream = ReadStream(bytes, name);
    SurfacePtr surface;
    if (IsSvg(bytes)) {
        const PictureSize own = CheckSvgSize(bytes, name);
        // Scaling down needs three things: no size asked for, a Scale between 0 and 1, and a
        // longer side of at least ScaleFrom. With Scale 0.5 and ScaleFrom 256, a 400 by 300
        // drawing is drawn at 200 by 150, while a 200 by 100 one keeps its size.
        if (size.Width == 0 && size.Height == 0 && size.Scale > 0 && size.Scale < 1 &&
            std::max(own.Width, own.Height) >= size.ScaleFrom) {
            // At least 1, because a side rounded to 0 would read as not given: 300 by 1 at 0.25
            // becomes 75 by 1.
            size.Width = std::max(1, static_cast<int>(std::lround(own.Width * size.Scale)));
            size.Height = std::max(1, static_cast<int>(std::lround(own.Height * size.Scale)));
        }
        // This reader leaves its stream open; ours closes when it goes out of scope.
        surface.reset(IMG_LoadSizedSVG_RW(stream.get(), size.Width, size.Height));
        if (!surface) throw base::Exception("Cannot read " + name + ": not a valid SVG picture (" + SdlError() + ")");
    } else {
        // The 0 leaves the stream open, since RwPtr closes it; a 1 here would close it twice.
        surface.reset(IMG_Load_RW(stream.get(), 0));
        if (!surface) throw base::Exception("Cannot read " + name + ": not a picture this program reads (" + SdlError() + ")");
    }
    if (surface->w <= 0 || surface->h <= 0) throw base::Exception("Cannot read " + name + ": the picture is empty");
    return SurfaceToPixels(surface.get());
}

PixelBuffer LoadPicture(const std::filesystem::path& path, PictureSize size) {
    std::error_code error;
    // The error_code form does not throw, so a missing path, a folder and a failed lookup all end
    // in the same message.
    if (!std::filesystem::is_regular_file(path, error))
        throw base::Exception("Picture not found: " + path.string());
    const auto bytes = ReadFile(path);
    if (!bytes) throw base::Exception("Cannot read the picture " + path.string());
    return DecodePicture(AsBytes(*bytes), size, "the picture " + path.string());
}

std::vector<std::uint8_t> EncodePng(const PixelBuffer& pixels) {
    auto surface = WrapPixels(pixels);
    // PNG never grows much beyond the raw rows (stored deflate blocks, a filter byte per row, chunk
    // headers), so one buffer of that bound suffices and the stream needs no growth.
    const std::size_t raw = pixels.Pixels.size() + static_cast<std::size_t>(pixels.Height);
    // With 40000 bytes of pixels and 100 rows, raw is 40100 and the bound 40100 + 401 + 65536 =
    // 106037. The fixed part covers headers, which outweigh the pixels in tiny pictures.
    const std::size_t bound = raw + raw / 100 + 65536;
    if (bound > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        throw base::ArgumentException("Cannot encode PNG: the picture is too large");
    std::vector<std::uint8_t> bytes(bound);
    RwPtr stream(SDL_RWFromMem(bytes.data(), static_cast<int>(bytes.size())));
    if (!stream) throw base::Exception("Cannot encode PNG: " + SdlError());
    if (IMG_SavePNG_RW(surface.get(), stream.get(), 0) != 0) throw base::Exception("Cannot encode PNG: " + SdlError());
    // The position after saving is the length of the PNG; the unused rest of the buffer is cut off
    // below.
    const Sint64 written = SDL_RWtell(stream.get());
    if (written <= 0) throw base::Exception("Cannot encode PNG: nothing was written");
    bytes.resize(static_cast<std::size_t>(written));
    return bytes;
}

// Encodes straight into the file, so the buffer bound of EncodePng does not apply here.
void SavePng(const PixelBuffer& pixels, const std::filesystem::path& path) {
    auto surface = WrapPixels(pixels);
    if (IMG_SavePNG(surface.get(), path.c_str()) != 0)
        throw base::Exception("Cannot write the picture " + path.string() + ": " + SdlError());
}

// Keeps the palette in the file instead of expanding it to full colour. The input is checked
// before anything is created, so a malformed picture leaves an existing file at `path` untouched.
void SavePng(const IndexedPicture& picture, const std::filesystem::path& path) {
    // There must be one index per pixel, 6 for a 3 by 2 picture, and no more than the 256 colours
    // an 8-bit index can name.
    if (picture.Width <= 0 || picture.Height <= 0 ||
        picture.Indices.size() != static_cast<std::size_t>(picture.Width) * static_cast<std::size_t>(picture.Height) ||
        picture.Palette.empty() || picture.Palette.size() > 256)
        throw base::ArgumentException("Cannot write " + path.string() + ": a malformed palette picture");
    // A palette of 4 colours allows the indices 0 to 3; a 4 is refused.
    for (const std::uint8_t index : picture.Indices)
        if (index >= picture.Palette.size())
            throw base::ArgumentException("Cannot write " + path.string() + ": an index beyond the palette");
    SurfacePtr surface(SDL_CreateRGBSurfaceWithFormat(0, picture.Width, picture.Height, 8, SDL_PIXELFORMAT_INDEX8));
    if (!surface) throw base::Exception("Cannot write " + path.string() + ": " + SdlError());
    std::vector<SDL_Color> colors;
    for (const Rgba8& c : picture.Palette) colors.push_back({c.R, c.G, c.B, c.A});
    if (SDL_SetPaletteColors(surface->format->palette, colors.data(), 0, static_cast<int>(colors.size())) != 0)
        throw base::Exception("Cannot write " + path.string() + ": " + SdlError());
    auto* rows = static_cast<std::uint8_t*>(surface->pixels);
    // Copied row by row because SDL may pad its rows: with a width of 3 and a pitch of 4, row 1
    // starts at index 3 in the source but at byte 4 in the surface.
    for (int y = 0; y < picture.Height; ++y)
        std::copy_n(picture.Indices.begin() + static_cast<std::ptrdiff_t>(y) * picture.Width, picture.Width,
                    rows + static_cast<std::ptrdiff_t>(y) * surface->pitch);
    if (IMG_SavePNG(surface.get(), path.c_str()) != 0)
        throw base::Exception("Cannot write the picture " + path.string() + ": " + SdlError());
}

}  // namespace platform
