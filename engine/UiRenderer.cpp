/*
 * Turns a stage into a draw list and submits it, after drawing the 3D cameras that its raw images
 * show into textures. The object tree is flattened into arrays that are rebuilt only when the tree
 * revision or the root changes; Walk then goes through them once a frame, passing transform,
 * alpha, scale and clip from parent to child. Camera pictures are cached too, and a digest of
 * their contents decides whether they are drawn again. Prepare does all of this and tells whether
 * the result differs from the last submitted frame; Submit must follow it.
 */
#include "engine/UiRenderer.h"

#include <cmath>
#include <cstring>
#include <type_traits>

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

// Without a glyph source there is no glyph atlas: Build passes null to the graphics, and
// DrawCamera leaves labels out.
UiRenderer::UiRenderer(platform::Renderer& renderer, PictureSource& pictures, GlyphSource* glyphs)
    : _renderer(renderer),
      _pictures(pictures),
      _glyphSource(glyphs),
      _sprites(renderer, pictures, AtlasPage),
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
    context.Scale = stage.Scale();
    // The drawn objects are looked for again only when the tree changed shape.
    if (!_nodesKnown || _nodesRevision != DisplayObject::TreeRevision() || _nodesRoot != &stage.Root()) {
        // The arrays hold raw pointers into the tree, so they are good only as long as the
        // revision stands still.
        _nodes.clear();
        _graphics.clear();
        _groups.clear();
        CollectNodes(stage.Root(), -1);
        _nodesRevision = DisplayObject::TreeRevision();
        _nodesRoot = &stage.Root();
        _nodesKnown = true;
    }
    Walk(context);
    // Uploading comes after the walk, because graphics reach the atlases through the context and
    // may add pictures while they populate.
    _sprites.Upload();
    if (_glyphs) _glyphs->Upload();
}

// Submits regardless of Prepare's answer; a caller that wants to leave out unchanged frames calls
// the two itself.
void UiRenderer::Draw(Stage& stage) {
    Prepare(stage);
    Submit();
}

bool UiRenderer::Prepare(Stage& stage) {
    // Camera pictures first: the UI pass shows them.
    _camerasChanged = false;
    // Has to run before Build, since it sets the textures of the raw images that Build then puts
    // on the list.
    DrawCameras(stage.Root());
    _list.Clear();
    Build(stage, _list);
    // A camera redraws into the same texture, which the list comparison cannot notice, so that
    // change is reported separately.
    return _camerasChanged || !_submittedAny || !_list.SameAs(_submitted);
}

void UiRenderer::Submit() {
    _list.Submit(_renderer);
    // The drawn list becomes the one to compare with, and the older one is reused after Prepare
    // clears it. A second Submit without a Prepare would therefore draw the older frame.
    std::swap(_list, _submitted);
    _submittedAny = true;
}

// Flattens the tree with parents before children and answers whether anything in this subtree can
// draw. Active state is read here and not in Walk, so a switch shows up only through a new tree
// revision. Whether components are enabled is left to Walk.
bool UiRenderer::CollectNodes(DisplayObject& object, int parent) {
    if (!object.ActiveSelf()) return false;
    const int index = static_cast<int>(_nodes.size());
    Node node;
    node.Object = &object;
    node.Parent = parent;
    // An object's graphics and groups are added before its children are visited, so they lie side
    // by side and a first index with a count describes them.
    node.FirstGraphic = static_cast<int>(_graphics.size());
    node.FirstGroup = static_cast<int>(_groups.size());
    for (auto& component : object.Components()) {
        Component* c = component.get();
        if (auto* group = dynamic_cast<CanvasGroup*>(c))
            _groups.push_back(group);
        else if (auto* graphic = dynamic_cast<Graphic*>(c))
            _graphics.push_back(graphic);
        else if (auto* mask = dynamic_cast<RectMask*>(c))
            node.Masks.push_back(mask);
    }
    node.GraphicCount = static_cast<int>(_graphics.size()) - node.FirstGraphic;
    node.GroupCount = static_cast<int>(_groups.size()) - node.FirstGroup;
    _nodes.push_back(std::move(node));
    // Reached by index and not by reference, because adding the children may move the vector's
    // storage.
    bool kept = _nodes[static_cast<std::size_t>(index)].GraphicCount > 0;
    // The recursive call stands left of `||` on purpose: the other way round, the first kept child
    // would stop its later siblings from being collected.
    for (std::size_t i = 0; i < object.ChildCount(); ++i) kept = CollectNodes(object.Child(i), index) || kept;
    if (!kept) {
        // Nothing drawn here or below: the walk need not visit it at all.
        _groups.resize(static_cast<std::size_t>(_nodes[static_cast<std::size_t>(index)].FirstGroup));
        // Children that were not kept have already removed themselves, so this node is the last
        // one. _graphics needs no trimming, as nothing here or below added to it.
        _nodes.resize(static_cast<std::size_t>(index));
        return false;
    }
    // One past the last descendant. If node 1 has the single child 2, its End is 3, the index of
    // the next sibling.
    _nodes[static_cast<std::size_t>(index)].End = static_cast<int>(_nodes.size());
    return true;
}

