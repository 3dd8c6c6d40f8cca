#pragma once
// Conversions between SDL surfaces and PixelBuffer, shared by the platform's SDL code.

#include <memory>
#include <string>

#include <SDL.h>

#include "platform/Renderer.h"

namespace platform {

// Frees an SDL surface.
struct SurfaceDeleter {
    void operator()(SDL_Surface* surface) const { SDL_FreeSurface(surface); }
};
// An owned SDL surface.
using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

// Throws base::ArgumentException unless `pixels` holds Width * Height * 4 bytes with a positive size.
void CheckPixelBuffer(const PixelBuffer& pixels, const char* what);
// A copy of `surface` (any format) as RGBA bytes; throws base::Exception when SDL cannot convert it.
PixelBuffer SurfaceToPixels(SDL_Surface* surface);
// An RGBA32 surface that reads `pixels` in place (no copy); it must not outlive them.
SurfacePtr WrapPixels(const PixelBuffer& pixels);
// The last SDL error as text, or "unknown error" when SDL gave none.
std::string SdlError();

}  // namespace platform
