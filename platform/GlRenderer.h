#pragma once
// Renderer drawing with OpenGL directly (3.3 core, or ES 3.0 where that is all there is).
// A frame's geometry is recorded on the CPU and sent in one vertex and one index buffer when the
// frame is flushed (Present, ReadPixels, a texture change), so the driver never reads client memory:
// with Mesa's GL thread that keeps the drawing thread from waiting on the driver.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Renderer.h"

struct SDL_Window;
typedef void* SDL_GLContext;

namespace platform {

class GlTexture;
struct GlFunctions;

// A Renderer over one OpenGL context of a window; textures it makes are valid while it lives.
class GlRenderer : public Renderer {
public:
    // A renderer with its own context for `window`, which must have been made with SDL_WINDOW_OPENGL
    // and must outlive the renderer. Throws base::Exception when no context or shader can be made.
    static std::unique_ptr<GlRenderer> ForWindow(SDL_Window* window, bool vsync);

    ~GlRenderer() override;
    GlRenderer(const GlRenderer&) = delete;
    GlRenderer& operator=(const GlRenderer&) = delete;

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

    // The OpenGL renderer string ("llvmpipe (LLVM 15.0.6, 256 bits)", ...).
    const std::string& Device() const { return _device; }
    // The texture drawn into now, or null for the output.
    Texture* CurrentTarget() const { return _target; }

private:
    friend class GlTexture;

    // One recorded step of a frame; draws with equal state are merged into one.
    struct Command {
        enum class Kind : std::uint8_t { Clear, Draw } What = Kind::Draw;
        unsigned Framebuffer = 0;  // 0 for the window
        int Width = 0, Height = 0;  // of the framebuffer drawn into
        bool Clipped = false;
        PixelRect Clip;
        unsigned Texture = 0;
        BlendMode Blend = BlendMode::Blend;
        Rgba8 Color;                 // of a clear
        std::size_t FirstIndex = 0;  // of a draw, into the frame's indices
        std::size_t IndexCount = 0;
    };

    GlRenderer(SDL_Window* window, SDL_GLContext context, std::unique_ptr<GlFunctions> gl, bool es);
    // Compiles the shader pair and makes the buffers; throws base::Exception on failure.
    void SetUp();
    // Sends the recorded frame to OpenGL and empties the record.
    void Flush();
    // Called by a texture about to go: nothing recorded may still use it.
    void Forget(GlTexture& texture);
    // The command a new step on the current target starts from.
    Command Here() const;
    GlTexture* Own(Texture* texture, const char* what) const;

    SDL_Window* _window;
    SDL_GLContext _context;
    std::unique_ptr<GlFunctions> _gl;
    bool _es;
    std::string _name;
    std::string _device;
    unsigned _program = 0, _vertexArray = 0, _vertexBuffer = 0, _indexBuffer = 0, _white = 0;
    int _transformLocation = -1;
    Texture* _target = nullptr;
    std::optional<PixelRect> _clip;        // of the current target
    std::optional<PixelRect> _outputClip;  // kept for the output while a target is current
    std::vector<Vertex> _vertices;
    std::vector<std::uint32_t> _indices;
    std::vector<Command> _commands;
    // Textures hold a weak copy: once the renderer (and its context) is gone, they do not free again.
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace platform