// Computes the state of the nodes in one pass without recursion. Since parents come first, _states
// of the parent is ready when a child reads it. States of skipped nodes are not written, but their
// descendants are skipped as well.
void UiRenderer::Walk(DrawContext& base) {
    _states.resize(_nodes.size());
    for (std::size_t i = 0; i < _nodes.size(); ++i) {
        const Node& node = _nodes[i];
        // A fresh copy of the base for each node; a node with a parent then takes over the
        // parent's alpha, clip and scale.
        DrawContext context = base;
        Rect parentRect{};
        glm::mat3 parentWorld(1);
        if (node.Parent >= 0) {
            const NodeState& up = _states[static_cast<std::size_t>(node.Parent)];
            context.Alpha = up.Alpha;
            context.Clip = up.Clip;
            context.Scale = up.Scale;
            parentRect = up.Local;
            parentWorld = up.World;
        }
        for (int g = 0; g < node.GroupCount; ++g) {
            const CanvasGroup* group = _groups[static_cast<std::size_t>(node.FirstGroup + g)];
            // Alphas multiply: an inherited 0.5 and a group of 0.5 give 0.25. With
            // IgnoreParentGroups the inherited part is dropped and the result is 0.5.
            if (group->Enabled()) context.Alpha = group->IgnoreParentGroups ? group->Alpha : context.Alpha * group->Alpha;
        }
        // A faded-out or clipped-away object hides its whole subtree.
        const auto skip = [&] { i = static_cast<std::size_t>(node.End) - 1; };
        if (context.Alpha <= 0) {
            // skip sets i to End - 1, and the loop's own increment lands on End, the first node
            // outside the subtree.
            skip();
            continue;
        }
        const RectTransform& rect = node.Object->Rect();
        context.Object = node.Object;
        context.World = parentWorld * rect.LocalMatrixIn(parentRect);
        context.Local = rect.LocalRectIn(parentRect);
        const glm::vec3 scale = rect.LocalScale();
        // Takes the larger axis without its sign, so a mirrored scale of (-2, 1) doubles the value
        // instead of turning it negative.
        context.Scale *= std::max(std::abs(scale.x), std::abs(scale.y));
        for (int g = 0; g < node.GraphicCount; ++g) {
            const Graphic* graphic = _graphics[static_cast<std::size_t>(node.FirstGraphic + g)];
            if (graphic->Enabled()) graphic->Populate(context);
        }
        // The object's own graphics are populated already, so its mask clips what is below it and
        // not the object itself.
        bool masked = false;
        for (const RectMask* mask : node.Masks) masked = masked || mask->Enabled();
        if (masked) {
            const Rect& r = context.Local;
            glm::vec2 lo{0}, hi{0};
            for (int c = 0; c < 4; ++c) {
                // Bit 0 of c picks the side in x and bit 1 the side in y, which gives the four
                // corners. Their bounds are the clip, so a rotated mask clips to its upright
                // bounding box.
                const glm::vec3 w = context.World * glm::vec3(c & 1 ? r.X + r.Width : r.X, c & 2 ? r.Y + r.Height : r.Y, 1);
                lo = c == 0 ? glm::vec2(w) : glm::min(lo, glm::vec2(w));
                hi = c == 0 ? glm::vec2(w) : glm::max(hi, glm::vec2(w));
            }
            // The two corners may swap order on the way to screen space, hence the min and abs
            // below.
            glm::vec2 a = context.TargetStage->CanvasToScreen(lo), b = context.TargetStage->CanvasToScreen(hi);
            platform::PixelRect clip{static_cast<int>(std::floor(std::min(a.x, b.x))), static_cast<int>(std::floor(std::min(a.y, b.y))),
                                     static_cast<int>(std::ceil(std::abs(b.x - a.x))), static_cast<int>(std::ceil(std::abs(b.y - a.y)))};
            if (context.Clip) {
                int x0 = std::max(clip.X, context.Clip->X), y0 = std::max(clip.Y, context.Clip->Y);
                int x1 = std::min(clip.X + clip.W, context.Clip->X + context.Clip->W);
                int y1 = std::min(clip.Y + clip.H, context.Clip->Y + context.Clip->H);
                // Intersection with the inherited clip. For 0 to 50 against 80 to 100, x0 is 80
                // and x1 is 50; the max turns the width of -30 into 0, and the subtree is skipped.
                clip = {x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
            }
            context.Clip = clip;
            if (clip.W == 0 || clip.H == 0) {
                skip();
                continue;
            }
        }
        // Stored after masking, so children inherit the narrowed clip.
        _states[i] = {context.Local, context.World, context.Alpha, context.Scale, context.Clip};
    }
}

// --- cameras drawing into pictures ---

void UiRenderer::DrawCameras(DisplayObject& object) {
    // The pictures showing a camera are looked for again only when the tree changed shape.
    if (!_viewersKnown || _viewersRevision != DisplayObject::TreeRevision() || _viewersRoot != &object) {
        // Each viewer keeps a liveness token next to the raw pointer; the loop below checks it
        // before touching the image.
        _viewers.clear();
        _viewersRoot = &object;
        CollectViewers(object);
        _viewersRevision = DisplayObject::TreeRevision();
        _viewersKnown = true;
    }
    // When two images show the same camera, the second call finds an unchanged digest and gets the
    // same texture. A camera that cannot draw gives null, which clears the image's texture.
    for (const Viewer& viewer : _viewers)
        if (!viewer.Life.expired() && viewer.Image->SourceCamera)
            viewer.Image->Texture = DrawCamera(*viewer.Image->SourceCamera);
}

void UiRenderer::CollectViewers(DisplayObject& object) {
    if (!object.ActiveSelf()) return;
    for (auto& component : object.Components())
        if (auto* image = dynamic_cast<RawImage*>(component.get()); image && image->Enabled())
            _viewers.push_back({image, image->Liveness()});
    for (std::size_t i = 0; i < object.ChildCount(); ++i) CollectViewers(object.Child(i));
}

namespace {
// A 64-bit digest, fed word by word: cheap enough to run over a whole column every frame.
class Digest {
public:
    // Takes whole 8-byte words, then a last word made of the leftover count and the leftover
    // bytes. The count keeps lengths apart: one zero byte gives 256, two give 131072. That word is
    // mixed in even when nothing is left over, so it also marks where one value ends.
    void Add(const void* data, std::size_t size) {
        const auto* bytes = static_cast<const unsigned char*>(data);
        std::uint64_t word = 0;
        for (; size >= 8; size -= 8, bytes += 8) {
            std::memcpy(&word, bytes, 8);
            Mix(word);
        }
        word = size;
        for (std::size_t i = 0; i < size; ++i) word = (word << 8) | bytes[i];
        Mix(word);
    }
    template <class T>
    void Add(const T& value) {
        // The bytes are hashed as they lie in memory, so types with padding should not be passed:
        // equal values could then give different digests.
        static_assert(std::is_trivially_copyable_v<T>);
        Add(&value, sizeof value);
    }
    // Chosen over the template for strings, so the characters are hashed and not the string
    // object. Adding "ab" and "c" feeds other words than "a" and "bc".
    void Add(const std::string& text) { Add(text.data(), text.size()); }
    std::uint64_t Value() const { return _h; }

private:
    void Mix(std::uint64_t word) {
        _h = (_h ^ word) * 0x9E3779B97F4A7C15ull;
        // Multiplying carries changes only towards the high bits; the shift brings them back down
        // for the next word.
        _h ^= _h >> 29;
    }
    std::uint64_t _h = 0x84222325CBF29CE4ull;
};
}  // namespace

// Lists the objects that have a Transform3D, parents before children. `parent` is the index of the
// nearest listed ancestor, or -1; objects without a Transform3D are passed through and not listed.
// A disabled sprite is stored as null, yet its transform stays because others may hang from it.
void UiRenderer::CollectPlaced(DisplayObject& object, int parent, std::vector<Placed>& out) {
    if (!object.ActiveSelf()) return;
    if (auto* transform = object.GetComponent<Transform3D>()) {
        Sprite3D* sprite = object.GetComponent<Sprite3D>();
        out.push_back({transform, sprite && sprite->Enabled() ? sprite : nullptr, parent});
        parent = static_cast<int>(out.size()) - 1;
    }
    for (std::size_t i = 0; i < object.ChildCount(); ++i) CollectPlaced(object.Child(i), parent, out);
}

// Returns the camera's picture, drawn again only if its digest changed, or null when the camera is
// off or has no size. The texture belongs to _targets and is dropped once the camera is gone or
// its size changes.
platform::Texture* UiRenderer::DrawCamera(Camera3D& camera) {
    if (camera.TargetWidth <= 0 || camera.TargetHeight <= 0 || !camera.IsActiveAndEnabled()) return nullptr;
    // Forget the pictures of cameras that are gone.
    for (auto it = _targets.begin(); it != _targets.end();)
        it = it->second.Life.expired() ? _targets.erase(it) : std::next(it);
    // The key is an address, which a later camera may reuse; removing expired entries first keeps
    // it from inheriting an old picture.
    CameraTarget& target = _targets[&camera];
    if (target.Life.expired() || !target.Texture || target.Width != camera.TargetWidth ||
        target.Height != camera.TargetHeight) {
        target.Life = camera.Liveness();
        target.Texture = _renderer.CreateRenderTarget(camera.TargetWidth, camera.TargetHeight);
        target.Width = camera.TargetWidth;
        target.Height = camera.TargetHeight;
        target.Collected = false;
        // The new texture is still empty, so an equal digest must not count as already drawn.
        target.Drawn = false;
    }
    if (!_atlas3D) _atlas3D = std::make_unique<TextureAtlas>(_renderer, AtlasPage);

    // The placed objects are looked for again only when some tree changed shape.
    DisplayObject& world = camera.Owner().Parent() ? *camera.Owner().Parent() : camera.Owner();
    // The search starts at the camera's parent, so the camera sees its siblings and what is below
    // them.
    if (!target.Collected || target.Revision != DisplayObject::TreeRevision()) {
        target.Objects.clear();
        CollectPlaced(world, -1, target.Objects);
        target.Revision = DisplayObject::TreeRevision();
        target.Collected = true;
    }
    // World matrices top down, and the digest of everything the picture shows.
    Digest digest;
    // Whatever affects the picture has to be fed in here; a new sprite property left out would
    // keep showing the old picture when it changes.
    digest.Add(camera.CameraToWorld());
    digest.Add(glm::vec4(camera.FieldOfView, camera.Aspect, camera.NearClip, camera.FarClip));
    digest.Add(glm::ivec2(target.Width, target.Height));
    // The placements as they are set (no matrices at rest): a world matrix follows from them.
    for (const Placed& placed : target.Objects) {
        const Transform3D& t = *placed.Transform;
        // The topmost placed objects add their world matrix, which also covers movement above
        // them. For the others, the local values are enough.
        if (placed.Parent < 0) digest.Add(t.WorldMatrix());
        digest.Add(t.LocalPosition);
        digest.Add(t.LocalEulerAngles);
        digest.Add(t.LocalScale);
        if (const Sprite3D* sprite = placed.Sprite) {
            // The name stands for the pixels, since Picture3D loads a name once and keeps the
            // result.
            digest.Add(sprite->Sprite);
            digest.Add(sprite->Label);
            digest.Add(glm::vec4(sprite->Tint.R, sprite->Tint.G, sprite->Tint.B, sprite->Tint.A));
            digest.Add(glm::vec4(sprite->LabelColor.R, sprite->LabelColor.G, sprite->LabelColor.B, sprite->LabelColor.A));
            digest.Add(glm::vec4(sprite->Size, sprite->LabelHeight, sprite->LabelBold ? 1.0f : 0.0f));
        }
    }
    if (target.Drawn && digest.Value() == target.Digest) return target.Texture.get();

    target.Worlds.resize(target.Objects.size());
    for (std::size_t i = 0; i < target.Objects.size(); ++i) {
        const Placed& placed = target.Objects[i];
        // The parent's matrix is ready, because CollectPlaced lists parents first.
        target.Worlds[i] = placed.Parent < 0 ? placed.Transform->WorldMatrix()
                                             : target.Worlds[static_cast<std::size_t>(placed.Parent)] * placed.Transform->LocalMatrix();
    }

    _batch3D.Begin(camera, target.Width, target.Height);
    for (std::size_t i = 0; i < target.Objects.size(); ++i) {
        Sprite3D* sprite = target.Objects[i].Sprite;
        if (!sprite) continue;
        _layers3D.clear();
        if (!sprite->Sprite.empty())
            if (const AtlasFrame* frame = Picture3D(sprite->Sprite))
                _layers3D.push_back({*frame, sprite->Tint.ToRgba8(), {-0.5f, -0.5f}, {0.5f, 0.5f}});
        // Label widths are divided by Size.x below, so a quad without a positive size gets no
        // label.
        if (!sprite->Label.empty() && _glyphSource && sprite->Size.x > 0 && sprite->Size.y > 0) {
            const float cap = CapHeight3D(sprite->LabelBold);
            // Quad units per label pixel, vertically and horizontally.
            const float uy = cap > 0 ? sprite->LabelHeight / cap : 0;
            // Corrects for the quad's shape so that letters are not stretched. With a cap of 64
            // pixels, a LabelHeight of 0.5 and a 2 by 1 quad, uy is 1/128 and ux is 1/256: 64
            // pixels cover half the height and a quarter of the width, 0.5 units each way.
            const float ux = uy * sprite->Size.y / sprite->Size.x;
            const std::u32string text = DecodeUtf8(sprite->Label);
            float width = 0;
            for (char32_t c : text)
                if (const Glyph3D* g = GlyphOf3D(c, sprite->LabelBold)) width += g->Advance;
            // Starting half the summed advances to the left centres the text; the baseline half a
            // capital below the middle does the same vertically.
            float pen = -width / 2;
            const float baseline = -cap / 2;
            for (char32_t c : text) {
                const Glyph3D* g = GlyphOf3D(c, sprite->LabelBold);
                // Missing glyphs are left out here as in the width sum, so the text stays centred.
                if (!g) continue;
                // A glyph without pixels, such as a space, adds no layer but still moves the pen.
                if (g->Frame.Texture && g->Frame.Width > 0) {
                    const float x0 = pen + g->BearingX, top = baseline + g->BearingY;
                    _layers3D.push_back({g->Frame, sprite->LabelColor.ToRgba8(), {x0 * ux, (top - g->Frame.Height) * uy},
                                         {(x0 + g->Frame.Width) * ux, top * uy}});
                }
                pen += g->Advance;
            }
        }
        if (!_layers3D.empty()) _batch3D.Add(target.Worlds[i], sprite->Size, _layers3D);
    }
    // Pictures and glyphs were added to the atlas in the loop above, so it must be uploaded before
    // the list that uses them is submitted.
    _atlas3D->Upload();
    _list3D.Clear();
    _batch3D.End(_list3D);
    _renderer.SetRenderTarget(target.Texture.get());
    _renderer.Clear({0, 0, 0, 0});
    _list3D.Submit(_renderer);
    // Back to the default target; otherwise the UI pass would draw into the camera's picture.
    _renderer.SetRenderTarget(nullptr);
    ++_cameraDraws;
    _camerasChanged = true;
    target.Digest = digest.Value();
    target.Drawn = true;
    return target.Texture.get();
}

const AtlasFrame* UiRenderer::Picture3D(const std::string& name) {
    auto it = _pictures3D.find(name);
    if (it == _pictures3D.end()) {
        std::optional<AtlasFrame> frame;
        if (auto pixels = _pictures.Load(name)) frame = _atlas3D->Add(*pixels);
        // A failed load is stored as an empty entry, so a missing picture is not looked for again
        // at each redraw.
        it = _pictures3D.emplace(name, frame).first;
    }
    return it->second ? &*it->second : nullptr;
}

// Caches glyphs by character and weight, misses included. It needs _glyphSource and _atlas3D, both
// of which DrawCamera makes sure of before calling.
const UiRenderer::Glyph3D* UiRenderer::GlyphOf3D(char32_t codepoint, bool bold) {
    const auto key = std::pair{codepoint, bold};
    auto it = _glyphs3D.find(key);
    if (it == _glyphs3D.end()) {
        std::optional<Glyph3D> glyph;
        if (auto image = _glyphSource->Render(codepoint, LabelPixels, bold)) {
            Glyph3D g{{}, image->BearingX, image->BearingY, image->Advance};
            // Glyphs without ink keep an empty frame, and their advance still counts.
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
    // Without a usable H the height is taken as 0.7 of the raster size, 67.2 pixels, so the result
    // is above zero and labels keep a sensible size.
    if (cap <= 0) cap = LabelPixels * 0.7f;
    return _capHeights3D[bold] = cap;
}

}  // namespace engine
