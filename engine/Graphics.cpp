// Quads of the built-in graphics: images (simple, aspect-kept, 9-sliced), raw images and texts.

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/Atlas.h"
#include "engine/DisplayObject.h"
#include "engine/DrawList.h"
#include "engine/Stage.h"
#include "engine/Camera3D.h"
#include "engine/Image.h"
#include "engine/Text.h"
#include "engine/TextLayout.h"

namespace engine {

void Image::Populate(DrawContext& context) const {
    Rect r = Owner().Rect().LocalRect();
    Color color = Tint * StateTint;
    std::optional<AtlasFrame> frame;
    if (!Sprite.empty() && context.Sprites) {
        frame = context.Sprites->Find(Sprite);
        if (!frame) return;  // a missing picture draws nothing rather than a white box
    }
    if (!frame) {
        context.AddLocalQuad(nullptr, r.Min(), r.Max(), {0, 0, 1, 1}, color);
        return;
    }
    if (Type == DrawType::Sliced && Border != glm::vec4(0)) {
        float ppu = PixelsPerUnit > 0 ? PixelsPerUnit : 1;
        // Border widths in local units, shrunk together when the rectangle is too small for them.
        float l = Border.x / ppu, b = Border.y / ppu, rt = Border.z / ppu, t = Border.w / ppu;
        float sx = l + rt > r.Width && l + rt > 0 ? r.Width / (l + rt) : 1;
        float sy = b + t > r.Height && b + t > 0 ? r.Height / (b + t) : 1;
        l *= sx; rt *= sx; b *= sy; t *= sy;
        float xs[4] = {r.X, r.X + l, r.X + r.Width - rt, r.X + r.Width};
        float ys[4] = {r.Y, r.Y + b, r.Y + r.Height - t, r.Y + r.Height};
        const glm::vec4 uv = frame->Uv;
        float du = (uv.z - uv.x) / static_cast<float>(frame->Width), dv = (uv.w - uv.y) / static_cast<float>(frame->Height);
        float us[4] = {uv.x, uv.x + Border.x * du, uv.z - Border.z * du, uv.z};
        // Texture v grows downwards: the bottom row of the quad uses the largest v.
        float vs[4] = {uv.w, uv.w - Border.y * dv, uv.y + Border.w * dv, uv.y};
        for (int row = 0; row < 3; ++row)
            for (int col = 0; col < 3; ++col) {
                if (xs[col + 1] <= xs[col] || ys[row + 1] <= ys[row]) continue;
                context.AddLocalQuad(frame->Texture, {xs[col], ys[row]}, {xs[col + 1], ys[row + 1]},
                                     {us[col], vs[row + 1], us[col + 1], vs[row]}, color);
            }
        return;
    }
    glm::vec2 min = r.Min(), max = r.Max();
    if (PreserveAspect && frame->Width > 0 && frame->Height > 0 && r.Width > 0 && r.Height > 0) {
        float picture = static_cast<float>(frame->Width) / static_cast<float>(frame->Height);
        float box = r.Width / r.Height;
        glm::vec2 size = picture > box ? glm::vec2(r.Width, r.Width / picture) : glm::vec2(r.Height * picture, r.Height);
        glm::vec2 centre = r.Center();
        min = centre - size / 2.0f;
        max = centre + size / 2.0f;
    }
    context.AddLocalQuad(frame->Texture, min, max, frame->Uv, color);
}

void RawImage::RemapReferences(const CloneMap& map) { SourceCamera = map.Map(SourceCamera); }

void RawImage::Populate(DrawContext& context) const {
    if (!Texture) return;
    Rect r = Owner().Rect().LocalRect();
    context.AddLocalQuad(Texture, r.Min(), r.Max(), {UvRect.x, UvRect.y, UvRect.x + UvRect.z, UvRect.y + UvRect.w},
                         Tint * StateTint);
}

void Text::Populate(DrawContext& context) const {
    if (!context.Glyphs || String.empty()) return;
    TextLayoutRequest request;
    TextStyle base;
    base.Tint = Tint * StateTint;
    request.Runs = RichText ? ParseRichText(String, base) : std::vector<TextRun>{{String, base}};
    request.FontSize = FontSize;
    request.Bold = Bold;
    request.Alignment = Alignment;
    request.Wrap = Wrap;
    request.BestFit = BestFit;
    request.BestFitMinSize = BestFitMinSize;
    request.LineSpacing = LineSpacing;
    request.Area = Owner().Rect().LocalRect();
    // Glyphs are rasterised for the output's pixels, not the canvas units, so they stay sharp.
    if (context.TargetStage) {
        glm::vec3 scale = Owner().Rect().LocalScale();
        request.PixelScale = context.TargetStage->Scale() * std::max(std::abs(scale.x), std::abs(scale.y));
        for (auto* o = Owner().Parent(); o; o = o->Parent())
            request.PixelScale *= std::max(std::abs(o->Rect().LocalScale().x), std::abs(o->Rect().LocalScale().y));
        if (request.PixelScale <= 0) return;
    }
    auto layout = LayoutText(request, *context.Glyphs);

    // The outlines: offset copies in the effect colour under the glyphs, the last outline lowest.
    const auto outlines = Owner().GetComponents<Outline>();
    for (auto it = outlines.rbegin(); it != outlines.rend(); ++it) {
        const Outline* outline = *it;
        if (!outline->Enabled() || outline->EffectColor.A <= 0) continue;
        const glm::vec2 d = outline->EffectDistance;
        std::vector<glm::vec2> offsets{{d.x, d.y}, {d.x, -d.y}, {-d.x, d.y}, {-d.x, -d.y}};
        if (outline->EightWay) {
            // The sides at the corners' reach, so the ring is as wide all round.
            const float reach = std::max(std::abs(d.x), std::abs(d.y)) * 1.41421356f;
            offsets.insert(offsets.end(), {{reach, 0}, {-reach, 0}, {0, reach}, {0, -reach}});
        }
        for (glm::vec2 offset : offsets) {
            for (auto& g : layout.Glyphs) {
                Color c = outline->EffectColor.WithAlpha(outline->EffectColor.A * g.Tint.A);
                context.AddLocalQuad(g.Glyph->Frame->Texture, g.Min + offset, g.Max + offset, g.Glyph->Frame->Uv, c);
            }
        }
    }
    for (auto& g : layout.Glyphs) context.AddLocalQuad(g.Glyph->Frame->Texture, g.Min, g.Max, g.Glyph->Frame->Uv, g.Tint);
    for (auto& u : layout.Underlines) context.AddLocalQuad(nullptr, u.Min, u.Max, {0, 0, 1, 1}, u.Tint);
}

}  // namespace engine
