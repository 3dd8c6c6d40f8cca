/*
 * Moves pictures between SDL surfaces and tightly packed RGBA byte buffers. SurfaceToPixels copies
 * row by row, because a surface may pad its rows while the buffer may not. WrapPixels goes the
 * other way without copying, after CheckPixelBuffer has proved that the buffer holds as many bytes
 * as SDL will read. SDL failures become base::Exception with the text from SdlError, and badly
 * sized buffers become base::ArgumentException.
 */
#include "platform/SdlPixels.h"

#include <cstring>

#include "base/Exceptions.h"

namespace platform {

void CheckPixelBuffer(const PixelBuffer& pixels, const char* what) {
    if (pixels.Width <= 0 || pixels.Height <= 0)
        throw base::ArgumentException(std::string(what) + ": the picture has no pixels");
    // Widening before multiplying keeps the product out of int: 30000 x 30000 x 4 is 3.6 billion,
    // more than a 32-bit int holds.
    const auto expected = static_cast<std::size_t>(pixels.Width) * static_cast<std::size_t>(pixels.Height) * 4;
    if (pixels.Pixels.size() != expected)
        throw base::ArgumentException(std::string(what) + ": the picture holds " + std::to_string(pixels.Pixels.size()) +
                                      " bytes, not the " + std::to_string(expected) + " its size needs");
}

PixelBuffer SurfaceToPixels(SDL_Surface* surface) {
    SurfacePtr converted;
    // A surface already in RGBA32 is read in place; otherwise `converted` owns the copy that
    // `source` points to until the return.
    SDL_Surface* source = surface;
    if (surface->format->format != SDL_PIXELFORMAT_RGBA32) {
        converted.reset(SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_RGBA32, 0));
        if (!converted) throw base::Exception("Cannot convert a picture to RGBA: " + SdlError());
        source = converted.get();
    }
    PixelBuffer result;
    result.Width = source->w;
    result.Height = source->h;
    const auto row = static_cast<std::size_t>(source->w) * 4;
    result.Pixels.resize(row * static_cast<std::size_t>(source->h));
    const bool locked = SDL_MUSTLOCK(source);
    if (locked && SDL_LockSurface(source) != 0) throw base::Exception("Cannot read a picture: " + SdlError());
    for (int y = 0; y < source->h; ++y)
        std::memcpy(result.Pixels.data() + row * static_cast<std::size_t>(y),
                    static_cast<const std::uint8_t*>(source->pixels) + static_cast<std::ptrdiff_t>(y) * source->pitch, row);
    if (locked) SDL_UnlockSurface(source);
    return result;
}

SurfacePtr WrapPixels(const PixelBuffer& pixels) {
    CheckPixelBuffer(pixels, "Cannot use a picture");
    // SDL only reads through this surface; the cast does not lead to writes.
    SurfacePtr surface(SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint8_t*>(pixels.Pixels.data()), pixels.Width,
                                                          pixels.Height, 32, pixels.Width * 4, SDL_PIXELFORMAT_RGBA32));
    if (!surface) throw base::Exception("Cannot wrap a picture for SDL: " + SdlError());
    return surface;
}

std::string SdlError() {
    const char* error = SDL_GetError();
    return error && *error ? error : "unknown error";
}

}  // namespace platform
