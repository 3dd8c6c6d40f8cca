#pragma once
// Renderer over SDL's 2D renderer: a window's accelerated or software renderer, or a software
// renderer that draws into an off-screen surface and needs no video subsystem.
// On SDL's software renderer, drawing into render targets is done here rather than by SDL: SDL's
// triangle path costs tens of nanoseconds a pixel, too slow for a full-screen projected column.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Renderer.h"

struct SDL_Renderer;
struct SDL_Surface;
struct SDL_Texture;
struct SDL_Window;

namespace platform {

// How a window's renderer is chosen.
enum class RendererChoice {
    Automatic,  // SDL_RENDER_DRIVER when set, else an accelerated renderer, else software
    Software,   // SDL's software renderer
};

// Whether `device` (an OpenGL renderer string) names a rasteriser that runs on the CPU, such as
// Mesa's llvmpipe: its per-frame work then lands partly on the thread that draws.
bool IsCpuRasteriser(std::string_view device);

// A Renderer drawing with one SDL_Renderer; textures it makes are valid while it lives.
class SdlRenderer : public Renderer {
public:
    // A renderer for `window` (not owned; it must outlive the renderer). Sets the hints software
    // rendering and a chosen driver need. Throws base::Exception when no renderer can be made.
    static std::unique_ptr<SdlRenderer> ForWindow(SDL_Window* window, RendererChoice choice, bool vsync);
    // A software renderer drawing into its own `width` x `height` RGBA surface; no display needed.
    // Throws base::ArgumentException for a size that is not positive.
    static std::unique_ptr<SdlRenderer> Offscreen(int width, int height);

    ~SdlRenderer() override;
    SdlRenderer(const SdlRenderer&) = delete;
    SdlRenderer& operator=(const SdlRenderer&) = delete;

    const char* BackendName() const override;
    int OutputWidth() const override;
    int OutputHeight() const override;
    std::unique_ptr<Texture> CreateTexture(const PixelBuffer& pixels) override;
    std::unique_ptr<Texture> CreateRenderTarget(int width, int height) override;
    void SetRenderTarget(Texture* target) override;
    void Clear(Rgba8 color) override;
    void SetClip(const PixelRect* clip) override;
    void DrawGeometry(Texture* texture, std::span<const Vertex> vertices, std::span<const int> indices) override;
    PixelBuffer ReadPixels() override;
    void Present() override;

    // The OpenGL renderer string of an OpenGL backend ("llvmpipe (LLVM 15.0.6, 256 bits)", ...), else empty.
    const std::string& Device() const { return _device; }
    // Whether this renderer draws into an off-screen surface rather than a window.
    bool IsOffscreen() const { return _surface != nullptr; }
    // The texture drawn into now, or null for the output.
    Texture* CurrentTarget() const { return _target; }
    // The SDL renderer, for code in this layer that needs it directly.
    SDL_Renderer* Handle() const { return _renderer; }
    // Whether this is SDL's software renderer, whose render targets this class draws itself
    // (nearest-neighbour sampling, affine texture mapping, SDL's blend formulas).
    bool IsSoftware() const { return _software; }

private:
    // A locked software render target being drawn into: rows of 4-byte pixels in _format.
    struct RasterTarget {
        std::uint32_t* Pixels = nullptr;
        int Pitch = 0;  // in pixels
        int Width = 0, Height = 0;
    };

    SdlRenderer(SDL_Renderer* renderer, SDL_Surface* surface, SDL_Window* window);
    // Leaves the locked software target, if any.
    void ReleaseRasterTarget();
    void UseSurfaceRaster();
    // DrawGeometry into the locked software target (arguments already checked).
    void DrawIntoRaster(Texture* texture, std::span<const Vertex> vertices, std::span<const int> indices);

    SDL_Renderer* _renderer = nullptr;
    SDL_Surface* _surface = nullptr;  // owned; only for off-screen output
    std::string _name;
    std::string _device;
    Texture* _target = nullptr;
    bool _software = false;
    std::uint32_t _format = 0;  // SDL pixel format of the textures made
    std::optional<RasterTarget> _raster;   // set while a software target is current
    std::optional<PixelRect> _rasterClip;  // the clip inside it
    // Textures hold a weak copy: once the renderer (and with it SDL's textures) is gone, they do not free again.
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace platform
