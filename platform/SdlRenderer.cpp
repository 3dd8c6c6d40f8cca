/*
 * Draws coloured and textured triangles through an SDL renderer, or with its own triangle
 * rasteriser when SDL renders in software and the pixels of the current output or target can be
 * written directly. `_raster` is the switch between the two: while it is set, Clear, SetClip,
 * DrawGeometry and ReadPixels work on its pixels, and otherwise they go to SDL. SetRenderTarget
 * sets or drops it as targets change. Textures watch the renderer's `_alive` token, so they can be
 * checked against their renderer and can outlive it.
 */
#include "platform/SdlRenderer.h"
#include "platform/TriangleSplit.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <functional>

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
// DrawGeometry passes the colours to SDL by reinterpreting a pointer to Rgba8, which needs the two
// types to be the same size.
static_assert(sizeof(Rgba8) == sizeof(SDL_Color));
// The software raster reads channel k of a pixel as byte k of its 32-bit value.
static_assert(SDL_BYTEORDER == SDL_LIL_ENDIAN, "the software raster assumes little-endian pixels");

// Blend leaves the switch and shares the last return, so a value outside the enum also ends up as
// alpha blending.
SDL_BlendMode ToSdl(BlendMode mode) {
    switch (mode) {
        case BlendMode::None: return SDL_BLENDMODE_NONE;
        case BlendMode::Add: return SDL_BLENDMODE_ADD;
        case BlendMode::Blend: break;
    }
    return SDL_BLENDMODE_BLEND;
}

// Owns one SDL texture and what the raster needs to know about it: size, channel order and blend
// mode. It cannot be copied, because two owners would free the same handle.
class SdlTexture : public Texture {
public:
    // `format` is the SDL format of `texture`; pixels given in RGBA order are converted to it.
    SdlTexture(SDL_Texture* texture, int width, int height, bool target, Uint32 format, std::weak_ptr<bool> rendererAlive)
        : _texture(texture), _width(width), _height(height), _target(target), _format(format),
          _rendererAlive(std::move(rendererAlive)) {
        // Matches the initial value of `_blend`, so SDL and the software raster agree on the mode
        // before anyone calls SetBlendMode.
        SDL_SetTextureBlendMode(_texture, SDL_BLENDMODE_BLEND);
        // Smooth edges wherever SDL scales the picture; the software raster samples nearest regardless.
        SDL_SetTextureScaleMode(_texture, SDL_ScaleModeLinear);
    }
    ~SdlTexture() override {
        // Runs while the handle still exists, so the renderer drops its pointer into the locked
        // pixels before SDL frees them.
        if (OnDestroy) OnDestroy();
        // SDL_DestroyRenderer frees the renderer's textures as well, so once the token has expired
        // the handle is gone and must not be freed again.
        if (!_rendererAlive.expired()) SDL_DestroyTexture(_texture);
    }
    SdlTexture(const SdlTexture&) = delete;
    SdlTexture& operator=(const SdlTexture&) = delete;

    int Width() const override { return _width; }
    int Height() const override { return _height; }
    bool IsRenderTarget() const override { return _target; }

    void Update(const PixelBuffer& pixels, PixelRect area) override {
        CheckPixelBuffer(pixels, "Cannot update a texture");
        // An area without width or without height stands for the whole texture, whatever its
        // position: {5, 5, 0, 3} on a 64x32 texture becomes {0, 0, 64, 32}.
        if (area.W == 0 || area.H == 0) area = {0, 0, _width, _height};
        if (area.X < 0 || area.Y < 0 || area.W < 0 || area.H < 0 || area.X + area.W > _width || area.Y + area.H > _height)
            throw base::ArgumentException("Cannot update a texture: the area lies outside it");
        // SDL is given only a pointer and a pitch. Equal sizes, together with the byte count
        // checked above, keep it from reading past the buffer.
        if (pixels.Width != area.W || pixels.Height != area.H)
            throw base::ArgumentException("Cannot update a texture: the picture is not the size of the area");
        SDL_Rect rect{area.X, area.Y, area.W, area.H};
        const void* data = pixels.Pixels.data();
        std::vector<std::uint8_t> converted;
        // Both formats take four bytes per pixel, so the converted copy has the same size and
        // pitch as the input. It must live until SDL_UpdateTexture returns.
        if (_format != SDL_PIXELFORMAT_RGBA32) {
            converted.resize(pixels.Pixels.size());
            if (SDL_ConvertPixels(pixels.Width, pixels.Height, SDL_PIXELFORMAT_RGBA32, data, pixels.Width * 4, _format,
                                  converted.data(), pixels.Width * 4) != 0)
                throw base::Exception("Cannot update a texture: " + SdlError());
            data = converted.data();
        }
        if (SDL_UpdateTexture(_texture, &rect, data, pixels.Width * 4) != 0)
            throw base::Exception("Cannot update a texture: " + SdlError());
    }

    void SetBlendMode(BlendMode mode) override {
        // The mode is kept here as well as in SDL, because the software raster takes it from
        // Blend() while SDL's own drawing uses the texture's setting.
        _blend = mode;
        SDL_SetTextureBlendMode(_texture, ToSdl(mode));
    }
    // How the texture blends when drawn.
    BlendMode Blend() const { return _blend; }
    // Run when the texture goes: set while it is the renderer's locked software target.
    std::function<void()> OnDestroy;

