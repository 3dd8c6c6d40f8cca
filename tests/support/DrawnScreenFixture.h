#pragma once
// A screen fixture whose frames are drawn for real: the headless software renderer at a given size,
// with the program's pictures and font.

#include <memory>

#include "engine/PlatformSources.h"
#include "engine/UiRenderer.h"
#include "platform/Backend.h"
#include "support/ScreenFixture.h"

class DrawnScreenFixture : public ScreenFixture {
protected:
    // An output of `width` x `height` pixels; `everyFrame` draws like a window (every frame that
    // changes the picture), otherwise only the pictures a test asks for are drawn.
    DrawnScreenFixture(int width, int height, bool everyFrame) {
        platform::BackendOptions options;
        options.Headless = true;
        options.Width = width;
        options.Height = height;
        backend = platform::CreateBackend(options);
        ui = std::make_unique<engine::UiRenderer>(backend->GetRenderer(), pictures, &glyphs);
        stage.SetOutputSize(width, height);
        loop.frames.SetOutput(backend.get(), ui.get());
        loop.frames.SetDrawEveryFrame(everyFrame);
    }
    ~DrawnScreenFixture() override {
        ClearStage();
        loop.frames.SetOutput(nullptr, nullptr);
    }

    std::unique_ptr<platform::Backend> backend;
    engine::ResourcePictures pictures;
    engine::FontGlyphs glyphs;
    std::unique_ptr<engine::UiRenderer> ui;
};
