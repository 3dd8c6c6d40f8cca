#include "platform/SdlRenderer.h"

#include <cstddef>
#include <cstdlib>

#include <SDL.h>
#include <spdlog/spdlog.h>

#include "base/Exceptions.h"
#include "platform/SdlPixels.h"

namespace platform {

namespace {

// Our Vertex is laid out like SDL_Vertex, so geometry goes to SDL without copying.
static_assert(offsetof(Vertex, X) == offsetof(SDL_Vertex, position));
static_assert(offsetof(Vertex, Color) == offsetof(SDL_Vertex, color));
static_assert(offsetof(Vertex, U) == offsetof(SDL_Vertex, tex_coord));
static_assert(sizeof(Rgba8) == sizeof(SDL_Color));

SDL_BlendMode ToSdl(BlendMode mode) {
    switch (mode) {
        case BlendMode::None: return SDL_BLENDMODE_NONE;
        case BlendMode::Add: return SDL_BLENDMODE_ADD;
        case BlendMode::Blend: break;
    }
    return SDL_BLENDMODE_BLEND;
}

class SdlTexture : public Texture {
public:
    SdlTexture(SDL_Texture* texture, int width, int height, bool target, std::weak_ptr<bool> rendererAlive)
        : _texture(texture), _width(width), _height(height), _target(target), _rendererAlive(std::move(rendererAlive)) {
        SDL_SetTextureBlendMode(_texture, SDL_BLENDMODE_BLEND);
        SDL_SetTextureScaleMode(_texture, SDL_ScaleModeLinear);
    }
    ~SdlTexture() override {
        if (!_rendererAlive.expired()) SDL_DestroyTexture(_texture);
    }
    SdlTexture(const SdlTexture&) = delete;
    SdlTexture& operator=(const SdlTexture&) = delete;

    int Width() const override { return _width; }
    int Height() const override { return _height; }
    bool IsRenderTarget() const override { return _target; }

    void Update(const PixelBuffer& pixels, PixelRect area) override {
        CheckPixelBuffer(pixels, "Cannot update a texture");
        if (area.W == 0 || area.H == 0) area = {0, 0, _width, _height};
        if (area.X < 0 || area.Y < 0 || area.W < 0 || area.H < 0 || area.X + area.W > _width || area.Y + area.H > _height)
            throw base::ArgumentException("Cannot update a texture: the area lies outside it");
        if (pixels.Width != area.W || pixels.Height != area.H)
            throw base::ArgumentException("Cannot update a texture: the picture is not the size of the area");
        SDL_Rect rect{area.X, area.Y, area.W, area.H};
        if (SDL_UpdateTexture(_texture, &rect, pixels.Pixels.data(), pixels.Width * 4) != 0)
            throw base::Exception("Cannot update a texture: " + SdlError());
    }

    void SetBlendMode(BlendMode mode) override { SDL_SetTextureBlendMode(_texture, ToSdl(mode)); }