    // The SDL texture, while the renderer lives.
    SDL_Texture* Handle() const { return _texture; }
    // Whether this texture was made by the renderer that owns `alive`.
    bool BelongsTo(const std::shared_ptr<bool>& alive) const { return _rendererAlive.lock() == alive; }

private:
    SDL_Texture* _texture;
    int _width;
    int _height;
    bool _target;
    Uint32 _format;
    BlendMode _blend = BlendMode::Blend;
    // Expires when the renderer's destructor resets its token; a weak pointer lets the texture
    // notice this without keeping the token alive.
    std::weak_ptr<bool> _rendererAlive;
};

// The software raster: triangles into 4-byte pixels whose alpha is byte 3 and whose colour
// channels are bytes 0-2 in the order of the texture format (RGBA32 or BGRA32).

// The per-pixel helpers are forced inline: a call per pixel costs more than the work.
#define LETTRIX_PIXEL_INLINE [[gnu::always_inline]] inline

// a * b / 255, rounded.
LETTRIX_PIXEL_INLINE std::uint32_t Mul255(std::uint32_t a, std::uint32_t b) {
    // Gives the rounded quotient without a division, for factors up to 255. For 200 and 128, t is
    // 25728, t >> 8 is 100, and 25828 >> 8 gives 100 (the exact quotient is about 100.4). A factor
    // of 255 returns the other one unchanged.
    const std::uint32_t t = a * b + 128;
    return (t + (t >> 8)) >> 8;
}

// The channels are not masked, so each must be at most 255 or it spills into the next byte.
// Pack(1, 2, 3, 255) is 0xFF030201.
LETTRIX_PIXEL_INLINE std::uint32_t Pack(std::uint32_t c0, std::uint32_t c1, std::uint32_t c2, std::uint32_t a) {
    return c0 | (c1 << 8) | (c2 << 16) | (a << 24);
}

LETTRIX_PIXEL_INLINE std::uint32_t Channel(std::uint32_t pixel, int k) { return (pixel >> (8 * k)) & 0xFF; }

// `pixel` tinted by `color` (both packed), as SDL's colour and alpha modulation does.
LETTRIX_PIXEL_INLINE std::uint32_t Modulate(std::uint32_t pixel, std::uint32_t color) {
    return Pack(Mul255(Channel(pixel, 0), Channel(color, 0)), Mul255(Channel(pixel, 1), Channel(color, 1)),
                Mul255(Channel(pixel, 2), Channel(color, 2)), Mul255(Channel(pixel, 3), Channel(color, 3)));
}

// `source` over `dest` with SDL's formulas for straight alpha.
template <BlendMode Mode>
LETTRIX_PIXEL_INLINE void Put(std::uint32_t& dest, std::uint32_t source) {
    if constexpr (Mode == BlendMode::None) {
        // Alpha is copied too, so a transparent source pixel makes a hole in the destination
        // instead of being skipped.
        dest = source;
    } else {
        const std::uint32_t a = source >> 24;
        if (a == 0) return;
        if constexpr (Mode == BlendMode::Blend) {
            if (a == 255) {
                dest = source;
                return;
            }
            const std::uint32_t keep = 255 - a;
            // The two weights add up to 255, so even 255 over 255 gives 255 and no channel
            // overflows its byte. Channel 200 at alpha 128 over 100 gives 100 + 50 = 150, and the
            // alpha over an opaque pixel is 128 + 127 = 255.
            dest = Pack(Mul255(Channel(source, 0), a) + Mul255(Channel(dest, 0), keep),
                        Mul255(Channel(source, 1), a) + Mul255(Channel(dest, 1), keep),
                        Mul255(Channel(source, 2), a) + Mul255(Channel(dest, 2), keep), a + Mul255(dest >> 24, keep));
        } else {
            // Sums are capped because a carry would change the neighbouring channel: 200 at full
            // alpha onto 100 is stored as 255, not 300. The destination keeps its own alpha.
            dest = Pack(std::min<std::uint32_t>(255, Mul255(Channel(source, 0), a) + Channel(dest, 0)),
                        std::min<std::uint32_t>(255, Mul255(Channel(source, 1), a) + Channel(dest, 1)),
                        std::min<std::uint32_t>(255, Mul255(Channel(source, 2), a) + Channel(dest, 2)), dest >> 24);
        }
    }
}

// A view of pixels that belong to a surface or a locked texture. It frees nothing and is valid
// only as long as that memory is.
struct RasterImage {
    std::uint32_t* Pixels = nullptr;
    int Pitch = 0;  // in pixels
    int Width = 0, Height = 0;
};

// A triangle vertex in raster terms: position, packed colour, texture position in texels.
struct RasterVertex {
    float X, Y;
    std::uint32_t Color;
    float U, V;
};

// One edge of a triangle as a half-plane. Both triangles sharing an edge compute it from the same
// canonical endpoint with exactly negated signs, so they split its pixels without gaps or overlap.
struct RasterEdge {
    float Px, Py, Dx, Dy;  // canonical start and direction
    float Sign;            // +1 or -1: the side of the third corner is inside

