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

// Yields nothing, one quad or up to nine. A Sliced image with a zero Border takes the single-quad
// path at the end, so PreserveAspect applies to it as well.
void Image::Populate(DrawContext& context) const {
    const Rect r = context.Local;
    Color color = Tint * StateTint;
    std::optional<AtlasFrame> frame;
    if (!Sprite.empty() && context.Sprites) {
        // The lookup runs again only when the sprite name or the atlas id differs. A miss is kept
        // too, as an empty Frame, so a missing picture is not searched for on every draw.
        if (_found.Atlas != context.Sprites->Id() || _found.Name != Sprite)
            _found = {Sprite, context.Sprites->Id(), context.Sprites->Find(Sprite)};
        frame = _found.Frame;
        if (!frame) return;  // a missing picture draws nothing rather than a white box
    }
    if (!frame) {
        context.AddLocalQuad(nullptr, r.Min(), r.Max(), {0, 0, 1, 1}, color);
        return;
    }
    if (Type == DrawType::Sliced && Border != glm::vec4(0)) {
        // A PixelsPerUnit of zero or less counts as 1, so the divisions below stay defined. A
        // border of 20 pixels at 2 pixels per unit is 10 units wide.
        float ppu = PixelsPerUnit > 0 ? PixelsPerUnit : 1;
        // Border widths in local units, shrunk together when the rectangle is too small for them.
        float l = Border.x / ppu, b = Border.y / ppu, rt = Border.z / ppu, t = Border.w / ppu;
        // Left and right borders of 30 in a width of 40 give 40 / 60, so each shrinks to 20 and
        // the middle column gets no width. Testing the sum against 0 keeps it from being a zero
        // divisor.
        float sx = l + rt > r.Width && l + rt > 0 ? r.Width / (l + rt) : 1;
        float sy = b + t > r.Height && b + t > 0 ? r.Height / (b + t) : 1;
        l *= sx; rt *= sx; b *= sy; t *= sy;
        float xs[4] = {r.X, r.X + l, r.X + r.Width - rt, r.X + r.Width};
        float ys[4] = {r.Y, r.Y + b, r.Y + r.Height - t, r.Y + r.Height};
        const glm::vec4 uv = frame->Uv;
        // Texture distance per sprite pixel. A 64 pixel wide frame from u 0.25 to 0.5 has du =
        // 0.25 / 64, so a 16 pixel border ends at u 0.3125. The unshrunk Border is used here, so a
        // shrunk border still shows its whole strip of the picture.
        float du = (uv.z - uv.x) / static_cast<float>(frame->Width), dv = (uv.w - uv.y) / static_cast<float>(frame->Height);
        float us[4] = {uv.x, uv.x + Border.x * du, uv.z - Border.z * du, uv.z};
        // Texture v grows downwards: the bottom row of the quad uses the largest v.
        float vs[4] = {uv.w, uv.w - Border.y * dv, uv.y + Border.w * dv, uv.y};
        for (int row = 0; row < 3; ++row)
            for (int col = 0; col < 3; ++col) {
                // A side without a border, or a middle squeezed away by the shrinking, leaves a
                // cell with no area.
                if (xs[col + 1] <= xs[col] || ys[row + 1] <= ys[row]) continue;
                context.AddLocalQuad(frame->Texture, {xs[col], ys[row]}, {xs[col + 1], ys[row + 1]},
                                     {us[col], vs[row + 1], us[col + 1], vs[row]}, color);
            }
        return;
    }
    glm::vec2 min = r.Min(), max = r.Max();
    // A zero height on either side would be a divisor below; such cases keep the stretched
    // rectangle.
    if (PreserveAspect && frame->Width > 0 && frame->Height > 0 && r.Width > 0 && r.Height > 0) {
        float picture = static_cast<float>(frame->Width) / static_cast<float>(frame->Height);
        float box = r.Width / r.Height;
        // The side that limits the picture fills the box and the other follows. A 200x100 picture
        // (2) in a 100x100 box (1) becomes 100x50, centred with 25 free above and below.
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
    const Rect r = context.Local;
    // UvRect holds a corner and a size while the quad takes two corners: {0.5, 0, 0.5, 1} becomes
    // {0.5, 0, 1, 1}, the right half.
    context.AddLocalQuad(Texture, r.Min(), r.Max(), {UvRect.x, UvRect.y, UvRect.x + UvRect.z, UvRect.y + UvRect.w},
                         Tint * StateTint);
}

namespace {
// Shared by all texts and raised only when Populate has to lay out again, so an unchanged count
// means the kept layouts were reused.
std::uint64_t layoutCount = 0;
}  // namespace

// A layout and everything it was made from.
struct Text::Laid {
    std::string String;
    bool Rich = true;
    Color Base;
    int FontSize = 0;
    bool Bold = false;
    TextAlignment Alignment = TextAlignment::MiddleCenter;
    bool Wrap = true;
    bool BestFit = false;
    int BestFitMinSize = 0;
    float LineSpacing = 1;
    Rect Area;
    float PixelScale = 1;
    // The laid glyphs point at frames of one glyph source, so a layout must not be used with a
    // source of another id.
    std::uint64_t Atlas = 0;
    TextLayoutResult Layout;

    // Every input of the layout request has to be compared here, or a change to it would go on
    // showing the old layout. The base colour is among them because the tints are stored in the
    // laid glyphs.
    bool Fits(const Text& t, Color base, const Rect& area, float pixelScale, std::uint64_t atlas) const {
        return Atlas == atlas && String == t.String && Rich == t.RichText && Base == base && FontSize == t.FontSize &&
               Bold == t.Bold && Alignment == t.Alignment && Wrap == t.Wrap && BestFit == t.BestFit &&
               BestFitMinSize == t.BestFitMinSize && LineSpacing == t.LineSpacing && Area == area &&
               PixelScale == pixelScale;
    }
};

std::uint64_t Text::LayoutCount() { return layoutCount; }

void Text::Populate(DrawContext& context) const {
    if (!context.Glyphs || String.empty()) return;
    TextStyle base;
    base.Tint = Tint * StateTint;
    // Glyphs are rasterised for the output's pixels, not the canvas units, so they stay sharp.
    const float pixelScale = context.TargetStage ? context.Scale : 1.0f;
    if (pixelScale <= 0) return;
    const Rect area = context.Local;
    if (!_laid || !_laid->Fits(*this, base.Tint, area, pixelScale, context.Glyphs->Id())) {
        TextLayoutRequest request;
        // Plain text becomes a single run in the base style, so markup in it is not parsed.
        request.Runs = RichText ? ParseRichText(String, base) : std::vector<TextRun>{{String, base}};
        request.FontSize = FontSize;
        request.Bold = Bold;
        request.Alignment = Alignment;
        request.Wrap = Wrap;
        request.BestFit = BestFit;
        request.BestFitMinSize = BestFitMinSize;
        request.LineSpacing = LineSpacing;
        request.Area = area;
        request.PixelScale = pixelScale;
        // The values fill Laid by position, so their order must match its fields. The old layout
        // is replaced only once LayoutText has returned.
        auto laid = std::make_shared<Laid>(Laid{String, RichText, base.Tint, FontSize, Bold, Alignment, Wrap, BestFit,
                                                BestFitMinSize, LineSpacing, area, pixelScale, context.Glyphs->Id(),
                                                LayoutText(request, *context.Glyphs)});
        ++layoutCount;
        _laid = std::move(laid);
    }
    const TextLayoutResult& layout = _laid->Layout;

    // The outlines: offset copies in the effect colour under the glyphs, the last outline lowest.
    const auto& components = Owner().Components();
    for (auto it = components.rbegin(); it != components.rend(); ++it) {
        const auto* outline = dynamic_cast<const Outline*>(it->get());
        // An outline that is disabled or fully transparent would add quads without any visible
        // effect.
        if (!outline || !outline->Enabled() || outline->EffectColor.A <= 0) continue;
        const glm::vec2 d = outline->EffectDistance;
        // The sides at the corners' reach, so the ring is as wide all round.
        const float reach = std::max(std::abs(d.x), std::abs(d.y)) * 1.41421356f;
        // The four diagonals come first because an outline without EightWay stops after them.
        const glm::vec2 offsets[8] = {{d.x, d.y}, {d.x, -d.y}, {-d.x, d.y}, {-d.x, -d.y},
                                      {reach, 0}, {-reach, 0}, {0, reach}, {0, -reach}};
        for (int i = 0; i < (outline->EightWay ? 8 : 4); ++i) {
            const glm::vec2 offset = offsets[i];
            for (auto& g : layout.Glyphs) {
                // The outline fades with its glyph: an effect alpha of 0.5 on a glyph at 0.5 gives
                // 0.25.
                Color c = outline->EffectColor.WithAlpha(outline->EffectColor.A * g.Tint.A);
                context.AddLocalQuad(g.Glyph->Frame->Texture, g.Min + offset, g.Max + offset, g.Glyph->Frame->Uv, c);
            }
        }
    }
    for (auto& g : layout.Glyphs) context.AddLocalQuad(g.Glyph->Frame->Texture, g.Min, g.Max, g.Glyph->Frame->Uv, g.Tint);
    // Underlines are untextured quads added after the glyphs; the outline pass above does not copy
    // them.
    for (auto& u : layout.Underlines) context.AddLocalQuad(nullptr, u.Min, u.Max, {0, 0, 1, 1}, u.Tint);
}

}  // namespace engine