    // The SDL texture, while the renderer lives.
    SDL_Texture* Handle() const { return _texture; }
    // Whether this texture was made by the renderer that owns `alive`.
    bool BelongsTo(const std::shared_ptr<bool>& alive) const { return _rendererAlive.lock() == alive; }

private:
    SDL_Texture* _texture;
    int _width;
    int _height;
    bool _target;
    std::weak_ptr<bool> _rendererAlive;
};

}  // namespace

std::unique_ptr<SdlRenderer> SdlRenderer::ForWindow(SDL_Window* window, RendererChoice choice, bool vsync) {
    if (!window) throw base::ArgumentException("A window renderer needs a window");
    const char* driver = std::getenv("SDL_RENDER_DRIVER");
    const bool driverChosen = driver && *driver;
    // Naming a driver turns batching off unless it is asked for again.
    if (driverChosen) SDL_SetHint(SDL_HINT_RENDER_BATCHING, "1");
    Uint32 vsyncFlag = vsync ? SDL_RENDERER_PRESENTVSYNC : 0;
    auto software = [&]() {
        // Without this the software renderer presents through a hidden OpenGL framebuffer.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        return SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE | SDL_RENDERER_TARGETTEXTURE | vsyncFlag);
    };
    SDL_Renderer* renderer = nullptr;
    if (choice == RendererChoice::Software || (driverChosen && SDL_strcasecmp(driver, "software") == 0)) {
        renderer = software();
    } else {
        renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE | vsyncFlag);
        if (!renderer) {
            spdlog::warn("No accelerated renderer ({}); drawing in software", SdlError());
            renderer = software();
        }
    }
    if (!renderer) throw base::Exception("Cannot create a renderer for the window: " + SdlError());
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(renderer, &info);
    if (!(info.flags & SDL_RENDERER_TARGETTEXTURE)) {
        SDL_DestroyRenderer(renderer);
        throw base::Exception(std::string("The renderer ") + (info.name ? info.name : "?") +
                              " cannot draw into textures");
    }
    return std::unique_ptr<SdlRenderer>(new SdlRenderer(renderer, nullptr));
}

std::unique_ptr<SdlRenderer> SdlRenderer::Offscreen(int width, int height) {
    if (width <= 0 || height <= 0) throw base::ArgumentException("An off-screen output needs a positive size");
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGBA32);
    if (!surface) throw base::Exception("Cannot create an off-screen surface: " + SdlError());
    SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
    if (!renderer) {
        SDL_FreeSurface(surface);
        throw base::Exception("Cannot create an off-screen renderer: " + SdlError());
    }
    return std::unique_ptr<SdlRenderer>(new SdlRenderer(renderer, surface));
}

SdlRenderer::SdlRenderer(SDL_Renderer* renderer, SDL_Surface* surface) : _renderer(renderer), _surface(surface) {
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(_renderer, &info) == 0 && info.name) _name = info.name;
    if (_name.empty()) _name = "unknown";
    // Plain-colour geometry with alpha blends like textured geometry.
    SDL_SetRenderDrawBlendMode(_renderer, SDL_BLENDMODE_BLEND);
}

SdlRenderer::~SdlRenderer() {
    _alive.reset();
    SDL_DestroyRenderer(_renderer);
    if (_surface) SDL_FreeSurface(_surface);
}

const char* SdlRenderer::BackendName() const { return _name.c_str(); }

int SdlRenderer::OutputWidth() const {
    int width = 0, height = 0;
    SDL_GetRendererOutputSize(_renderer, &width, &height);
    return width;
}

int SdlRenderer::OutputHeight() const {
    int width = 0, height = 0;
    SDL_GetRendererOutputSize(_renderer, &width, &height);
    return height;
}

std::unique_ptr<Texture> SdlRenderer::CreateTexture(const PixelBuffer& pixels) {
    CheckPixelBuffer(pixels, "Cannot create a texture");
    SDL_Texture* texture =
        SDL_CreateTexture(_renderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, pixels.Width, pixels.Height);
    if (!texture)
        throw base::Exception("Cannot create a texture of " + std::to_string(pixels.Width) + "x" +
                              std::to_string(pixels.Height) + ": " + SdlError());
    auto result = std::make_unique<SdlTexture>(texture, pixels.Width, pixels.Height, false, _alive);
    result->Update(pixels, {});
    return result;
}

std::unique_ptr<Texture> SdlRenderer::CreateRenderTarget(int width, int height) {
    if (width <= 0 || height <= 0) throw base::ArgumentException("A render target needs a positive size");
    SDL_Texture* texture = SDL_CreateTexture(_renderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_TARGET, width, height);
    if (!texture)
        throw base::Exception("Cannot create a render target of " + std::to_string(width) + "x" +
                              std::to_string(height) + ": " + SdlError());
    auto result = std::make_unique<SdlTexture>(texture, width, height, true, _alive);
    // SDL leaves new targets undefined; start them transparent.
    SDL_Texture* previous = SDL_GetRenderTarget(_renderer);
    if (SDL_SetRenderTarget(_renderer, texture) == 0) {
        SDL_SetRenderDrawColor(_renderer, 0, 0, 0, 0);
        SDL_RenderClear(_renderer);
    }
    SDL_SetRenderTarget(_renderer, previous);
    return result;
}