    RasterEdge(const RasterVertex& a, const RasterVertex& b, const RasterVertex& third) {
        // Orders the endpoints from top to bottom, and from left to right when level, whatever the
        // winding. Dy is therefore never negative, and a horizontal edge has a positive Dx.
        const bool swap = b.Y < a.Y || (b.Y == a.Y && b.X < a.X);
        const RasterVertex& p = swap ? b : a;
        const RasterVertex& q = swap ? a : b;
        Px = p.X;
        Py = p.Y;
        Dx = q.X - p.X;
        Dy = q.Y - p.Y;
        // For an edge that is not horizontal, +1 means that the third corner, and so the inside,
        // lies to the right. Finding the side from that corner lets triangles of either winding
        // draw.
        Sign = ((third.X - Px) * Dy - (third.Y - Py) * Dx) >= 0 ? 1.0f : -1.0f;
    }
    // Narrows the span [from, to) of row centre `yc` to the pixels inside this edge.
    void Limit(float yc, float& from, float& to) const {
        const float m = (yc - Py) * Dx;
        const float k = Sign > 0 ? -m : m;  // E = a * (xc - Px) + k
        const float a = Sign > 0 ? Dy : -Dy;
        // With `a` at zero, E is the same along the whole row, so the edge keeps or drops the row
        // as one. Setting `to` to `from` empties the span, and the calls for the other edges leave
        // it empty.
        if (a == 0) {
            // Along a horizontal edge the row belongs to the triangle below it.
            if (!(k > 0 || (k == 0 && (Sign > 0 ? -Dx : Dx) > 0))) to = from;
            return;
        }
        // The first pixel whose centre is on or right of the crossing. It is an inclusive start
        // for the triangle on the right and an exclusive end for the one on the left. With a
        // crossing at 3.2, ceil(2.7) is 3: the right triangle starts at pixel 3 (centre 3.5) and
        // the left one ends with pixel 2 (centre 2.5). Negating both k and a leaves k / a
        // unchanged, so the two triangles get the same bound.
        const float bound = std::ceil(Px - k / a - 0.5f);
        if (a > 0)
            from = std::max(from, bound);
        else
            to = std::min(to, bound);
    }
};

