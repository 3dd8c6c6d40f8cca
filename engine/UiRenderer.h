#pragma once
// Draws a stage: walks the visible tree in order (later siblings on top), multiplies canvas-group
// alpha down, clips below RectMasks, and sends the batched quads to the renderer.

#include "engine/Atlas.h"
#include "engine/DrawList.h"

namespace engine {

class Stage;
class DisplayObject;

class UiRenderer {
public:
    // Draws with `renderer`, sprites from `pictures` and text from `glyphs` (null: texts are not drawn).
    UiRenderer(platform::Renderer& renderer, PictureSource& pictures, GlyphSource* glyphs);

    // Fills `list` with the quads of `stage`'s visible tree (and uploads new atlas pixels).
    void Build(Stage& stage, DrawList& list);
    // Builds and submits the stage's quads.
    void Draw(Stage& stage);

    // The sprite atlas.
    SpriteAtlas& Sprites() { return _sprites; }
    // The glyph atlas, or null.
    GlyphAtlas* Glyphs() { return _glyphs.get(); }
    // The list of the last Draw.
    const DrawList& LastList() const { return _list; }

private:
    void Visit(DisplayObject& object, DrawContext context);

    platform::Renderer& _renderer;
    SpriteAtlas _sprites;
    std::unique_ptr<GlyphAtlas> _glyphs;
    DrawList _list;
};

}  // namespace engine