void SdlRenderer::SetRenderTarget(Texture* target) {
    SDL_Texture* handle = nullptr;
    if (target) {
        auto* texture = dynamic_cast<SdlTexture*>(target);
        if (!texture || !texture->BelongsTo(_alive))
            throw base::ArgumentException("The render target was not made by this renderer");
        if (!texture->IsRenderTarget()) throw base::ArgumentException("The texture is not a render target");
        handle = texture->Handle();
    }
    if (SDL_SetRenderTarget(_renderer, handle) != 0) throw base::Exception("Cannot change the render target: " + SdlError());
    _target = target;
}

void SdlRenderer::Clear(Rgba8 color) {
    SDL_SetRenderDrawColor(_renderer, color.R, color.G, color.B, color.A);
    SDL_RenderClear(_renderer);
}

void SdlRenderer::SetClip(const PixelRect* clip) {
    if (!clip) {
        SDL_RenderSetClipRect(_renderer, nullptr);
        return;
    }
    SDL_Rect rect{clip->X, clip->Y, clip->W < 0 ? 0 : clip->W, clip->H < 0 ? 0 : clip->H};
    SDL_RenderSetClipRect(_renderer, &rect);
}

void SdlRenderer::DrawGeometry(Texture* texture, std::span<const Vertex> vertices, std::span<const int> indices) {
    if (vertices.empty()) return;
    SDL_Texture* handle = nullptr;
    if (texture) {
        auto* sdlTexture = dynamic_cast<SdlTexture*>(texture);
        if (!sdlTexture || !sdlTexture->BelongsTo(_alive))
            throw base::ArgumentException("The texture was not made by this renderer");
        handle = sdlTexture->Handle();
    }
    const std::size_t corners = indices.empty() ? vertices.size() : indices.size();
    if (corners % 3 != 0) throw base::ArgumentException("Geometry needs its corners three at a time");
    for (int index : indices)
        if (index < 0 || static_cast<std::size_t>(index) >= vertices.size())
            throw base::ArgumentException("A geometry index points past the vertices");
    constexpr int stride = sizeof(Vertex);
    const auto* first = vertices.data();
    if (SDL_RenderGeometryRaw(_renderer, handle, &first->X, stride, reinterpret_cast<const SDL_Color*>(&first->Color),
                              stride, &first->U, stride, static_cast<int>(vertices.size()),
                              indices.empty() ? nullptr : indices.data(), static_cast<int>(indices.size()),
                              sizeof(int)) != 0)
        throw base::Exception("Cannot draw geometry: " + SdlError());
}

PixelBuffer SdlRenderer::ReadPixels() {
    PixelBuffer result;
    if (_target) {
        result.Width = _target->Width();
        result.Height = _target->Height();
    } else {
        SDL_GetRendererOutputSize(_renderer, &result.Width, &result.Height);
    }
    result.Pixels.resize(static_cast<std::size_t>(result.Width) * static_cast<std::size_t>(result.Height) * 4);
    // The viewport can differ from the target size only through SDL's logical sizing, which is not used here.
    if (SDL_RenderReadPixels(_renderer, nullptr, SDL_PIXELFORMAT_RGBA32, result.Pixels.data(), result.Width * 4) != 0)
        throw base::Exception("Cannot read the rendered pixels: " + SdlError());
    return result;
}

void SdlRenderer::Present() { SDL_RenderPresent(_renderer); }

}  // namespace platform
