/*
 * Lets drawing code run without a graphics output and be checked by the calls it makes. Textures
 * and render targets are bare sizes with an update counter, and each DrawGeometry call is appended
 * to a list with the clip state that the latest SetClip left behind. Clearing, presenting and
 * switching targets do nothing here, so a test that needs to see them overrides them in a
 * subclass.
 */
#pragma once
// A renderer that rasterises nothing and records every call, for drawing tests.

#include <memory>
#include <vector>

#include "platform/Renderer.h"

class FakeTexture : public platform::Texture {
public:
    FakeTexture(int w, int h, bool target) : _w(w), _h(h), _target(target) {}
    int Width() const override { return _w; }
    int Height() const override { return _h; }
    void Update(const platform::PixelBuffer&, platform::PixelRect) override { ++Updates; }
    void SetBlendMode(platform::BlendMode) override {}
    bool IsRenderTarget() const override { return _target; }
    int Updates = 0;

private:
    int _w, _h;
    bool _target;
};

class FakeRenderer : public platform::Renderer {
public:
    struct Call {
        // Not owned and kept as passed: compare it while the texture still lives.
        platform::Texture* Texture;
        std::size_t Vertices, Indices;
        bool Clipped;
    };
    const char* BackendName() const override { return "fake"; }
    int OutputWidth() const override { return 1080; }
    int OutputHeight() const override { return 1920; }
    std::unique_ptr<platform::Texture> CreateTexture(const platform::PixelBuffer& p) override {
        // Counts textures made from pixels; render targets do not add to it.
        ++TexturesCreated;
        return std::make_unique<FakeTexture>(p.Width, p.Height, false);
    }
    std::unique_ptr<platform::Texture> CreateRenderTarget(int w, int h) override {
        return std::make_unique<FakeTexture>(w, h, true);
    }
    void SetRenderTarget(platform::Texture*) override {}
    void Clear(platform::Rgba8) override {}
    // Keeps whether a clip is set, not its rectangle, and holds until the next SetClip.
    void SetClip(const platform::PixelRect* clip) override { _clipped = clip != nullptr; }
    void DrawGeometry(platform::Texture* t, std::span<const platform::Vertex> v, std::span<const int> i) override {
        Calls.push_back({t, v.size(), i.size(), _clipped});
    }
    platform::PixelBuffer ReadPixels() override { return {}; }
    void Present() override {}

    std::vector<Call> Calls;
    int TexturesCreated = 0;

private:
    bool _clipped = false;
};
