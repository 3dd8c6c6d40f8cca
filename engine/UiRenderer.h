#pragma once
// Draws a stage: walks the visible tree in order (later siblings on top), multiplies canvas-group
// alpha down, clips below RectMasks, and sends the batched quads to the renderer.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/Atlas.h"
#include "engine/QuadBatch3D.h"
#include "engine/DrawList.h"

namespace engine {

class Stage;
class DisplayObject;

class Camera3D;
class Sprite3D;
class Transform3D;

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

    // Whole-picture 3D draws since construction (one per camera per frame), for tests.
    std::size_t CameraDraws() const { return _cameraDraws; }

private:
    // A glyph of the 3D atlas with its placement in pixels of the reference size.
    struct Glyph3D {
        AtlasFrame Frame;
        float BearingX = 0, BearingY = 0, Advance = 0;
    };
    // The picture a camera draws into, remembered while the camera lives.
    struct CameraTarget {
        std::weak_ptr<char> Life;
        std::unique_ptr<platform::Texture> Texture;
        int Width = 0, Height = 0;
    };

    void Visit(DisplayObject& object, DrawContext context);
    void DrawCameras(DisplayObject& object);
    platform::Texture* DrawCamera(Camera3D& camera);
    const AtlasFrame* Picture3D(const std::string& name);
    const Glyph3D* GlyphOf3D(char32_t codepoint, bool bold);
    float CapHeight3D(bool bold);

    std::unique_ptr<TextureAtlas> _atlas3D;
    std::map<std::string, std::optional<AtlasFrame>, std::less<>> _pictures3D;
    std::map<std::pair<char32_t, bool>, std::optional<Glyph3D>> _glyphs3D;
    std::map<bool, float> _capHeights3D;
    std::map<const Camera3D*, CameraTarget> _targets;
    std::vector<std::pair<Sprite3D*, Transform3D*>> _sprites3D;
    std::vector<QuadLayer> _layers3D;
    QuadBatch3D _batch3D;
    DrawList _list3D;
    std::size_t _cameraDraws = 0;

    platform::Renderer& _renderer;
    PictureSource& _pictures;
    GlyphSource* _glyphSource;
    SpriteAtlas _sprites;
    std::unique_ptr<GlyphAtlas> _glyphs;
    DrawList _list;
};

}  // namespace engine
