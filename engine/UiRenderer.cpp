#include "engine/UiRenderer.h"

#include <cmath>

#include "engine/CanvasGroup.h"
#include "engine/DisplayObject.h"
#include "engine/Graphic.h"
#include "engine/RectMask.h"
#include "engine/Stage.h"

namespace engine {

UiRenderer::UiRenderer(platform::Renderer& renderer, PictureSource& pictures, GlyphSource* glyphs)
    : _renderer(renderer), _sprites(renderer, pictures), _glyphs(glyphs ? std::make_unique<GlyphAtlas>(renderer, *glyphs) : nullptr) {}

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

}  // namespace engine
