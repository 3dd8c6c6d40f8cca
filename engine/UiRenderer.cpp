#include "engine/UiRenderer.h"

#include <cmath>

#include "engine/Camera3D.h"
#include "engine/CanvasGroup.h"
#include "engine/DisplayObject.h"
#include "engine/Graphic.h"
#include "engine/Image.h"
#include "engine/RectMask.h"
#include "engine/Sprite3D.h"
#include "engine/Stage.h"
#include "engine/TextLayout.h"
#include "engine/Transform3D.h"

namespace engine {

UiRenderer::UiRenderer(platform::Renderer& renderer, PictureSource& pictures, GlyphSource* glyphs)
    : _renderer(renderer),
      _pictures(pictures),
      _glyphSource(glyphs),
      _sprites(renderer, pictures),
      _glyphs(glyphs ? std::make_unique<GlyphAtlas>(renderer, *glyphs) : nullptr) {}

namespace {
// Pixel size 3D labels are rasterised at; they are scaled to their quads.
constexpr int LabelPixels = 96;
}  // namespace

void UiRenderer::Build(Stage& stage, DrawList& list) {
    DrawContext context;
    context.List = &list;
    context.TargetStage = &stage;
    context.Sprites = &_sprites;
    context.Glyphs = _glyphs.get();
    Visit(stage.Root(), context);
    _sprites.Upload();
    if (_glyphs) _glyphs->Upload();
}

void UiRenderer::Draw(Stage& stage) {
    // Camera pictures first: the UI pass shows them.
    DrawCameras(stage.Root());
    _list.Clear();
    Build(stage, _list);
    _list.Submit(_renderer);
}

void UiRenderer::Visit(DisplayObject& object, DrawContext context) {
    if (!object.ActiveSelf()) return;
    for (auto* group : object.GetComponents<CanvasGroup>())
        if (group->Enabled()) context.Alpha = group->IgnoreParentGroups ? group->Alpha : context.Alpha * group->Alpha;
    if (context.Alpha <= 0) return;
    context.Object = &object;
    context.World = object.Rect().WorldMatrix();
    for (auto& component : object.Components())
        if (auto* graphic = dynamic_cast<Graphic*>(component.get()); graphic && graphic->Enabled()) graphic->Populate(context);
    for (auto* mask : object.GetComponents<RectMask>()) {
        if (!mask->Enabled()) continue;
        Rect world = object.Rect().WorldRect();
        glm::vec2 a = context.TargetStage->CanvasToScreen(world.Min()), b = context.TargetStage->CanvasToScreen(world.Max());
        platform::PixelRect clip{static_cast<int>(std::floor(std::min(a.x, b.x))), static_cast<int>(std::floor(std::min(a.y, b.y))),
                                 static_cast<int>(std::ceil(std::abs(b.x - a.x))), static_cast<int>(std::ceil(std::abs(b.y - a.y)))};
        if (context.Clip) {
            int x0 = std::max(clip.X, context.Clip->X), y0 = std::max(clip.Y, context.Clip->Y);
            int x1 = std::min(clip.X + clip.W, context.Clip->X + context.Clip->W);
            int y1 = std::min(clip.Y + clip.H, context.Clip->Y + context.Clip->H);
            clip = {x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
        }
        context.Clip = clip;
        if (clip.W == 0 || clip.H == 0) return;
    }
    for (std::size_t i = 0; i < object.ChildCount(); ++i) Visit(object.Child(i), context);
}

// --- cameras drawing into pictures ---

void UiRenderer::DrawCameras(DisplayObject& object) {
    if (!object.ActiveSelf()) return;
    for (auto* image : object.GetComponents<RawImage>()) {
        if (!image->Enabled() || !image->SourceCamera) continue;
        image->Texture = DrawCamera(*image->SourceCamera);
    }
    for (std::size_t i = 0; i < object.ChildCount(); ++i) DrawCameras(object.Child(i));
}

namespace {
void CollectSprites(DisplayObject& object, std::vector<std::pair<Sprite3D*, Transform3D*>>& out) {
    if (!object.ActiveSelf()) return;
    if (auto* sprite = object.GetComponent<Sprite3D>(); sprite && sprite->Enabled())
        if (auto* transform = object.GetComponent<Transform3D>()) out.emplace_back(sprite, transform);
    for (std::size_t i = 0; i < object.ChildCount(); ++i) CollectSprites(object.Child(i), out);
}
}  // namespace

platform::Texture* UiRenderer::DrawCamera(Camera3D& camera) {
    if (camera.TargetWidth <= 0 || camera.TargetHeight <= 0 || !camera.IsActiveAndEnabled()) return nullptr;
    // Forget the pictures of cameras that are gone.
    for (auto it = _targets.begin(); it != _targets.end();)
        it = it->second.Life.expired() ? _targets.erase(it) : std::next(it);
    CameraTarget& target = _targets[&camera];
    if (target.Life.expired() || !target.Texture || target.Width != camera.TargetWidth ||
        target.Height != camera.TargetHeight) {
        target.Life = camera.Liveness();
        target.Texture = _renderer.CreateRenderTarget(camera.TargetWidth, camera.TargetHeight);
        target.Width = camera.TargetWidth;
        target.Height = camera.TargetHeight;
    }
    if (!_atlas3D) _atlas3D = std::make_unique<TextureAtlas>(_renderer, 2048);

    DisplayObject& world = camera.Owner().Parent() ? *camera.Owner().Parent() : camera.Owner();
    _sprites3D.clear();
    CollectSprites(world, _sprites3D);
    _batch3D.Begin(camera, target.Width, target.Height);
    for (auto& [sprite, transform] : _sprites3D) {
        _layers3D.clear();
        if (!sprite->Sprite.empty())
            if (const AtlasFrame* frame = Picture3D(sprite->Sprite))
                _layers3D.push_back({*frame, sprite->Tint.ToRgba8(), {-0.5f, -0.5f}, {0.5f, 0.5f}});
        if (!sprite->Label.empty() && _glyphSource && sprite->Size.x > 0 && sprite->Size.y > 0) {
            const float cap = CapHeight3D(sprite->LabelBold);
            // Quad units per label pixel, vertically and horizontally.
            const float uy = cap > 0 ? sprite->LabelHeight / cap : 0;
            const float ux = uy * sprite->Size.y / sprite->Size.x;
            const std::u32string text = DecodeUtf8(sprite->Label);
            float width = 0;
            for (char32_t c : text)
                if (const Glyph3D* g = GlyphOf3D(c, sprite->LabelBold)) width += g->Advance;
            float pen = -width / 2;
            const float baseline = -cap / 2;
            for (char32_t c : text) {
                const Glyph3D* g = GlyphOf3D(c, sprite->LabelBold);
                if (!g) continue;
                if (g->Frame.Texture && g->Frame.Width > 0) {
                    const float x0 = pen + g->BearingX, top = baseline + g->BearingY;
                    _layers3D.push_back({g->Frame, sprite->LabelColor.ToRgba8(), {x0 * ux, (top - g->Frame.Height) * uy},
                                         {(x0 + g->Frame.Width) * ux, top * uy}});
                }
                pen += g->Advance;
            }
        }
        if (!_layers3D.empty()) _batch3D.Add(transform->WorldMatrix(), sprite->Size, _layers3D);
    }
    _atlas3D->Upload();
    _list3D.Clear();
    _batch3D.End(_list3D);
    _renderer.SetRenderTarget(target.Texture.get());
    _renderer.Clear({0, 0, 0, 0});
    _list3D.Submit(_renderer);
    _renderer.SetRenderTarget(nullptr);
    ++_cameraDraws;
    return target.Texture.get();
}

const AtlasFrame* UiRenderer::Picture3D(const std::string& name) {
    auto it = _pictures3D.find(name);
    if (it == _pictures3D.end()) {
        std::optional<AtlasFrame> frame;
        if (auto pixels = _pictures.Load(name)) frame = _atlas3D->Add(*pixels);
        it = _pictures3D.emplace(name, frame).first;
    }
    return it->second ? &*it->second : nullptr;
}

const UiRenderer::Glyph3D* UiRenderer::GlyphOf3D(char32_t codepoint, bool bold) {
    const auto key = std::pair{codepoint, bold};
    auto it = _glyphs3D.find(key);
    if (it == _glyphs3D.end()) {
        std::optional<Glyph3D> glyph;
        if (auto image = _glyphSource->Render(codepoint, LabelPixels, bold)) {
            Glyph3D g{{}, image->BearingX, image->BearingY, image->Advance};
            if (image->Pixels.Width > 0 && image->Pixels.Height > 0) g.Frame = _atlas3D->Add(image->Pixels);
            glyph = g;
        }
        it = _glyphs3D.emplace(key, glyph).first;
    }
    return it->second ? &*it->second : nullptr;
}

float UiRenderer::CapHeight3D(bool bold) {
    auto it = _capHeights3D.find(bold);
    if (it != _capHeights3D.end()) return it->second;
    // The capital H's ink height: labels are sized by their capitals.
    float cap = 0;
    if (auto image = _glyphSource->Render(U'H', LabelPixels, bold)) cap = image->BearingY;
    if (cap <= 0) cap = LabelPixels * 0.7f;
    return _capHeights3D[bold] = cap;
}

}  // namespace engine
