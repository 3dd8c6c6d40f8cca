/*
 * Turns rectangles in an object's local space into screen quads and batches them into draw
 * commands. AddLocalQuad maps the corners and fades the colour, then AddQuad appends to the last
 * command or has StartCommand open another, and Submit replays the commands in order. Clear moves
 * emptied commands to the spare list that StartCommand draws from, so vertex and index memory
 * carries over between frames.
 */
#include "engine/DrawList.h"

#include <cstring>

#include "engine/DisplayObject.h"
#include "engine/Stage.h"

namespace engine {

namespace {
bool SameClip(const std::optional<platform::PixelRect>& a, const std::optional<platform::PixelRect>& b) {
    if (a.has_value() != b.has_value()) return false;
    // The check above leaves both set or both empty here, so reading `b` is valid once `a` is set.
    return !a || (a->X == b->X && a->Y == b->Y && a->W == b->W && a->H == b->H);
}
}  // namespace

void DrawList::AddQuad(platform::Texture* texture, const std::optional<platform::PixelRect>& clip,
                       const std::array<glm::vec2, 4>& c, glm::vec4 uv, platform::Rgba8 color) {
    // Leaving before the batch check keeps an invisible quad from splitting a run.
    if (color.A == 0) return;
    // Only the last command is compared, to preserve drawing order: textures A, B, A give three
    // commands.
    if (_commands.empty() || _commands.back().Texture != texture || !SameClip(_commands.back().Clip, clip))
        StartCommand(texture, clip);
    auto& command = _commands.back();
    // Indices count from the command's own first vertex: its second quad has base 4 and adds 4, 5,
    // 6, 4, 6, 7.
    int base = static_cast<int>(command.Vertices.size());
    command.Vertices.push_back({c[0].x, c[0].y, color, uv.x, uv.w});
    command.Vertices.push_back({c[1].x, c[1].y, color, uv.x, uv.y});
    command.Vertices.push_back({c[2].x, c[2].y, color, uv.z, uv.y});
    command.Vertices.push_back({c[3].x, c[3].y, color, uv.z, uv.w});
    for (int i : {0, 1, 2, 0, 2, 3}) command.Indices.push_back(base + i);
}

void DrawList::StartCommand(platform::Texture* texture, const std::optional<platform::PixelRect>& clip) {
    if (_spare.empty()) {
        _commands.push_back({texture, clip, {}, {}});
        return;
    }
    // Clear already emptied the vectors, so only texture and clip need setting.
    _commands.push_back(std::move(_spare.back()));
    _spare.pop_back();
    _commands.back().Texture = texture;
    _commands.back().Clip = clip;
}

void DrawList::Clear() {
    // Reversed, so the next frame's first command gets this frame's first one (usually the biggest) back.
    for (auto it = _commands.rbegin(); it != _commands.rend(); ++it) {
        DrawCommand& command = *it;
        command.Vertices.clear();
        command.Indices.clear();
        _spare.push_back(std::move(command));
    }
    _commands.clear();
}

bool DrawList::SameAs(const DrawList& other) const {
    if (_commands.size() != other._commands.size()) return false;
    for (std::size_t i = 0; i < _commands.size(); ++i) {
        const DrawCommand& a = _commands[i];
        const DrawCommand& b = other._commands[i];
        // Quads always index their four corners alike: equal vertices mean equal indices.
        if (a.Texture != b.Texture || !SameClip(a.Clip, b.Clip) || a.Vertices.size() != b.Vertices.size() ||
            a.Indices.size() != b.Indices.size())
            return false;
        if (!a.Vertices.empty() &&
            std::memcmp(a.Vertices.data(), b.Vertices.data(), a.Vertices.size() * sizeof(platform::Vertex)) != 0)
            return false;
    }
    return true;
}

std::size_t DrawList::QuadCount() const {
    std::size_t n = 0;
    for (auto& c : _commands) n += c.QuadCount();
    return n;
}

void DrawList::Submit(platform::Renderer& renderer) const {
    for (auto& c : _commands) {
        renderer.SetClip(c.Clip ? &*c.Clip : nullptr);
        renderer.DrawGeometry(c.Texture, c.Vertices, c.Indices);
    }
    // Without this the last command's clip would stay set on the renderer.
    renderer.SetClip(nullptr);
}

void DrawContext::AddLocalQuad(platform::Texture* texture, glm::vec2 min, glm::vec2 max, glm::vec4 uv, Color color) const {
    if (!List || !TargetStage || !Object) return;
    auto toScreen = [&](float x, float y) {
        // The third coordinate of 1 makes the matrix's translation apply.
        glm::vec3 p = World * glm::vec3(x, y, 1);
        return TargetStage->CanvasToScreen({p.x, p.y});
    };
    std::array<glm::vec2, 4> corners{toScreen(min.x, min.y), toScreen(min.x, max.y), toScreen(max.x, max.y),
                                     toScreen(max.x, min.y)};
    // Alphas multiply: 0.5 under a group at 0.5 draws at 0.25.
    List->AddQuad(texture, Clip, corners, uv, color.WithAlpha(color.A * Alpha).ToRgba8());
}

}  // namespace engine
