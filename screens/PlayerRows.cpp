/*
 * Reads loosely typed JSON rows, giving a default for a missing or mistyped value, and lays rows
 * out in a scrolling table. MergeFriendEntries and ApplyOnline change the rows in place; the
 * online flag that ApplyOnline writes is the one NameLine turns into the marker. IdsOf collects
 * the ids to ask about, and ApplyOnline expects the answer keyed by such ids.
 */
#include "screens/PlayerRows.h"

#include <limits>
#include <string>
#include <unordered_map>
#include <utility>

#include "engine/DisplayObject.h"
#include "engine/Image.h"
#include "engine/RectTransform.h"
#include "engine/ScrollView.h"
#include "engine/Text.h"
#include "frame/TavrinTable.h"
#include "screens/ActionButtons.h"

namespace playerrows {

std::int64_t IntOf(const Json& item, const char* key, std::int64_t fallback) {
    if (!item.is_object()) return fallback;
    const auto found = item.find(key);
    if (found == item.end()) return fallback;
    if (found->is_number_integer()) return found->get<std::int64_t>();
    if (found->is_number_float()) {
        // The cast cuts the fraction off, so 7.9 reads as 7.
        const double value = found->get<double>();
        // A value beyond 64 bits is no id or count of ours.
        if (value >= -9.2e18 && value <= 9.2e18) return static_cast<std::int64_t>(value);
    }
    return fallback;
}

std::string TextOf(const Json& item, const char* key) {
    if (!item.is_object()) return {};
    const auto found = item.find(key);
    return found != item.end() && found->is_string() ? found->get<std::string>() : std::string();
}

bool FlagOf(const Json& item, const char* key) {
    if (!item.is_object()) return false;
    const auto found = item.find(key);
    return found != item.end() && found->is_boolean() && found->get<bool>();
}

std::string NameLine(const Json& player) {
    std::string name = TextOf(player, "displayName");
    if (FlagOf(player, "isOnline")) name += OnlineMarker;
    return name;
}

void MergeFriendEntries(std::vector<Json>& rows, const Json& friends) {
    std::unordered_map<std::int64_t, std::size_t> rowById;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // A row that is no object becomes an empty one, because the flags below can only be set on
        // an object.
        if (!rows[i].is_object()) rows[i] = Json::object();
        rows[i]["isFriend"] = false;
        rows[i]["buttonsVisible"] = false;
        const std::int64_t id = IntOf(rows[i], "id", -1);
        // With a duplicate id emplace keeps the first row, so a later row of the same id stays a
        // non-friend.
        if (id >= 0) rowById.emplace(id, i);
    }
    if (!friends.is_array()) return;
    for (const Json& entry : friends) {
        // An entry without an id looks up -1, which is never in the map because only ids from 0 up
        // were stored.
        const auto row = rowById.find(IntOf(entry, "id", -1));
        if (row == rowById.end() || !entry.is_object()) continue;
        Json& target = rows[row->second];
        for (const auto& [key, value] : entry.items()) target[key] = value;
        // Set after the copy, so that an entry's own "isFriend" or "buttonsVisible" cannot win.
        target["isFriend"] = true;
        target["buttonsVisible"] = false;
    }
}

std::vector<std::int32_t> IdsOf(const std::vector<Json>& rows) {
    std::vector<std::int32_t> ids;
    for (const Json& row : rows) {
        const std::int64_t id = IntOf(row, "id", -1);
        if (id >= 0 && id <= std::numeric_limits<std::int32_t>::max()) ids.push_back(static_cast<std::int32_t>(id));
    }
    return ids;
}

void ApplyOnline(std::vector<Json>& rows, const Json& answer) {
    for (Json& row : rows) {
        if (!row.is_object()) continue;
        const std::int64_t id = IntOf(row, "id", -1);
        bool online = false;
        // Id 42 is looked up as "42". An answer that is no object leaves every row offline, which
        // also clears an older true.
        if (id >= 0 && answer.is_object()) {
            const auto found = answer.find(std::to_string(id));
            online = found != answer.end() && found->is_boolean() && found->get<bool>();
        }
        row["isOnline"] = online;
    }
}

void StackRow(engine::DisplayObject& row, int index, float gap) {
    auto& rect = row.Rect();
    // Down is negative: with rows 100 high and a gap of 20, row 2 sits at y = -240. The row keeps
    // its own x.
    rect.SetAnchoredPosition({rect.AnchoredPosition().x, -static_cast<float>(index) * (rect.SizeDelta().y + gap)});
}

void FitContent(const TavrinTable& table, std::size_t count, float gap) {
    auto* scroll = table.Owner().GetComponent<engine::ScrollView>();
    if (!scroll || !scroll->Content) return;
    const auto* rowTemplate = table.Template();
    const float rowHeight = rowTemplate ? rowTemplate->Rect().SizeDelta().y : 0.0f;
    auto& content = scroll->Content->Rect();
    // Each row counts with its gap, the last one too: 3 rows of 100 with a gap of 20 give a height
    // of 360.
    content.SetSizeDelta({content.SizeDelta().x, static_cast<float>(count) * (rowHeight + gap)});
}

engine::DisplayObject* BannerOf(engine::DisplayObject& row) {
    auto* image = row.GetComponentInChildren<engine::Image>("Image - FeedBack", true);
    return image ? &image->Owner() : nullptr;
}

void ShowBanner(engine::DisplayObject& row, engine::Color color, std::string text) {
    auto* image = row.GetComponentInChildren<engine::Image>("Image - FeedBack", true);
    if (!image) return;
    image->SetColor(color);
    if (auto* label = row.GetComponentInChildren<engine::Text>("Text - FeedBack", true)) label->SetText(std::move(text));
    ActionButtons::StartFeedbackFade(image->Owner());
}

}  // namespace playerrows
