#pragma once
// Named values handed to a scene. Values given as command-line text ("--arg Level=3") are
// converted when read, to the type the scene asks for.

#include <any>
#include <charconv>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/EnumNames.h"
#include "base/Exceptions.h"

template <class E>
concept NamedEnum = std::is_enum_v<E> && requires { base::EnumNames<E>::Members; };

class TavrinSceneArguments {
public:
    // A value written as text on the command line, converted on reading.
    struct Text {
        std::string Value;
    };

    // No arguments.
    TavrinSceneArguments() = default;
    // The given name/value pairs; a later pair with the same name replaces an earlier one.
    TavrinSceneArguments(std::initializer_list<std::pair<std::string, std::any>> values) {
        for (const auto& [name, value] : values) _values[name] = value;
    }
    // Arguments from "KEY=VALUE" texts; throws base::ArgumentException for a text without a key.
    static TavrinSceneArguments FromCommandLine(const std::vector<std::string>& pairs) {
        TavrinSceneArguments arguments;
        for (const std::string& pair : pairs) {
            const auto equals = pair.find('=');
            if (equals == std::string::npos || equals == 0)
                throw base::ArgumentException("A scene argument is KEY=VALUE, not '" + pair + "'");
            arguments._values[pair.substr(0, equals)] = Text{pair.substr(equals + 1)};
        }
        return arguments;
    }

    // The value under `name`; an empty any when absent.
    std::any operator[](std::string_view name) const {
        const auto found = _values.find(name);
        return found == _values.end() ? std::any() : found->second;
    }
    // Sets `name` to `value`.
    void Set(std::string name, std::any value) { _values[std::move(name)] = std::move(value); }
    // Whether `name` has a value.
    bool Has(std::string_view name) const {
        const auto found = _values.find(name);
        return found != _values.end() && found->second.has_value();
    }

    // The value under `name` as T; `fallback` when absent or empty. Throws base::InvalidCastException
    // when the value is of another type or its text does not read as a T.
    template <class T>
    T GetValue(std::string_view name, T fallback = T{}) const {
        const auto found = _values.find(name);
        if (found == _values.end() || !found->second.has_value()) return fallback;
        const std::any& value = found->second;
        if (const T* typed = std::any_cast<T>(&value)) return *typed;
        if (const Text* text = std::any_cast<Text>(&value)) return Convert<T>(std::string(name), text->Value);
        if constexpr (std::is_same_v<T, std::string>) {
            // String literals in an initialiser list arrive as pointers.
            if (const char* const* literal = std::any_cast<const char*>(&value)) return *literal ? *literal : fallback;
        }
        throw base::InvalidCastException("The scene argument '" + std::string(name) + "' is not of the asked type");
    }

private:
    template <class T>
    static T Convert(const std::string& name, const std::string& text) {
        const auto refuse = [&]() -> T {
            throw base::InvalidCastException("The scene argument '" + name + "' cannot be read from '" + text + "'");
        };
        if constexpr (std::is_same_v<T, std::string>) {
            return text;
        } else if constexpr (std::is_same_v<T, bool>) {
            if (text == "true" || text == "True") return true;
            if (text == "false" || text == "False") return false;
            return refuse();
        } else if constexpr (NamedEnum<T>) {
            if (const auto member = base::EnumFromString<T>(text)) return *member;
            return refuse();
        } else if constexpr (std::is_arithmetic_v<T>) {
            T number{};
            const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
            if (error != std::errc() || end != text.data() + text.size()) return refuse();
            return number;
        } else {
            return refuse();
        }
    }

    std::map<std::string, std::any, std::less<>> _values;
};