// Fills one triangle row by row: the three edges narrow the clip's width to a span, then texture
// position and colour are stepped along it. `clip` must lie inside `dest`, since the pixel writes
// are not checked again. The template flags remove the work a triangle does not need from the
// inner loops.
template <BlendMode Mode, bool Textured, bool Uniform, bool Tinted>
void RasterTriangle(const RasterImage& dest, const PixelRect& clip, const RasterImage* source, const RasterVertex& v0,
                    const RasterVertex& v1, const RasterVertex& v2) {
    const float det = (v1.X - v0.X) * (v2.Y - v0.Y) - (v2.X - v0.X) * (v1.Y - v0.Y);
    // `det` is twice the signed area. Zero means the corners lie on one line and would divide by
    // zero below; the second test drops corners with NaN or infinite coordinates. A negative value
    // is fine, because the sign cancels out in the planes.
    if (det == 0 || !std::isfinite(det)) return;
    const RasterEdge edges[] = {{v0, v1, v2}, {v1, v2, v0}, {v2, v0, v1}};
    // Attribute planes: f(x, y) = f0 + dx * (x - x0) + dy * (y - y0).
    const auto plane = [&](float f0, float f1, float f2, float& dx, float& dy) {
        // With corners (0,0), (10,0), (0,10) and values 0, 100, 0, det is 100, dx is 100 * 10 /
        // 100 = 10 per pixel and dy is 0.
        dx = ((f1 - f0) * (v2.Y - v0.Y) - (f2 - f0) * (v1.Y - v0.Y)) / det;
        dy = ((f2 - f0) * (v1.X - v0.X) - (f1 - f0) * (v2.X - v0.X)) / det;
    };
    float dudx = 0, dudy = 0, dvdx = 0, dvdy = 0;
    if constexpr (Textured) {
        plane(v0.U, v1.U, v2.U, dudx, dudy);
        plane(v0.V, v1.V, v2.V, dvdx, dvdy);
    }
    float dcdx[4] = {}, dcdy[4] = {};
    if constexpr (!Uniform)
        for (int k = 0; k < 4; ++k)
            plane(static_cast<float>(Channel(v0.Color, k)), static_cast<float>(Channel(v1.Color, k)),
                  static_cast<float>(Channel(v2.Color, k)), dcdx[k], dcdy[k]);

    const float left = static_cast<float>(clip.X), right = static_cast<float>(clip.X + clip.W);
    // The row range is only a rough bound, rounded outwards; the edges decide which pixels are
    // covered. Limiting it to the clip while still in float keeps huge coordinates from being cast
    // to int.
    const float top = std::max(static_cast<float>(clip.Y), std::floor(std::min({v0.Y, v1.Y, v2.Y})));
    const float bottom = std::min(static_cast<float>(clip.Y + clip.H), std::ceil(std::max({v0.Y, v1.Y, v2.Y})));
    if (!(top < bottom)) return;
    const int lastU = Textured ? source->Width - 1 : 0, lastV = Textured ? source->Height - 1 : 0;
    for (int y = static_cast<int>(top); y < static_cast<int>(bottom); ++y) {
        const float yc = static_cast<float>(y) + 0.5f;
        // The span starts as the clip's width and the edges can only shrink it, so any span that
        // is not empty stays inside the clip.
        float from = left, to = right;
        for (const RasterEdge& edge : edges) edge.Limit(yc, from, to);
        if (!(from < to)) continue;
        // Both limits are whole numbers already, being clip borders or results of ceil, so the
        // casts lose nothing.
        const int x0 = static_cast<int>(from), x1 = static_cast<int>(to);
        // Distances from v0 to the first pixel's centre, because the planes are anchored at v0 and
        // sampling happens at centres.
        const float xc = static_cast<float>(x0) + 0.5f - v0.X, ycr = yc - v0.Y;
        std::uint32_t* row = dest.Pixels + static_cast<std::ptrdiff_t>(y) * dest.Pitch;
        const float u = v0.U + dudx * xc + dudy * ycr, v = v0.V + dvdx * xc + dvdy * ycr;
        float c[4] = {}, cr[4] = {};
        if constexpr (!Uniform)
            for (int k = 0; k < 4; ++k) cr[k] = static_cast<float>(Channel(v0.Color, k)) + dcdx[k] * xc + dcdy[k] * ycr;
        // With one colour for the whole triangle, only the texture position changes along the row,
        // so it can be stepped with integer additions.
        if constexpr (Textured && Uniform) {
            // Texture positions in 16.16 fixed point; affine, so the span's ends bound them and
            // clamping is needed only when an end falls outside the texture.
            const float span = static_cast<float>(x1 - 1 - x0);
            const float uEnd = u + dudx * span, vEnd = v + dvdx * span;
            const bool inside = std::min(u, uEnd) >= 0 && std::max(u, uEnd) < static_cast<float>(lastU + 1) &&
                                std::min(v, vEnd) >= 0 && std::max(v, vEnd) < static_cast<float>(lastV + 1);
            std::int32_t fu = static_cast<std::int32_t>(std::clamp(u, -1.0f, lastU + 1.0f) * 65536.0f);
            std::int32_t fv = static_cast<std::int32_t>(std::clamp(v, -1.0f, lastV + 1.0f) * 65536.0f);
            const std::int32_t du = static_cast<std::int32_t>(dudx * 65536.0f), dv = static_cast<std::int32_t>(dvdx * 65536.0f);
            const std::uint32_t* texels = source->Pixels;
            const std::ptrdiff_t pitch = source->Pitch;
            // The upper 16 bits are the texel index. From u = 2.5 with dudx = 0.25, fu is 163840
            // and du is 16384, so two pixels later fu is 196608 and su is 3.
            for (int x = x0; x < x1; ++x, fu += du, fv += dv) {
                int su = fu >> 16, sv = fv >> 16;
                if (!inside) {
                    su = std::clamp(su, 0, lastU);
                    sv = std::clamp(sv, 0, lastV);
                }
                std::uint32_t pixel = texels[sv * pitch + su];
                // Blend and Add leave the destination alone at zero alpha, so the tinting can be
                // skipped. None has to write such a texel, so the test is left out there.
                if constexpr (Mode != BlendMode::None)
                    if ((pixel >> 24) == 0) continue;
                if constexpr (Tinted) pixel = Modulate(pixel, v0.Color);
                Put<Mode>(row[x], pixel);
            }
            continue;
        }
        for (int x = x0; x < x1; ++x) {
            // Values are computed from the start of the span for each pixel instead of being
            // summed up, so rounding errors do not grow along a long row.
            const float step = static_cast<float>(x - x0);
            std::uint32_t pixel;
            if constexpr (Textured) {
                const int su = std::clamp(static_cast<int>(u + dudx * step), 0, lastU);
                const int sv = std::clamp(static_cast<int>(v + dvdx * step), 0, lastV);
                pixel = source->Pixels[static_cast<std::ptrdiff_t>(sv) * source->Pitch + su];
            }
            std::uint32_t color = v0.Color;
            if constexpr (!Uniform) {
                // Rounding can push an interpolated channel slightly out of range, and Pack needs
                // values from 0 to 255. The added 0.5 in the next step rounds to the nearest whole
                // number.
                for (int k = 0; k < 4; ++k) c[k] = std::clamp(cr[k] + dcdx[k] * step, 0.0f, 255.0f);
                color = Pack(static_cast<std::uint32_t>(c[0] + 0.5f), static_cast<std::uint32_t>(c[1] + 0.5f),
                             static_cast<std::uint32_t>(c[2] + 0.5f), static_cast<std::uint32_t>(c[3] + 0.5f));
            }
            if constexpr (!Textured)
                pixel = color;
            else if constexpr (Tinted)
                pixel = Modulate(pixel, color);
            Put<Mode>(row[x], pixel);
        }
    }
}

