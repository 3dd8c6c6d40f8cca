#pragma once
// The drawing surface the engine renders to: textures, one geometry call, read-back and present.
// Implemented with SDL's renderer (a window, or an off-screen surface for headless runs).

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace platform {

// A colour with 8-bit channels, straight (not premultiplied) alpha.
struct Rgba8 {
    std::uint8_t R = 255, G = 255, B = 255, A = 255;
    friend bool operator==(const Rgba8&, const Rgba8&) = default;
};

// One vertex of batched geometry: position in output pixels, colour modulation, texture coordinates in [0, 1].
struct Vertex {
    float X = 0, Y = 0;
    Rgba8 Color;
    float U = 0, V = 0;
};

// A pixel picture in memory, rows top to bottom, 4 bytes per pixel in R, G, B, A order.
struct PixelBuffer {
    int Width = 0;
    int Height = 0;
    std::vector<std::uint8_t> Pixels;  // Width * Height * 4 bytes
};

// Integer rectangle in output pixels.
struct PixelRect {
    int X = 0, Y = 0, W = 0, H = 0;
};

// How a texture's pixels combine with what is below.
enum class BlendMode { None, Blend, Add };

// A texture owned by the renderer that made it; released when the handle goes.
class Texture {
public:
    virtual ~Texture() = default;
    // Width in pixels.
    virtual int Width() const = 0;
    // Height in pixels.
    virtual int Height() const = 0;
    // Replaces the pixels of `area` (the whole texture when W or H is 0) with `pixels`, which must be that size.
    virtual void Update(const PixelBuffer& pixels, PixelRect area = {}) = 0;
    // Sets how the texture blends when drawn.
    virtual void SetBlendMode(BlendMode mode) = 0;
    // Whether the texture can be a render target.
    virtual bool IsRenderTarget() const = 0;
};

// The renderer of one output (a window or an off-screen surface).
class Renderer {
public:
    virtual ~Renderer() = default;
    // Name of the backend in use ("opengl", "software", ...), for logs and benchmarks.
    virtual const char* BackendName() const = 0;
    // Size of the output in pixels.
    virtual int OutputWidth() const = 0;
    // Height of the output in pixels.
    virtual int OutputHeight() const = 0;

    // A static texture holding `pixels`; throws base::Exception when the renderer refuses it.
    virtual std::unique_ptr<Texture> CreateTexture(const PixelBuffer& pixels) = 0;
    // An empty texture of `width` x `height` that can be drawn into with SetRenderTarget.
    virtual std::unique_ptr<Texture> CreateRenderTarget(int width, int height) = 0;
    // Draws into `target` from now on; null draws to the output again.
    virtual void SetRenderTarget(Texture* target) = 0;

    // Fills the current target with `color`.
    virtual void Clear(Rgba8 color) = 0;
    // Limits drawing to `clip`; none removes the limit.
    virtual void SetClip(const PixelRect* clip) = 0;
    // Draws triangles: `indices` index `vertices` three at a time; `texture` may be null for plain colour.
    virtual void DrawGeometry(Texture* texture, std::span<const Vertex> vertices, std::span<const int> indices) = 0;
    // Reads the current target's pixels (call before Present).
    virtual PixelBuffer ReadPixels() = 0;
    // Shows the frame drawn so far.
    virtual void Present() = 0;
};

}  // namespace platform
