#pragma once
// The logical state of one letter plate of the column; drawing it belongs to the play screen.

#include <string>

#include "puzzle/PuzzleConsts.h"

// One plate. `Letter` is a single character, 0 meaning "no letter" (the board never places a word
// holding U+0000), so one code point is enough and the plate needs no string of its own.
class Plate {
public:
    // `Background` before any colour was given.
    static constexpr int NoPicture = -1;
    // `Background` of a plate of a caught word (the screen's revealed picture).
    static constexpr int RevealedPicture = -2;
    // `Background` of the plate the help points at (the screen's help picture).
    static constexpr int HelpPicture = -3;

    // Position in the board's plate list: ring × plates per ring + position in the ring.
    int Index = 0;
    // Whether a placed word starts on this plate.
    bool First = false;
    // The word that starts on this plate; set together with `First`.
    std::u32string DesignWord;
    // The character shown on the plate; 0 when the plate has none.
    char32_t Letter = 0;
    // Whether the plate is shown; a hidden plate keeps its place but shows nothing.
    bool Visible = true;
    // Index into the screen's background pictures, or one of the special pictures above.
    int Background = NoPicture;
    // Colour of the letter; black until revealed or marked as help.
    GameColor TextColor{0.0f, 0.0f, 0.0f, 1.0f};

    // Whether the plate has no letter.
    bool IsEmpty() const { return Letter == 0; }
    // Whether the plate belongs to a word already caught.
    bool Revealed() const { return _revealed; }
    // Marks the plate as caught and gives it the picture and letter colour of a caught word.
    void Reveal(int background, GameColor textColor) {
        _revealed = true;
        Background = background;
        TextColor = textColor;
    }

private:
    bool _revealed = false;
};