// Picks the RasterTriangle variant once per triangle, so that the pixel loops need not test for
// texture, gradient or tint. A null `source` means plain colour.
template <BlendMode Mode>
void RasterTriangleIn(const RasterImage& dest, const PixelRect& clip, const RasterImage* source, const RasterVertex& v0,
                      const RasterVertex& v1, const RasterVertex& v2) {
    const bool uniform = v0.Color == v1.Color && v1.Color == v2.Color;
    if (!source) {
        if (uniform)
            RasterTriangle<Mode, false, true, false>(dest, clip, source, v0, v1, v2);
        else
            RasterTriangle<Mode, false, false, false>(dest, clip, source, v0, v1, v2);
    } else if (!uniform) {
        RasterTriangle<Mode, true, false, true>(dest, clip, source, v0, v1, v2);
    } else if (v0.Color == 0xFFFFFFFFu) {
        // Opaque white multiplies each channel by 255, which Mul255 returns unchanged, so the tint
        // can be dropped without changing the result.
        RasterTriangle<Mode, true, true, false>(dest, clip, source, v0, v1, v2);
    } else {
        RasterTriangle<Mode, true, true, true>(dest, clip, source, v0, v1, v2);
    }
}

// The current OpenGL context's renderer string, or empty.
std::string CurrentGlDevice() {
    constexpr unsigned GlRenderer = 0x1F01;  // GL_RENDERER
    using GetString = const unsigned char* (*)(unsigned);
    auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    // glGetString needs a current context. Without one, or without the function, the device stays
    // unknown and the result is empty.
    if (!getString || !SDL_GL_GetCurrentContext()) return {};
    const unsigned char* text = getString(GlRenderer);
    return text ? reinterpret_cast<const char*>(text) : "";
}

}  // namespace

// Looks for known names anywhere in the text, ignoring case, so "LLVMpipe (256 bits)" counts. An
// empty name, as for renderers other than OpenGL, gives false.
bool IsCpuRasteriser(std::string_view device) {
    std::string lower(device);
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // a plain char can hold.
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (std::string_view name : {"llvmpipe", "softpipe", "swrast", "software rasterizer"})
        if (lower.find(name) != std::string::npos) return true;
    return false;
}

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
    // Naming the software driver in the environment, in any case, overrides `choice`. It takes the
    // same path as an explicit request, so the framebuffer hint is set for it too.
    if (choice == RendererChoice::Software || (driverChosen && SDL_strcasecmp(driver, "software") == 0)) {
        renderer = software();
    } else {
        renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE | vsyncFlag);
        if (!renderer) {
            // The error text is logged before the second attempt, which could replace it with its
            // own.
            spdlog::warn("No accelerated renderer ({}); drawing in software", SdlError());
            renderer = software();
        }
    }
    if (!renderer) throw base::Exception("Cannot create a renderer for the window: " + SdlError());
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(renderer, &info);
    // Drawing into textures was asked for in the flags, but the renderer's own report decides. No
    // SdlRenderer owns the handle yet, so it is destroyed here before the throw.
    if (!(info.flags & SDL_RENDERER_TARGETTEXTURE)) {
        SDL_DestroyRenderer(renderer);
        throw base::Exception(std::string("The renderer ") + (info.name ? info.name : "?") +
                              " cannot draw into textures");
    }
    auto result = std::unique_ptr<SdlRenderer>(new SdlRenderer(renderer, nullptr, window));
    // SDL's OpenGL renderers leave their context current; its name tells a GPU from a CPU rasteriser.
    if (result->_name.rfind("opengl", 0) == 0) result->_device = CurrentGlDevice();
    if (IsCpuRasteriser(result->_device))
        spdlog::info("Drawing with {} on {}, which rasterises on the CPU", result->_name, result->_device);
    return result;
}

// Pairs a surface with a software renderer that draws into it, without any window. The SdlRenderer
// takes over both; until then, a failure has to free the surface by hand.
std::unique_ptr<SdlRenderer> SdlRenderer::Offscreen(int width, int height) {
    if (width <= 0 || height <= 0) throw base::ArgumentException("An off-screen output needs a positive size");
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGBA32);
    if (!surface) throw base::Exception("Cannot create an off-screen surface: " + SdlError());
    SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
    if (!renderer) {
        SDL_FreeSurface(surface);
        throw base::Exception("Cannot create an off-screen renderer: " + SdlError());
    }
    return std::unique_ptr<SdlRenderer>(new SdlRenderer(renderer, surface, nullptr));
}

SdlRenderer::SdlRenderer(SDL_Renderer* renderer, SDL_Surface* surface, SDL_Window* window)
    : _renderer(renderer), _surface(surface), _format(SDL_PIXELFORMAT_RGBA32) {
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(_renderer, &info) == 0 && info.name) _name = info.name;
    if (_name.empty()) _name = "unknown";
    // `info` starts zeroed, so if SDL cannot describe the renderer it counts as not software and
    // the raster stays unused.
    _software = (info.flags & SDL_RENDERER_SOFTWARE) != 0;
    if (_software) {
        // Textures in the output's channel order let SDL blend targets onto it with its fast blitters.
        Uint32 output = surface ? surface->format->format : SDL_GetWindowPixelFormat(window);
        // On little-endian machines ARGB8888 has the bytes B, G, R, A in memory, which is BGRA32.
        // Other outputs keep RGBA32, and code that packs colours for the raster swaps red and blue
        // according to `_format`.
        if (output == SDL_PIXELFORMAT_ARGB8888 || output == SDL_PIXELFORMAT_RGB888) _format = SDL_PIXELFORMAT_BGRA32;
    }
    // Plain-colour geometry with alpha blends like textured geometry.
    SDL_SetRenderDrawBlendMode(_renderer, SDL_BLENDMODE_BLEND);
    // Comes last because it relies on `_software` and `_surface`. An off-screen renderer is thus
    // ready for the raster before any SetRenderTarget call.
    UseSurfaceRaster();
}

