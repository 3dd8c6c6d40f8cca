#pragma once
// Input and window events as the engine consumes them, independent of SDL's types.

#include <cstdint>
#include <string>
#include <variant>

namespace platform {

// Keys the program reacts to; every other key arrives as Other with its SDL keycode.
enum class Key { Escape, Return, Backspace, Delete, Left, Right, Up, Down, Home, End, Tab, LeftControl, Other };

// The left mouse button went down at (X, Y) output pixels.
struct PointerDown { int Id = 0; float X = 0, Y = 0; };
// A pointer moved to (X, Y).
struct PointerMove { int Id = 0; float X = 0, Y = 0; };
// A pointer went up at (X, Y).
struct PointerUp { int Id = 0; float X = 0, Y = 0; };
// The mouse wheel turned by `Y` notches (positive away from the user).
struct Wheel { float Y = 0; };
// A key went down (`Repeat` for auto-repeat) or up.
struct KeyEvent { Key Code = Key::Other; std::int32_t Keycode = 0; bool Down = true; bool Repeat = false; };
// Text typed, as UTF-8.
struct TextInput { std::string Text; };
// The output changed size.
struct Resized { int Width = 0, Height = 0; };
// The user asked to close the window.
struct QuitRequested {};
// The window's picture was lost (uncovered, restored) and must be drawn again.
struct Exposed {};

// Mouse pointer Id is 0; touch fingers are 1 and up, stable while the finger is down.
using Event = std::variant<PointerDown, PointerMove, PointerUp, Wheel, KeyEvent, TextInput, Resized, QuitRequested, Exposed>;

}  // namespace platform
