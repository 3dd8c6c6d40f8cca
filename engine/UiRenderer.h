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
class RawImage;
class Graphic;
class CanvasGroup;
class RectMask;
class Sprite3D;
class Transform3D;

class UiRenderer {
public:
    // Draws with `renderer`, sprites from `pictures` and text from `glyphs` (null: texts are not drawn).
    UiRenderer(platform::Renderer& renderer, PictureSource& pictures, GlyphSource* glyphs);

    // Fills `list` with the quads of `stage`'s visible tree (and uploads new atlas pixels).
    void Build(Stage& stage, DrawList& list);
    // Draws the cameras' pictures that changed and builds the stage's quads; answers whether the
    // frame would look different from the one last submitted.
    bool Prepare(Stage& stage);
    // Submits the quads of the last Prepare.
    void Submit();
    // Prepares and submits the stage's quads.
    void Draw(Stage& stage);

    // The sprite atlas.
    SpriteAtlas& Sprites() { return _sprites; }
    // The glyph atlas, or null.
    GlyphAtlas* Glyphs() { return _glyphs.get(); }
    // The side of an atlas page: a screen's pictures and the column's fill a few such pages, where
    // larger ones would hold mostly empty pixels (a larger picture gets a page of its own size).
    static constexpr int AtlasPage = 1024;
    // The list of the last Submit.
    const DrawList& LastList() const { return _submitted; }

    // Whole-picture 3D draws since construction (one per camera per frame), for tests.
    std::size_t CameraDraws() const { return _cameraDraws; }

private:
    // A glyph of the 3D atlas with its placement in pixels of the reference size.
    struct Glyph3D {
        AtlasFrame Frame;
        float BearingX = 0, BearingY = 0, Advance = 0;
    };
    // A placed object under a camera's world: its transform, its sprite (if it draws one) and the
    // entry of the nearest placed ancestor (-1: none below the world).
    struct Placed {
        Transform3D* Transform = nullptr;
        Sprite3D* Sprite = nullptr;
        int Parent = -1;
    };
    // The picture a camera draws into, remembered while the camera lives, with what it shows.
    struct CameraTarget {
        std::weak_ptr<char> Life;
        std::unique_ptr<platform::Texture> Texture;
        int Width = 0, Height = 0;
        // The objects under the camera's world as of TreeRevision `Revision`.
        std::uint64_t Revision = 0;
        bool Collected = false;
        std::vector<Placed> Objects;
        std::vector<glm::mat4> Worlds;
        // A digest of everything the picture was drawn from; the picture is drawn again only when it changes.
        std::uint64_t Digest = 0;
        bool Drawn = false;
    };

    // One object of the drawn tree, in drawing order: the objects with nothing drawn at or below them
    // are left out. `End` is one past the last node of its subtree.
    struct Node {
        DisplayObject* Object = nullptr;
        int Parent = -1;
        int End = 0;
        int FirstGraphic = 0, GraphicCount = 0;
        int FirstGroup = 0, GroupCount = 0;
        std::vector<RectMask*> Masks;
    };
    // What a node hands down to its children in one walk.
    struct NodeState {
        Rect Local;
        glm::mat3 World{1};
        float Alpha = 1;
        float Scale = 1;
        std::optional<platform::PixelRect> Clip;
    };
    bool CollectNodes(DisplayObject& object, int parent);
    void Walk(DrawContext& base);
    std::vector<Node> _nodes;
    std::vector<Graphic*> _graphics;
    std::vector<CanvasGroup*> _groups;
    std::vector<NodeState> _states;
    std::uint64_t _nodesRevision = 0;
    bool _nodesKnown = false;
    const DisplayObject* _nodesRoot = nullptr;
    void DrawCameras(DisplayObject& object);
    void CollectViewers(DisplayObject& object);
    // The enabled raw images of the tree as of TreeRevision `_viewersRevision`.
    struct Viewer {
        RawImage* Image;
        std::weak_ptr<char> Life;
    };
    std::vector<Viewer> _viewers;
    std::uint64_t _viewersRevision = 0;
    bool _viewersKnown = false;
    const DisplayObject* _viewersRoot = nullptr;
    platform::Texture* DrawCamera(Camera3D& camera);
    const AtlasFrame* Picture3D(const std::string& name);
    const Glyph3D* GlyphOf3D(char32_t codepoint, bool bold);
    float CapHeight3D(bool bold);

    std::unique_ptr<TextureAtlas> _atlas3D;
    std::map<std::string, std::optional<AtlasFrame>, std::less<>> _pictures3D;
    std::map<std::pair<char32_t, bool>, std::optional<Glyph3D>> _glyphs3D;
    std::map<bool, float> _capHeights3D;
    std::map<const Camera3D*, CameraTarget> _targets;
    void CollectPlaced(DisplayObject& object, int parent, std::vector<Placed>& out);
    std::vector<QuadLayer> _layers3D;
    QuadBatch3D _batch3D;
    DrawList _list3D;
    std::size_t _cameraDraws = 0;
    bool _camerasChanged = false;

    platform::Renderer& _renderer;
    PictureSource& _pictures;
    GlyphSource* _glyphSource;
    SpriteAtlas _sprites;
    std::unique_ptr<GlyphAtlas> _glyphs;
    DrawList _list;
    DrawList _submitted;
    bool _submittedAny = false;
};

}  // namespace engine