void SdlRenderer::UseSurfaceRaster() {
    // An off-screen output is our own surface: it is drawn into directly, like a render target,
    // which is much faster than SDL's software geometry and avoids its large-triangle faults.
    if (!_software || !_surface || SDL_MUSTLOCK(_surface)) return;
    // SDL gives the pitch in bytes while the raster counts in pixels of four bytes, hence the
    // division. Offscreen makes this surface RGBA32, for which `_format` stays RGBA32 too, so the
    // bytes the raster writes fit it.
    _raster = RasterTarget{static_cast<std::uint32_t*>(_surface->pixels), _surface->pitch / 4, _surface->w, _surface->h};
    _rasterClip.reset();
}

SdlRenderer::~SdlRenderer() {
    // Must come first: it unlocks the current target while its texture still exists, and removes
    // the callback that captures this renderer.
    ReleaseRasterTarget();
    // Expires the textures' tokens before SDL frees their handles, so textures destroyed later
    // leave them alone.
    _alive.reset();
    SDL_DestroyRenderer(_renderer);
    // The renderer draws into this surface, so the surface goes after it.
    if (_surface) SDL_FreeSurface(_surface);
}

// The pointer belongs to `_name`, so it is valid only while the renderer lives.
const char* SdlRenderer::BackendName() const { return _name.c_str(); }

int SdlRenderer::OutputWidth() const {
    int width = 0, height = 0;
    // If SDL cannot tell the size, the zero set above is returned.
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
    // The software raster reads textures by locking them, which SDL allows for streaming ones only.
    SDL_Texture* texture = SDL_CreateTexture(_renderer, _format,
                                             _software ? SDL_TEXTUREACCESS_STREAMING : SDL_TEXTUREACCESS_STATIC,
                                             pixels.Width, pixels.Height);
    if (!texture)
        throw base::Exception("Cannot create a texture of " + std::to_string(pixels.Width) + "x" +
                              std::to_string(pixels.Height) + ": " + SdlError());
    // Takes ownership before the upload, so the SDL texture is freed if Update throws.
    auto result = std::make_unique<SdlTexture>(texture, pixels.Width, pixels.Height, false, _format, _alive);
    result->Update(pixels, {});
    return result;
}

// Creates a cleared texture that can be drawn into. In software this is a streaming texture, which
// the raster reaches by locking; otherwise it is a real SDL target.
std::unique_ptr<Texture> SdlRenderer::CreateRenderTarget(int width, int height) {
    if (width <= 0 || height <= 0) throw base::ArgumentException("A render target needs a positive size");
    SDL_Texture* texture = SDL_CreateTexture(_renderer, _format,
                                             _software ? SDL_TEXTUREACCESS_STREAMING : SDL_TEXTUREACCESS_TARGET, width, height);
    if (!texture)
        throw base::Exception("Cannot create a render target of " + std::to_string(width) + "x" +
                              std::to_string(height) + ": " + SdlError());
    auto result = std::make_unique<SdlTexture>(texture, width, height, true, _format, _alive);
    // SDL leaves new targets undefined; start them transparent.
    if (_software) {
        void* pixels = nullptr;
        int pitch = 0;
        if (SDL_LockTexture(texture, nullptr, &pixels, &pitch) != 0)
            throw base::Exception("Cannot create a render target: " + SdlError());
        // Cleared row by row because the pitch may be larger than the width in bytes.
        for (int y = 0; y < height; ++y) std::memset(static_cast<std::uint8_t*>(pixels) + y * pitch, 0, width * 4u);
        SDL_UnlockTexture(texture);
        return result;
    }
    // Clearing means making the new texture the target for a moment. The previous one is put back,
    // so creating a target does not redirect the caller's drawing.
    SDL_Texture* previous = SDL_GetRenderTarget(_renderer);
    if (SDL_SetRenderTarget(_renderer, texture) == 0) {
        SDL_SetRenderDrawColor(_renderer, 0, 0, 0, 0);
        SDL_RenderClear(_renderer);
    }
    SDL_SetRenderTarget(_renderer, previous);
    return result;
}

