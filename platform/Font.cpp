/*
 * Opens fonts through SDL_ttf, measures text and glyphs, and draws them in white into pixel
 * buffers. Each open Font holds one count on the library and a share of the file's bytes, which
 * fonts of the same path have in common. The order matters both ways: the library starts before a
 * font opens, and a font closes before its count and bytes are let go. Moving a Font hands over
 * both without changing the count.
 */
#include "platform/Font.h"

#include <limits>
#include <map>
#include <mutex>
#include <string>

#include <SDL.h>
#include <SDL_ttf.h>

#include "base/Exceptions.h"
#include "platform/ReadFile.h"
#include "platform/SdlPixels.h"

namespace platform {

namespace {

constexpr const char* FontFolder = "/usr/share/fonts/truetype/dejavu/";
// With blended rendering the colour is constant and the glyph's shape lies in the alpha channel.
constexpr SDL_Color White{255, 255, 255, 255};

// SDL_ttf is started with the first open font and stopped with the last.
std::mutex g_ttfMutex;
// Guarded by g_ttfMutex, and raised only after a successful start, so a failed TTF_Init can be
// tried again by the next font.
int g_openFonts = 0;

void AcquireTtf() {
    std::lock_guard lock(g_ttfMutex);
    if (g_openFonts == 0 && TTF_Init() != 0) throw base::Exception("Cannot start the font renderer: " + SdlError());
    ++g_openFonts;
}

void ReleaseTtf() {
    std::lock_guard lock(g_ttfMutex);
    if (--g_openFonts == 0) TTF_Quit();
}

// Font files are read once per process, whole, and every size opens from those bytes rather than
// reading its file again in small pieces.
std::shared_ptr<const std::string> FontFileBytes(const std::filesystem::path& path) {
    static std::mutex mutex;
    static std::map<std::filesystem::path, std::shared_ptr<const std::string>> files;
    // Held during the read as well, so two threads asking for the same path do not both load it.
    std::lock_guard lock(mutex);
    if (auto it = files.find(path); it != files.end()) return it->second;
    auto bytes = ReadFile(path);
    // A failure is not stored, so a later request tries the file again.
    if (!bytes) return nullptr;
    auto shared = std::make_shared<const std::string>(std::move(*bytes));
    files.emplace(path, shared);
    return shared;
}

}  // namespace

std::filesystem::path Font::DefaultPath(bool bold) {
    return std::filesystem::path(FontFolder) / (bold ? "DejaVuSans-Bold.ttf" : "DejaVuSans.ttf");
}

Font Font::Default(int pixelSize, FontStyle style) {
    const bool bold = HasStyle(style, FontStyle::Bold);
    // The bold face draws better than emboldened outlines, so only underline stays a style.
    Font font(DefaultPath(bold), pixelSize, HasStyle(style, FontStyle::Underline) ? FontStyle::Underline : FontStyle::Normal);
    // Puts back the full requested style, since the constructor was told only about the underline.
    // For bold with underline, the bold file is opened, SDL_ttf adds the line, and _style still
    // records both.
    font._style = style;
    return font;
}

Font::Font(const std::filesystem::path& path, int pixelSize, FontStyle style) : _pixelSize(pixelSize), _style(style) {
    if (pixelSize < 1 || pixelSize > 1000)
        throw base::ArgumentException("A font size must be 1 to 1000 pixels, not " + std::to_string(pixelSize));
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) throw base::Exception("Font not found: " + path.string());
    _file = FontFileBytes(path);
    if (!_file) throw base::Exception("Cannot read the font " + path.string());
    // SDL takes the length as an int, so a larger size would not survive the cast below.
    if (_file->size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        throw base::Exception("Cannot open the font " + path.string() + ": it is too large");
    AcquireTtf();
    // At 72 dots per inch a point is a pixel. The stream only views the shared bytes, which the
    // font keeps alive as long as it is open.
    SDL_RWops* stream = SDL_RWFromConstMem(_file->data(), static_cast<int>(_file->size()));
    // The argument 1 hands the stream to SDL_ttf, which closes it with the font and also when
    // opening fails.
    _font = stream ? TTF_OpenFontDPIRW(stream, 1, pixelSize, 72, 72) : nullptr;
    if (!_font) {
        // Copied first, because ReleaseTtf may shut the library down and disturb the error text.
        std::string reason = SdlError();
        // The destructor does not run when a constructor throws, so the count taken above is given
        // back here.
        ReleaseTtf();
        throw base::Exception("Cannot open the font " + path.string() + ": " + reason);
    }
    int flags = TTF_STYLE_NORMAL;
    if (HasStyle(style, FontStyle::Bold)) flags |= TTF_STYLE_BOLD;
    if (HasStyle(style, FontStyle::Underline)) flags |= TTF_STYLE_UNDERLINE;
    TTF_SetFontStyle(_font, flags);
    TTF_SetFontKerning(_font, 1);
}

Font::~Font() {
    if (_font) {
        // The font must close before the release, which may stop SDL_ttf. The bytes it reads from
        // are a member, so they outlive this body.
        TTF_CloseFont(_font);
        ReleaseTtf();
    }
}

Font::Font(Font&& other) noexcept
    : _font(other._font), _file(std::move(other._file)), _pixelSize(other._pixelSize), _style(other._style) {
    // The source no longer has a font to close, so its destructor leaves the count alone and the
    // new object owes the one release.
    other._font = nullptr;
}

Font& Font::operator=(Font&& other) noexcept {
    if (this != &other) {
        // The old font is closed while _file still holds its bytes; replacing _file first could
        // free memory the open font reads.
        if (_font) {
            TTF_CloseFont(_font);
            ReleaseTtf();
        }
        _font = other._font;
        _file = std::move(other._file);
        _pixelSize = other._pixelSize;
        _style = other._style;
        other._font = nullptr;
    }
    return *this;
}

int Font::Ascent() const { return TTF_FontAscent(_font); }

int Font::Descent() const { return TTF_FontDescent(_font); }

int Font::Height() const { return TTF_FontHeight(_font); }

int Font::LineSkip() const { return TTF_FontLineSkip(_font); }

bool Font::HasGlyph(char32_t codepoint) const { return TTF_GlyphIsProvided32(_font, codepoint) != 0; }

GlyphMetrics Font::Metrics(char32_t codepoint) const {
    GlyphMetrics metrics;
    if (TTF_GlyphMetrics32(_font, codepoint, &metrics.MinX, &metrics.MaxX, &metrics.MinY, &metrics.MaxY,
                           &metrics.Advance) != 0)
        throw base::Exception("Cannot measure the glyph U+" + std::to_string(static_cast<std::uint32_t>(codepoint)) +
                              ": " + SdlError());
    return metrics;
}

// The adjustment in pixels between the two glyphs, in this order; swapping them may give another
// value.
int Font::Kerning(char32_t previous, char32_t next) const {
    return TTF_GetFontKerningSizeGlyphs32(_font, previous, next);
}

int Font::TextWidth(std::string_view text) const {
    // SDL_ttf reads C strings, so text ends at an embedded NUL.
    const std::string copy(text.substr(0, text.find('\0')));
    // Text that is empty or starts with a NUL has no width; "ab", NUL, "cd" is measured as "ab".
    if (copy.empty()) return 0;
    int width = 0, height = 0;
    if (TTF_SizeUTF8(_font, copy.c_str(), &width, &height) != 0) throw base::Exception("Cannot measure text: " + SdlError());
    return width;
}

GlyphImage Font::RenderGlyph(char32_t codepoint) const {
    SurfacePtr surface(TTF_RenderGlyph32_Blended(_font, codepoint, White));
    if (!surface) throw base::Exception("Cannot draw a glyph: " + SdlError());
    GlyphImage image{SurfaceToPixels(surface.get()), 0};
    // SDL_ttf shifts the pen right by the ink that reaches left of it.
    const GlyphMetrics metrics = Metrics(codepoint);
    // OriginX is the pen's column within the image: a MinX of -2 gives 2, while a MinX of 3 gives
    // 0.
    image.OriginX = metrics.MinX < 0 ? -metrics.MinX : 0;
    return image;
}

PixelBuffer Font::RenderText(std::string_view text) const {
    const std::string copy(text.substr(0, text.find('\0')));
    // SDL_ttf reports zero-width text as an error, so empty text gets an image of no width that
    // keeps the line's height.
    if (copy.empty()) return PixelBuffer{0, Height(), {}};
    SurfacePtr surface(TTF_RenderUTF8_Blended(_font, copy.c_str(), White));
    if (!surface) throw base::Exception("Cannot draw text: " + SdlError());
    return SurfaceToPixels(surface.get());
}

}  // namespace platform
