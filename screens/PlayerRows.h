#pragma once
// What the player lists (friends, search results, rank lists) share: reading row values, merging the
// player's friend entries into server rows, the online marker, stacking rows and the row banner.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/Color.h"
#include "engine/DisplayObject.h"
#include "game/GameConsts.h"

class TavrinTable;

namespace playerrows {

using Json = nlohmann::ordered_json;

// Appended to the name of a player who is online now.
inline constexpr const char* OnlineMarker = "<color=#26B600ff> (Online)</color>";

// Space between two stacked rows, canvas units.
inline constexpr float RowGap = 20;

// The first `T` of the object named `name` in `row` (inactive ones included), or null.
template <class T>
T* Part(const engine::DisplayObject& row, const char* name) {
    return row.GetComponentInChildren<T>(name, true);
}

// The integer under `key`, or `fallback` when it is missing or not a number.
std::int64_t IntOf(const Json& item, const char* key, std::int64_t fallback = 0);
// The text under `key`, or empty when it is missing or not a string.
std::string TextOf(const Json& item, const char* key);
// Whether `key` holds true.
bool FlagOf(const Json& item, const char* key);

// "displayName", followed by the online marker when "isOnline" is true.
std::string NameLine(const Json& player);

// Merges every entry of `friends` into the row of the same "id" (the row gains the entry's keys,
// so its relation "status") and marks it "isFriend" true; the other rows get "isFriend" false.
// Every row gets "buttonsVisible" false.
void MergeFriendEntries(std::vector<Json>& rows, const Json& friends);

// The "id" of every row that has one in 32 bits, in order.
std::vector<std::int32_t> IdsOf(const std::vector<Json>& rows);
// Writes each row's "isOnline" from `answer` (ids in decimal to booleans; missing counts as false).
void ApplyOnline(std::vector<Json>& rows, const Json& answer);

// Places `row` as row `index` from the top of its content, `gap` canvas units apart.
void StackRow(engine::DisplayObject& row, int index, float gap);
// Makes the table's content as tall as `count` rows of its template, so the list scrolls over all.
void FitContent(const TavrinTable& table, std::size_t count, float gap);

// The engine colour of a game colour.
inline engine::Color ToColor(GameColor c) { return {c.R, c.G, c.B, c.A}; }
// An RGBA colour given in 0–255 steps.
inline constexpr engine::Color Rgba(int r, int g, int b, int a = 255) {
    return {r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f};
}
inline constexpr engine::Color PureRed{1, 0, 0, 1};
inline constexpr engine::Color Grey{0.5f, 0.5f, 0.5f, 1};
inline constexpr engine::Color Yellow{1, 0.92f, 0.016f, 1};

// The row's result banner ("Image - FeedBack" with its "Text - FeedBack"), or null.
engine::DisplayObject* BannerOf(engine::DisplayObject& row);
// Shows `text` on the row's banner tinted `color` and starts its fades (in over 0.6 s, out from 1 s).
// The banner must already be active; nothing happens without one.
void ShowBanner(engine::DisplayObject& row, engine::Color color, std::string text);

}  // namespace playerrows