// Redirects drawing to `target`, or back to the output when it is null. The argument is checked
// before anything changes, so a rejected texture leaves the current target in place. In software,
// changing the target also drops the clip.
void SdlRenderer::SetRenderTarget(Texture* target) {
    SDL_Texture* handle = nullptr;
    if (target) {
        auto* texture = dynamic_cast<SdlTexture*>(target);
        if (!texture || !texture->BelongsTo(_alive))
            throw base::ArgumentException("The render target was not made by this renderer");
        if (!texture->IsRenderTarget()) throw base::ArgumentException("The texture is not a render target");
        handle = texture->Handle();
    }
    if (_software) {
        // SDL keeps drawing to the output; a target is a locked streaming texture drawn into here.
        // Locking flushes SDL's queued draws that still read the texture.
        ReleaseRasterTarget();
        // Has to follow the release, which still needs `_target` to unlock the old texture.
        _target = nullptr;
        // For an off-screen output this points the raster at the surface again. For a window
        // `_raster` stays empty and drawing goes through SDL.
        if (!handle) UseSurfaceRaster();
        if (handle) {
            void* pixels = nullptr;
            int pitch = 0;
            if (SDL_LockTexture(handle, nullptr, &pixels, &pitch) != 0)
                throw base::Exception("Cannot change the render target: " + SdlError());
            _raster = RasterTarget{static_cast<std::uint32_t*>(pixels), pitch / 4, target->Width(), target->Height()};
            _rasterClip.reset();
            _target = target;
            // A target dropped while current takes the drawing back to the output (SDL frees it locked).
            static_cast<SdlTexture*>(target)->OnDestroy = [this] {
                _raster.reset();
                _rasterClip.reset();
                _target = nullptr;
            };
        }
        return;
    }
    if (SDL_SetRenderTarget(_renderer, handle) != 0) throw base::Exception("Cannot change the render target: " + SdlError());
    // Set only after SDL has accepted the change, so `_target` matches what SDL draws into.
    _target = target;
}

void SdlRenderer::ReleaseRasterTarget() {
    if (!_raster) return;
    // `_raster` without `_target` means the off-screen surface, which was not locked and needs no
    // unlocking. The cast holds because SetRenderTarget stores only textures it has checked to be
    // SdlTexture.
    if (auto* texture = static_cast<SdlTexture*>(_target)) {
        // A callback left behind would clear the raster of whichever target is current when this
        // texture is destroyed later.
        texture->OnDestroy = nullptr;
        SDL_UnlockTexture(texture->Handle());
    }
    _raster.reset();
    _rasterClip.reset();
}

// Fills the whole target and ignores the clip, as SDL_RenderClear does too.
void SdlRenderer::Clear(Rgba8 color) {
    if (_raster) {
        const bool swap = _format == SDL_PIXELFORMAT_BGRA32;
        // Byte 0 is blue in BGRA32 and red in RGBA32, so those two change places while green and
        // alpha stay.
        const std::uint32_t pixel = Pack(swap ? color.B : color.R, color.G, swap ? color.R : color.B, color.A);
        for (int y = 0; y < _raster->Height; ++y) {
            std::uint32_t* row = _raster->Pixels + static_cast<std::ptrdiff_t>(y) * _raster->Pitch;
            std::fill(row, row + _raster->Width, pixel);
        }
        return;
    }
    SDL_SetRenderDrawColor(_renderer, color.R, color.G, color.B, color.A);
    SDL_RenderClear(_renderer);
}

void SdlRenderer::SetClip(const PixelRect* clip) {
    if (_raster) {
        // Stored as given, even if it reaches outside the target; DrawIntoRaster cuts it to size
        // for each draw.
        _rasterClip = clip ? std::optional<PixelRect>(*clip) : std::nullopt;
        return;
    }
    if (!clip) {
        SDL_RenderSetClipRect(_renderer, nullptr);
        return;
    }
    // A negative size counts as zero, just as in the raster's own clipping.
    SDL_Rect rect{clip->X, clip->Y, clip->W < 0 ? 0 : clip->W, clip->H < 0 ? 0 : clip->H};
    SDL_RenderSetClipRect(_renderer, &rect);
}

// Draws a list of triangles, textured or, with a null `texture`, in plain colour. The checks come
// first and serve both paths; DrawIntoRaster depends on them, since it looks up vertices without
// checking again.
void SdlRenderer::DrawGeometry(Texture* texture, std::span<const Vertex> vertices, std::span<const int> indices) {
    if (vertices.empty()) return;
    SDL_Texture* handle = nullptr;
    if (texture) {
        auto* sdlTexture = dynamic_cast<SdlTexture*>(texture);
        if (!sdlTexture || !sdlTexture->BelongsTo(_alive))
            throw base::ArgumentException("The texture was not made by this renderer");
        handle = sdlTexture->Handle();
    }
    // Without indices the vertices are the corners, in order. Four vertices with the indices 0, 1,
    // 2, 0, 2, 3 make six corners and two triangles, while four vertices alone are rejected.
    const std::size_t corners = indices.empty() ? vertices.size() : indices.size();
    if (corners % 3 != 0) throw base::ArgumentException("Geometry needs its corners three at a time");
    for (int index : indices)
        if (index < 0 || static_cast<std::size_t>(index) >= vertices.size())
            throw base::ArgumentException("A geometry index points past the vertices");
    if (_raster) {
        DrawIntoRaster(texture, vertices, indices);
        return;
    }
    if (_software && texture) {
        // SDL's software triangle blitter misdraws large textured triangles (see TriangleSplit.h).
        static thread_local std::vector<Vertex> split;
        // The buffer keeps its memory from call to call, one per thread. `vertices` refers to it
        // from here on, so it must stay untouched until SDL has been given the geometry.
        split.clear();
        SplitLargeTriangles(vertices, indices, texture->Width(), texture->Height(), split);
        vertices = split;
        indices = {};
    }
    // The stride lets SDL step from one Vertex to the next and read position, colour and texture
    // position in place, which relies on the layout asserted at the top.
    constexpr int stride = sizeof(Vertex);
    const auto* first = vertices.data();
    if (SDL_RenderGeometryRaw(_renderer, handle, &first->X, stride, reinterpret_cast<const SDL_Color*>(&first->Color),
                              stride, &first->U, stride, static_cast<int>(vertices.size()),
                              indices.empty() ? nullptr : indices.data(), static_cast<int>(indices.size()),
                              sizeof(int)) != 0)
        throw base::Exception("Cannot draw geometry: " + SdlError());
}

