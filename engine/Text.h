#pragma once
// A label: a string (optionally with rich-text markup) laid out in its object's rectangle.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include <glm/glm.hpp>

#include "engine/Color.h"
#include "engine/Graphic.h"

namespace engine {

// Where text sits in its rectangle.
enum class TextAlignment {
    UpperLeft, UpperCenter, UpperRight,
    MiddleLeft, MiddleCenter, MiddleRight,
    LowerLeft, LowerCenter, LowerRight
};

class Text : public ComponentOf<Text, Graphic> {
public:
    std::string_view TypeName() const override { return "Text"; }

    // The text shown; markup is read when RichText is on.
    std::string String;
    // Font size in canvas units.
    int FontSize = 40;
    // Bold face for the whole label.
    bool Bold = false;
    // Placement in the rectangle.
    TextAlignment Alignment = TextAlignment::MiddleCenter;
    // Breaks lines at spaces to fit the width.
    bool Wrap = true;
    // Reads <color>, <b>, <u> and <size> tags.
    bool RichText = true;
    // Shrinks the size (not below BestFitMinSize) until the text fits the rectangle.
    bool BestFit = false;
    // Smallest size best fit may use.
    int BestFitMinSize = 10;
    // Line height as a multiple of the font's line height.
    float LineSpacing = 1;

    // The string (for scripts and tests).
    const std::string& GetText() const { return String; }
    // Replaces the string.
    void SetText(std::string text) { String = std::move(text); }

    void Populate(DrawContext& context) const override;

    // Layouts made by every label so far: a label whose text, size, style and rectangle stay the
    // same is laid out once, not every frame.
    static std::uint64_t LayoutCount();

private:
    struct Laid;
    // The last layout with what it was made from; shared by copies until either changes.
    mutable std::shared_ptr<const Laid> _laid;
};

// An outline around the text of the same object: the glyphs drawn again, offset, in EffectColor.
// An object may carry several; each later one is drawn under the ones before it, so a wide dark
// outline added after a thin bright one frames it.
class Outline : public ComponentOf<Outline> {
public:
    std::string_view TypeName() const override { return "Outline"; }
    // Colour of the outline copies (its alpha fades the outline).
    Color EffectColor = Color::Black();
    // Offset of the copies in canvas units.
    glm::vec2 EffectDistance{1, -1};
    // Eight copies (the four sides as well as the corners) for an even ring around thin strokes.
    bool EightWay = false;
    // The colour (for tweens).
    Color GetColor() const { return EffectColor; }
    // Sets the colour.
    void SetColor(Color c) { EffectColor = c; }
};

}  // namespace engine