// Draws the triangles into the pixels of `_raster`, reading the texture through a lock. The
// texture's blend mode applies, and that of the target plays no part.
void SdlRenderer::DrawIntoRaster(Texture* texture, std::span<const Vertex> vertices, std::span<const int> indices) {
    if (texture && texture == _target) throw base::ArgumentException("A render target cannot be drawn into itself");
    PixelRect clip{0, 0, _raster->Width, _raster->Height};
    if (_rasterClip) {
        const int x0 = std::max(clip.X, _rasterClip->X), y0 = std::max(clip.Y, _rasterClip->Y);
        // `clip.W` serves as the right border here because `clip` still starts at 0. On a raster
        // 100 wide, a clip at -10 with width 30 gives x0 = 0 and x1 = 20. One at 120 with width 10
        // gives 120 and 100, which the last step turns into width 0.
        const int x1 = std::min(clip.W, _rasterClip->X + std::max(0, _rasterClip->W));
        const int y1 = std::min(clip.H, _rasterClip->Y + std::max(0, _rasterClip->H));
        clip = {x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
    }
    // Returns before the texture is locked, so there is nothing to unlock.
    if (clip.W == 0 || clip.H == 0) return;

    RasterImage dest{_raster->Pixels, _raster->Pitch, _raster->Width, _raster->Height};
    RasterImage source;
    SdlTexture* sdlTexture = static_cast<SdlTexture*>(texture);
    BlendMode mode = BlendMode::Blend;  // plain colour blends, as set up in the constructor
    if (sdlTexture) {
        void* pixels = nullptr;
        int pitch = 0;
        // The lock is held for all the triangles and released at the end. Nothing in between
        // throws; code added there must still reach the unlock.
        if (SDL_LockTexture(sdlTexture->Handle(), nullptr, &pixels, &pitch) != 0)
            throw base::Exception("Cannot draw geometry: " + SdlError());
        source = {static_cast<std::uint32_t*>(pixels), pitch / 4, sdlTexture->Width(), sdlTexture->Height()};
        mode = sdlTexture->Blend();
    }
    const bool swap = _format == SDL_PIXELFORMAT_BGRA32;
    const auto toRaster = [&](const Vertex& v) {
        const Rgba8 c = v.Color;
        // Brings the colour into the byte order of the pixels and texture positions into texels: U
        // = 0.5 on a texture 64 wide becomes 32. Without a texture the size is 0 and so are U and
        // V, which go unused.
        return RasterVertex{v.X, v.Y, Pack(swap ? c.B : c.R, c.G, swap ? c.R : c.B, c.A),
                            v.U * static_cast<float>(source.Width), v.V * static_cast<float>(source.Height)};
    };
    const RasterImage* from = sdlTexture ? &source : nullptr;
    const std::size_t corners = indices.empty() ? vertices.size() : indices.size();
    for (std::size_t i = 0; i + 2 < corners; i += 3) {
        const auto corner = [&](std::size_t k) {
            return toRaster(vertices[indices.empty() ? k : static_cast<std::size_t>(indices[k])]);
        };
        const RasterVertex a = corner(i), b = corner(i + 1), c = corner(i + 2);
        switch (mode) {
            case BlendMode::None: RasterTriangleIn<BlendMode::None>(dest, clip, from, a, b, c); break;
            case BlendMode::Blend: RasterTriangleIn<BlendMode::Blend>(dest, clip, from, a, b, c); break;
            case BlendMode::Add: RasterTriangleIn<BlendMode::Add>(dest, clip, from, a, b, c); break;
        }
    }
    if (sdlTexture) SDL_UnlockTexture(sdlTexture->Handle());
}

PixelBuffer SdlRenderer::ReadPixels() {
    PixelBuffer result;
    if (_raster) {
        result.Width = _raster->Width;
        result.Height = _raster->Height;
        result.Pixels.resize(static_cast<std::size_t>(result.Width) * static_cast<std::size_t>(result.Height) * 4);
        // Converts from the raster's channel order to RGBA and drops any row padding on the way;
        // the pitch goes back from pixels to bytes.
        if (SDL_ConvertPixels(result.Width, result.Height, _format, _raster->Pixels, _raster->Pitch * 4,
                              SDL_PIXELFORMAT_RGBA32, result.Pixels.data(), result.Width * 4) != 0)
            throw base::Exception("Cannot read the rendered pixels: " + SdlError());
        return result;
    }
    // Without a raster, a target here is one that SDL itself draws into. SDL_RenderReadPixels
    // reads whatever SDL's current target is, so the buffer is sized to match.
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

// Shows what was drawn to the output. The contents of a render target appear only if that target
// was drawn onto the output first.
void SdlRenderer::Present() { SDL_RenderPresent(_renderer); }

}  // namespace platform
