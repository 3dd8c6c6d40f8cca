/*
 * Draws coloured and textured triangles in a window or in offscreen textures with OpenGL 3.3 or ES
 * 3.0. Clears and geometry are not sent to GL when called: each becomes a command holding a copy
 * of the target, clip, texture and blend mode in force, with its corners appended to shared vertex
 * and index arrays. Flush uploads those arrays and replays the commands in order; presenting,
 * reading pixels, and changing or destroying a texture all go through it. Textures point back at
 * their renderer and watch its life through a weak pointer, so they may outlive it. GL calls rely
 * on the context that ForWindow leaves current on the calling thread.
 */
#include "platform/GlRenderer.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include <SDL.h>
#include <SDL_opengl.h>
#include <spdlog/spdlog.h>

#include "base/Exceptions.h"
#include "platform/SdlPixels.h"
#include "platform/SdlRenderer.h"

namespace platform {

// Every OpenGL entry point used here, loaded through SDL so no GL library is linked.
#define LETTRIX_GL_FUNCTIONS(X)                                                 \
    X(ActiveTexture, PFNGLACTIVETEXTUREPROC)                                    \
    X(AttachShader, PFNGLATTACHSHADERPROC)                                      \
    X(BindAttribLocation, PFNGLBINDATTRIBLOCATIONPROC)                          \
    X(BindBuffer, PFNGLBINDBUFFERPROC)                                          \
    X(BindFramebuffer, PFNGLBINDFRAMEBUFFERPROC)                                \
    X(BindTexture, decltype(&::glBindTexture))                                  \
    X(BindVertexArray, PFNGLBINDVERTEXARRAYPROC)                                \
    X(BlendFuncSeparate, PFNGLBLENDFUNCSEPARATEPROC)                            \
    X(BufferData, PFNGLBUFFERDATAPROC)                                          \
    X(BufferSubData, PFNGLBUFFERSUBDATAPROC)                                    \
    X(CheckFramebufferStatus, PFNGLCHECKFRAMEBUFFERSTATUSPROC)                  \
    X(Clear, decltype(&::glClear))                                              \
    X(ClearColor, decltype(&::glClearColor))                                    \
    X(CompileShader, PFNGLCOMPILESHADERPROC)                                    \
    X(CreateProgram, PFNGLCREATEPROGRAMPROC)                                    \
    X(CreateShader, PFNGLCREATESHADERPROC)                                      \
    X(DeleteBuffers, PFNGLDELETEBUFFERSPROC)                                    \
    X(DeleteFramebuffers, PFNGLDELETEFRAMEBUFFERSPROC)                          \
    X(DeleteProgram, PFNGLDELETEPROGRAMPROC)                                    \
    X(DeleteShader, PFNGLDELETESHADERPROC)                                      \
    X(DeleteTextures, decltype(&::glDeleteTextures))                            \
    X(DeleteVertexArrays, PFNGLDELETEVERTEXARRAYSPROC)                          \
    X(Disable, decltype(&::glDisable))                                          \
    X(DrawElements, decltype(&::glDrawElements))                                \
    X(Enable, decltype(&::glEnable))                                            \
    X(EnableVertexAttribArray, PFNGLENABLEVERTEXATTRIBARRAYPROC)                \
    X(FramebufferTexture2D, PFNGLFRAMEBUFFERTEXTURE2DPROC)                      \
    X(GenBuffers, PFNGLGENBUFFERSPROC)                                          \
    X(GenFramebuffers, PFNGLGENFRAMEBUFFERSPROC)                                \
    X(GenTextures, decltype(&::glGenTextures))                                  \
    X(GenVertexArrays, PFNGLGENVERTEXARRAYSPROC)                                \
    X(GetError, decltype(&::glGetError))                                        \
    X(GetProgramInfoLog, PFNGLGETPROGRAMINFOLOGPROC)                            \
    X(GetProgramiv, PFNGLGETPROGRAMIVPROC)                                      \
    X(GetShaderInfoLog, PFNGLGETSHADERINFOLOGPROC)                              \
    X(GetShaderiv, PFNGLGETSHADERIVPROC)                                        \
    X(GetString, decltype(&::glGetString))                                      \
    X(GetUniformLocation, PFNGLGETUNIFORMLOCATIONPROC)                          \
    X(LinkProgram, PFNGLLINKPROGRAMPROC)                                        \
    X(PixelStorei, decltype(&::glPixelStorei))                                  \
    X(ReadPixels, decltype(&::glReadPixels))                                    \
    X(Scissor, decltype(&::glScissor))                                          \
    X(ShaderSource, PFNGLSHADERSOURCEPROC)                                      \
    X(TexImage2D, decltype(&::glTexImage2D))                                    \
    X(TexParameteri, decltype(&::glTexParameteri))                              \
    X(TexSubImage2D, decltype(&::glTexSubImage2D))                              \
    X(Uniform1i, PFNGLUNIFORM1IPROC)                                            \
    X(Uniform4f, PFNGLUNIFORM4FPROC)                                            \
    X(UseProgram, PFNGLUSEPROGRAMPROC)                                          \
    X(VertexAttribPointer, PFNGLVERTEXATTRIBPOINTERPROC)                        \
    X(Viewport, decltype(&::glViewport))

// The members and their loader are generated from the same list, so a function added to the list
// is both declared and loaded.
struct GlFunctions {
#define LETTRIX_GL_MEMBER(name, type) type name = nullptr;
    LETTRIX_GL_FUNCTIONS(LETTRIX_GL_MEMBER)
#undef LETTRIX_GL_MEMBER

    // Loads every entry point of the current context; false (with `missing` set) when one is absent.
    bool Load(std::string& missing) {
// The return leaves Load itself, so loading stops at the first absent function and later members
// stay null. A context must already be current, as the addresses are asked of it.
#define LETTRIX_GL_LOAD(name, type)                                                  \
    name = reinterpret_cast<type>(SDL_GL_GetProcAddress("gl" #name));                \
    if (!name) {                                                                     \
        missing = "gl" #name;                                                        \
        return false;                                                                \
    }
        LETTRIX_GL_FUNCTIONS(LETTRIX_GL_LOAD)
#undef LETTRIX_GL_LOAD
        return true;
    }
};

// A texture of a GlRenderer: a GL texture, and for a render target the framebuffer drawing into it.
class GlTexture : public Texture {
public:
    // Takes over the GL names: the destructor deletes them. A framebuffer of 0 marks a plain
    // texture that cannot be drawn into.
    GlTexture(GlRenderer& owner, unsigned texture, unsigned framebuffer, int width, int height)
        : _owner(&owner), _alive(owner._alive), _texture(texture), _framebuffer(framebuffer), _width(width),
          _height(height) {}
    ~GlTexture() override {
        // The GL names went with the renderer's context, and _owner now dangles, so nothing more
        // may be touched.
        if (_alive.expired()) return;
        // Must come before the deletes: recorded commands may still name this texture or its
        // framebuffer, and the renderer may have it as its current target.
        _owner->Forget(*this);
        GlFunctions& gl = *_owner->_gl;
        if (_framebuffer) gl.DeleteFramebuffers(1, &_framebuffer);
        gl.DeleteTextures(1, &_texture);
    }
    GlTexture(const GlTexture&) = delete;
    GlTexture& operator=(const GlTexture&) = delete;

    int Width() const override { return _width; }
    int Height() const override { return _height; }
    bool IsRenderTarget() const override { return _framebuffer != 0; }

    // Replaces part of the texture at once, not as a recorded command. The picture must be exactly
    // as large as the area, since GL reads area.W * area.H pixels from it.
    void Update(const PixelBuffer& pixels, PixelRect area) override {
        CheckPixelBuffer(pixels, "Cannot update a texture");
        // A zero width or height stands for the whole texture: {0, 0, 0, 0} on a 64x32 texture
        // becomes {0, 0, 64, 32}.
        if (area.W == 0 || area.H == 0) area = {0, 0, _width, _height};
        if (area.X < 0 || area.Y < 0 || area.W < 0 || area.H < 0 || area.X + area.W > _width || area.Y + area.H > _height)
            throw base::ArgumentException("Cannot update a texture: the area lies outside it");
        if (pixels.Width != area.W || pixels.Height != area.H)
            throw base::ArgumentException("Cannot update a texture: the picture is not the size of the area");
        // Checked before _owner is used, because the pointer is not cleared when the renderer is
        // destroyed.
        if (_alive.expired()) throw base::Exception("Cannot update a texture: its renderer is gone");
        // Draws recorded before the change must see the old pixels.
        _owner->Flush();
        GlFunctions& gl = *_owner->_gl;
        gl.BindTexture(GL_TEXTURE_2D, _texture);
        gl.TexSubImage2D(GL_TEXTURE_2D, 0, area.X, area.Y, area.W, area.H, GL_RGBA, GL_UNSIGNED_BYTE,
                         pixels.Pixels.data());
    }

    // Affects draws recorded from now on; those already recorded carry the mode they were made
    // with.
    void SetBlendMode(BlendMode mode) override { _blend = mode; }
    // How the texture blends when drawn.
    BlendMode Blend() const { return _blend; }
    // The GL texture name.
    unsigned Name() const { return _texture; }
    // The framebuffer drawing into the texture, 0 unless it is a render target.
    unsigned Framebuffer() const { return _framebuffer; }
    // Whether this texture was made by the renderer that owns `alive`.
    bool BelongsTo(const std::shared_ptr<bool>& alive) const { return _alive.lock() == alive; }

private:
    // Valid only while _alive has not expired.
    GlRenderer* _owner;
    // Expires when the renderer's destructor resets its shared pointer; it also serves as the
    // renderer's identity in BelongsTo.
    std::weak_ptr<bool> _alive;
    unsigned _texture;
    unsigned _framebuffer;
    int _width;
    int _height;
    BlendMode _blend = BlendMode::Blend;
};

namespace {

// Has no version line of its own, because Compile puts the one for desktop GL or ES in front. The
// transform maps pixel positions straight to clip space, so Flush can choose the vertical
// direction per target.
constexpr char VertexShader[] = R"(
uniform vec4 u_transform;  // output pixels to clip space: scale in xy, offset in zw
in vec2 a_position;
in vec4 a_color;
in vec2 a_texcoord;
out vec4 v_color;
out vec2 v_texcoord;
void main() {
    v_color = a_color;
    v_texcoord = a_texcoord;
    gl_Position = vec4(a_position * u_transform.xy + u_transform.zw, 0.0, 1.0);
}
)";

// The product lets one shader serve both cases: a white texel leaves the vertex colour as it is,
// and a white vertex colour leaves the texel as it is.
constexpr char FragmentShader[] = R"(
uniform sampler2D u_texture;
in vec4 v_color;
in vec2 v_texcoord;
out vec4 fragColor;
void main() {
    fragColor = texture(u_texture, v_texcoord) * v_color;
}
)";

// Attribute locations 0, 1 and 2, shared by the binding before the link and the vertex layout in
// SetUp; the two must agree.
enum Attribute : unsigned { Position, Color, TexCoord };

// GL returns null when it cannot answer, and a std::string must not be built from null.
std::string GlString(GlFunctions& gl, GLenum name) {
    const auto* text = reinterpret_cast<const char*>(gl.GetString(name));
    return text ? text : "";
}

// Compiles `header` followed by `source` as one shader and returns its name, which the caller must
// delete. On failure the shader is deleted here and the compiler's log is thrown.
unsigned Compile(GlFunctions& gl, GLenum kind, const char* header, const char* source) {
    const GLuint shader = gl.CreateShader(kind);
    const char* parts[] = {header, source};
    // With no lengths given, GL takes both parts as null-terminated strings.
    gl.ShaderSource(shader, 2, parts, nullptr);
    gl.CompileShader(shader);
    GLint ok = 0;
    gl.GetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[1024] = {};
        gl.GetShaderInfoLog(shader, sizeof log, nullptr, log);
        gl.DeleteShader(shader);
        throw base::Exception(std::string("Cannot compile a shader: ") + log);
    }
    return shader;
}

// Makes a context of the given profile and version for `window`, or null.
SDL_GLContext TryContext(SDL_Window* window, int profile, int major, int minor) {
    // The attributes are global to SDL, so the reset keeps the settings of a failed attempt from
    // leaking into the next one.
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, profile);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, major);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, minor);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GLContext context = SDL_GL_CreateContext(window);
    return context;
}

// Sets the blending of the current context. Colour and alpha have separate factors because the
// alpha left in the target matters when that target is later drawn as a texture.
void ApplyBlend(GlFunctions& gl, BlendMode mode) {
    // The formulas of SDL's blend modes for straight alpha.
    switch (mode) {
        // With blending off the source replaces the target's pixels, alpha included.
        case BlendMode::None: gl.Disable(GL_BLEND); return;
        case BlendMode::Blend:
            gl.Enable(GL_BLEND);
            // A source of alpha 0.5 over an opaque pixel gives half of each colour, and alpha 0.5
            // + 1 * 0.5 = 1, so an opaque target stays opaque.
            gl.BlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
            return;
        case BlendMode::Add:
            gl.Enable(GL_BLEND);
            // Adds the source colour scaled by its alpha and keeps the target's own alpha.
            gl.BlendFuncSeparate(GL_SRC_ALPHA, GL_ONE, GL_ZERO, GL_ONE);
            return;
    }
}

// Acts on whatever texture is bound, so bind first. The minifying filter must be set: GL's default
// reads mipmaps, and with only level 0 uploaded the texture would count as incomplete. Clamping
// stops linear filtering from mixing in the opposite edge.
void Configure(GlFunctions& gl) {
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

}  // namespace

// Tries a desktop core context first, then ES, and hands back a renderer that is fully set up with
// its context current. Any failure throws after undoing what was done so far.
std::unique_ptr<GlRenderer> GlRenderer::ForWindow(SDL_Window* window, bool vsync) {
    if (!window || !(SDL_GetWindowFlags(window) & SDL_WINDOW_OPENGL))
        throw base::Exception("Cannot draw with OpenGL: the window was not made for it");
    // Mesa's GL thread takes the driver's work off the drawing thread; a user's own setting wins.
    const bool setGlThread = std::getenv("mesa_glthread") == nullptr;
    // Has to happen before a context is made, because the driver reads the variable while creating
    // one.
    if (setGlThread) setenv("mesa_glthread", "true", 0);
    // Undoes the process-wide settings and builds the exception to throw. The variable is removed
    // only if it was set here, so another backend tried afterwards does not inherit it.
    const auto fail = [&](const std::string& why) {
        if (setGlThread) unsetenv("mesa_glthread");
        SDL_GL_ResetAttributes();
        return base::Exception("Cannot draw with OpenGL: " + why);
    };
    bool es = false;
    SDL_GLContext context = TryContext(window, SDL_GL_CONTEXT_PROFILE_CORE, 3, 3);
    if (!context) {
        es = true;
        context = TryContext(window, SDL_GL_CONTEXT_PROFILE_ES, 3, 0);
    }
    if (!context) throw fail("no OpenGL 3.3 or ES 3.0 context (" + SdlError() + ")");
    auto gl = std::make_unique<GlFunctions>();
    std::string missing;
    // Loading runs only once the context is current. If that step fails, `missing` stays empty,
    // which is how the message below tells the two failures apart.
    if (SDL_GL_MakeCurrent(window, context) != 0 || !gl->Load(missing)) {
        SDL_GL_DeleteContext(context);
        throw fail(missing.empty() ? SdlError() : missing + " is missing");
    }
    SDL_GL_ResetAttributes();
    // From here the renderer owns the context, and its destructor deletes it.
    auto result = std::unique_ptr<GlRenderer>(new GlRenderer(window, context, std::move(gl), es));
    try {
        result->SetUp();
    } catch (const std::exception& e) {
        // Destroys the half-built renderer, and the context with it, before the environment is put
        // back.
        result.reset();
        throw fail(e.what());
    }
    // Failing to set the interval is not fatal, and is worth a warning only when vsync was asked
    // for.
    if (SDL_GL_SetSwapInterval(vsync ? 1 : 0) != 0 && vsync)
        spdlog::warn("No vsync for OpenGL ({}); frames are not paced by the display", SdlError());
    if (IsCpuRasteriser(result->_device))
        spdlog::info("Drawing with {} on {}, which rasterises on the CPU", result->_name, result->_device);
    return result;
}

// Makes no GL calls. Those that can fail are in SetUp, because a destructor does not run for an
// object whose constructor threw.
GlRenderer::GlRenderer(SDL_Window* window, SDL_GLContext context, std::unique_ptr<GlFunctions> gl, bool es)
    : _window(window), _context(context), _gl(std::move(gl)), _es(es), _name(es ? "opengles3-own" : "opengl-own") {}

// Builds the program, buffers and white texture once for the life of the renderer. Names are
// stored in members as they are made, so a throw part way leaves them for the destructor to
// delete.
void GlRenderer::SetUp() {
    GlFunctions& gl = *_gl;
    _device = GlString(gl, GL_RENDERER);
    // The version line must be the very first thing in the source. ES also needs a default float
    // precision in fragment shaders.
    const char* header = _es ? "#version 300 es\nprecision highp float;\n" : "#version 330 core\n";
    const GLuint vertex = Compile(gl, GL_VERTEX_SHADER, header, VertexShader);
    GLuint fragment = 0;
    // The vertex shader is held only in a local, so it has to be deleted here if the second
    // compile throws.
    try {
        fragment = Compile(gl, GL_FRAGMENT_SHADER, header, FragmentShader);
    } catch (...) {
        gl.DeleteShader(vertex);
        throw;
    }
    _program = gl.CreateProgram();
    gl.AttachShader(_program, vertex);
    gl.AttachShader(_program, fragment);
    // Locations take effect at link time, so they must be bound before LinkProgram.
    gl.BindAttribLocation(_program, Position, "a_position");
    gl.BindAttribLocation(_program, Color, "a_color");
    gl.BindAttribLocation(_program, TexCoord, "a_texcoord");
    gl.LinkProgram(_program);
    // GL keeps an attached shader alive until its program is deleted, so both can be released now
    // whether or not the link worked.
    gl.DeleteShader(vertex);
    gl.DeleteShader(fragment);
    GLint linked = 0;
    gl.GetProgramiv(_program, GL_LINK_STATUS, &linked);
    if (!linked) {
        char log[1024] = {};
        gl.GetProgramInfoLog(_program, sizeof log, nullptr, log);
        throw base::Exception(std::string("Cannot link the shaders: ") + log);
    }
    gl.UseProgram(_program);
    // Points the sampler at texture unit 0, the unit Flush binds textures to. Uniforms are set on
    // the program in use, hence UseProgram first.
    gl.Uniform1i(gl.GetUniformLocation(_program, "u_texture"), 0);
    _transformLocation = gl.GetUniformLocation(_program, "u_transform");

    gl.GenVertexArrays(1, &_vertexArray);
    // Bound before the buffers and attributes because it records the index buffer binding and the
    // vertex layout; Flush then restores both by binding this one object.
    gl.BindVertexArray(_vertexArray);
    gl.GenBuffers(1, &_vertexBuffer);
    gl.GenBuffers(1, &_indexBuffer);
    gl.BindBuffer(GL_ARRAY_BUFFER, _vertexBuffer);
    gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, _indexBuffer);
    gl.EnableVertexAttribArray(Position);
    gl.EnableVertexAttribArray(Color);
    gl.EnableVertexAttribArray(TexCoord);
    // Each pointer call captures the buffer bound to GL_ARRAY_BUFFER at that moment, so the vertex
    // buffer must already be bound. Offsets and stride come from Vertex, so the layout follows the
    // struct.
    gl.VertexAttribPointer(Position, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                           reinterpret_cast<const void*>(offsetof(Vertex, X)));
    // GL_TRUE scales the colour bytes to 0..1 for the shader, so 255 arrives as 1.0.
    gl.VertexAttribPointer(Color, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex),
                           reinterpret_cast<const void*>(offsetof(Vertex, Color)));
    gl.VertexAttribPointer(TexCoord, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                           reinterpret_cast<const void*>(offsetof(Vertex, U)));

    // Plain-colour geometry samples one white texel, so every draw runs the same shader.
    gl.ActiveTexture(GL_TEXTURE0);
    gl.GenTextures(1, &_white);
    gl.BindTexture(GL_TEXTURE_2D, _white);
    const std::uint8_t white[4] = {255, 255, 255, 255};
    // Rows of four-byte pixels are multiples of 4 long, so GL expects no padding between them.
    // This is context state, and later uploads and reads depend on it.
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
    gl.PixelStorei(GL_PACK_ALIGNMENT, 4);
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
    Configure(gl);
    // GL holds an error until it is read, so this one check covers the calls above.
    if (const GLenum error = gl.GetError(); error != GL_NO_ERROR)
        throw base::Exception("OpenGL failed while setting up (error " + std::to_string(error) + ")");
}

// Commands not yet flushed are dropped. Names that are still 0 are skipped, which lets this also
// clean up after a SetUp that threw.
GlRenderer::~GlRenderer() {
    // Comes first so that textures destroyed later see the renderer as gone and leave it alone.
    _alive.reset();
    // Deletes act on the current context, which may by now be another one.
    SDL_GL_MakeCurrent(_window, _context);
    GlFunctions& gl = *_gl;
    if (_white) gl.DeleteTextures(1, &_white);
    if (_vertexBuffer) gl.DeleteBuffers(1, &_vertexBuffer);
    if (_indexBuffer) gl.DeleteBuffers(1, &_indexBuffer);
    if (_vertexArray) gl.DeleteVertexArrays(1, &_vertexArray);
    if (_program) gl.DeleteProgram(_program);
    SDL_GL_MakeCurrent(_window, nullptr);
    SDL_GL_DeleteContext(_context);
}

const char* GlRenderer::BackendName() const { return _name.c_str(); }

// The size in pixels, which can exceed the window's size in screen units on a high-density
// display. It is asked afresh, so it follows resizes.
int GlRenderer::OutputWidth() const {
    int width = 0, height = 0;
    SDL_GL_GetDrawableSize(_window, &width, &height);
    return width;
}

int GlRenderer::OutputHeight() const {
    int width = 0, height = 0;
    SDL_GL_GetDrawableSize(_window, &width, &height);
    return height;
}

std::unique_ptr<Texture> GlRenderer::CreateTexture(const PixelBuffer& pixels) {
    CheckPixelBuffer(pixels, "Cannot create a texture");
    GlFunctions& gl = *_gl;
    // Reads away an error left by earlier calls, so that the check below does not blame this
    // texture for it.
    gl.GetError();
    GLuint name = 0;
    gl.GenTextures(1, &name);
    // Disturbs the texture binding, which does no harm to recorded draws: Flush binds its own
    // textures.
    gl.BindTexture(GL_TEXTURE_2D, name);
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, pixels.Width, pixels.Height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                  pixels.Pixels.data());
    Configure(gl);
    if (const GLenum error = gl.GetError(); error != GL_NO_ERROR) {
        gl.DeleteTextures(1, &name);
        throw base::Exception("Cannot create a texture of " + std::to_string(pixels.Width) + "x" +
                              std::to_string(pixels.Height) + " (OpenGL error " + std::to_string(error) + ")");
    }
    return std::make_unique<GlTexture>(*this, name, 0, pixels.Width, pixels.Height);
}

// Makes an empty texture and a framebuffer that draws into it. Both are deleted again if GL
// reports an error or finds the framebuffer incomplete.
std::unique_ptr<Texture> GlRenderer::CreateRenderTarget(int width, int height) {
    if (width <= 0 || height <= 0) throw base::ArgumentException("A render target needs a positive size");
    GlFunctions& gl = *_gl;
    gl.GetError();
    GLuint name = 0, framebuffer = 0;
    gl.GenTextures(1, &name);
    gl.BindTexture(GL_TEXTURE_2D, name);
    // With a null pointer the storage is allocated but its contents are undefined, hence the clear
    // below.
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    Configure(gl);
    gl.GenFramebuffers(1, &framebuffer);
    gl.BindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, name, 0);
    const bool complete = gl.CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    // A GL clear obeys the scissor test, which the last flush may have left on, so the test is
    // switched off first or part of the texture could stay unset.
    if (complete) {
        // A new target starts transparent.
        gl.Disable(GL_SCISSOR_TEST);
        gl.ClearColor(0, 0, 0, 0);
        gl.Clear(GL_COLOR_BUFFER_BIT);
    }
    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    // An incomplete framebuffer need not raise a GL error, so the message can show error 0.
    if (const GLenum error = gl.GetError(); error != GL_NO_ERROR || !complete) {
        gl.DeleteFramebuffers(1, &framebuffer);
        gl.DeleteTextures(1, &name);
        throw base::Exception("Cannot create a render target of " + std::to_string(width) + "x" +
                              std::to_string(height) + " (OpenGL error " + std::to_string(error) + ")");
    }
    return std::make_unique<GlTexture>(*this, name, framebuffer, width, height);
}

// Turns a Texture into this renderer's own type, or throws ArgumentException with `what` for null,
// another class, or a texture of another renderer, whose GL names would mean nothing here.
GlTexture* GlRenderer::Own(Texture* texture, const char* what) const {
    auto* gl = dynamic_cast<GlTexture*>(texture);
    if (!gl || !gl->BelongsTo(_alive)) throw base::ArgumentException(what);
    return gl;
}

// Chooses where later commands draw; null means the window. No GL call is made, since each command
// records its own target. The checks come first, so a throw leaves target and clip unchanged.
void GlRenderer::SetRenderTarget(Texture* target) {
    if (target) {
        GlTexture* texture = Own(target, "The render target was not made by this renderer");
        if (!texture->IsRenderTarget()) throw base::ArgumentException("The texture is not a render target");
    }
    // Each target starts unclipped; the output gets its own clip back.
    if (!_target && target) _outputClip = _clip;
    // The window's clip was saved only on leaving the window. Going from the window to target A,
    // then B, then back keeps it, because the step from A to B does not overwrite it.
    _clip = target ? std::nullopt : _outputClip;
    _target = target;
}

// Called from a texture's destructor while its GL names still exist: replays the commands that may
// use them, then falls back to the window if the texture was the target.
void GlRenderer::Forget(GlTexture& texture) {
    if (!_commands.empty()) Flush();
    if (_target == &texture) SetRenderTarget(nullptr);
}

// Starts a command with the target, its size and the clip as they are now, so later changes to
// them do not alter what is already recorded.
GlRenderer::Command GlRenderer::Here() const {
    Command command;
    if (_target) {
        // The cast holds because SetRenderTarget accepts only textures that passed Own.
        command.Framebuffer = static_cast<GlTexture*>(_target)->Framebuffer();
        command.Width = _target->Width();
        command.Height = _target->Height();
    } else {
        SDL_GL_GetDrawableSize(_window, &command.Width, &command.Height);
    }
    if (_clip) {
        command.Clipped = true;
        // GL rejects a negative scissor size, so it becomes 0, which clips everything away.
        command.Clip = {_clip->X, _clip->Y, std::max(0, _clip->W), std::max(0, _clip->H)};
    }
    return command;
}

// Recorded in order with the draws. It also separates them: a draw after a clear cannot be merged
// with one before it.
void GlRenderer::Clear(Rgba8 color) {
    Command command = Here();
    command.What = Command::Kind::Clear;
    command.Clipped = false;  // clearing fills the whole target, as SDL does
    command.Color = color;
    _commands.push_back(command);
}

// Copies the rectangle, so the caller need not keep it. Null removes the clip for later draws.
void GlRenderer::SetClip(const PixelRect* clip) { _clip = clip ? std::optional<PixelRect>(*clip) : std::nullopt; }

// Queues triangles; without indices the vertices are taken in order, three per triangle. All
// checks run before the shared arrays grow, so a rejected call leaves the queue as it was.
void GlRenderer::DrawGeometry(Texture* texture, std::span<const Vertex> vertices, std::span<const int> indices) {
    if (vertices.empty()) return;
    Command command = Here();
    command.Texture = _white;
    if (texture) {
        GlTexture* own = Own(texture, "The texture was not made by this renderer");
        if (texture == _target) throw base::ArgumentException("A render target cannot be drawn into itself");
        command.Texture = own->Name();
        command.Blend = own->Blend();
    }
    const std::size_t corners = indices.empty() ? vertices.size() : indices.size();
    if (corners % 3 != 0) throw base::ArgumentException("Geometry needs its corners three at a time");
    for (int index : indices)
        if (index < 0 || static_cast<std::size_t>(index) >= vertices.size())
            throw base::ArgumentException("A geometry index points past the vertices");

    // The caller's indices count from its own first vertex. With 8 vertices already queued, its
    // indices 0, 1, 2 are stored as 8, 9, 10.
    const auto base = static_cast<std::uint32_t>(_vertices.size());
    command.FirstIndex = _indices.size();
    command.IndexCount = corners;
    _vertices.insert(_vertices.end(), vertices.begin(), vertices.end());
    if (indices.empty()) {
        for (std::uint32_t i = 0; i < corners; ++i) _indices.push_back(base + i);
    } else {
        _indices.reserve(_indices.size() + corners);
        for (int index : indices) _indices.push_back(base + static_cast<std::uint32_t>(index));
    }
    // A draw in the same state as the one before extends it.
    if (!_commands.empty()) {
        // Merging saves a GL draw call and needs identical state and adjoining index ranges. If
        // the last draw covers indices 0 to 5 and this one starts at 6 with 6 more, the last
        // simply grows to 12. Only the last command is considered, so drawing order is kept.
        Command& last = _commands.back();
        if (last.What == Command::Kind::Draw && last.Framebuffer == command.Framebuffer && last.Width == command.Width &&
            last.Height == command.Height && last.Clipped == command.Clipped && last.Texture == command.Texture &&
            last.Blend == command.Blend && last.FirstIndex + last.IndexCount == command.FirstIndex &&
            (!command.Clipped || (last.Clip.X == command.Clip.X && last.Clip.Y == command.Clip.Y &&
                                  last.Clip.W == command.Clip.W && last.Clip.H == command.Clip.H))) {
            last.IndexCount += corners;
            return;
        }
    }
    _commands.push_back(command);
}

// Sends the queued commands to GL and empties the queue. Without commands it returns before
// touching GL, so repeated calls cost little.
void GlRenderer::Flush() {
    if (_commands.empty()) return;
    GlFunctions& gl = *_gl;
    // A queue of clears alone has no corners to upload.
    if (!_indices.empty()) {
        // Orphan last frame's storage so the driver need not wait for it, then fill the new one.
        const auto vertexBytes = static_cast<GLsizeiptr>(_vertices.size() * sizeof(Vertex));
        const auto indexBytes = static_cast<GLsizeiptr>(_indices.size() * sizeof(std::uint32_t));
        // This binding is not part of the vertex array object, so it is set here; the index
        // buffer's is, and comes from the vertex array left bound since SetUp.
        gl.BindBuffer(GL_ARRAY_BUFFER, _vertexBuffer);
        gl.BufferData(GL_ARRAY_BUFFER, vertexBytes, nullptr, GL_STREAM_DRAW);
        gl.BufferSubData(GL_ARRAY_BUFFER, 0, vertexBytes, _vertices.data());
        gl.BufferData(GL_ELEMENT_ARRAY_BUFFER, indexBytes, nullptr, GL_STREAM_DRAW);
        gl.BufferSubData(GL_ELEMENT_ARRAY_BUFFER, 0, indexBytes, _indices.data());
    }
    gl.UseProgram(_program);
    gl.BindVertexArray(_vertexArray);
    gl.ActiveTexture(GL_TEXTURE0);
    // State is set afresh each flush: textures and targets made in between change the bindings.
    std::optional<unsigned> framebuffer, texture;
    // These start empty, and an empty optional differs from any value, so the first command to
    // need a state sets it and later ones do so only on a change.
    std::optional<BlendMode> blend;
    std::optional<bool> scissor;
    for (const Command& c : _commands) {
        if (c.Width <= 0 || c.Height <= 0) continue;  // a minimised window shows nothing
        if (framebuffer != c.Framebuffer) {
            framebuffer = c.Framebuffer;
            gl.BindFramebuffer(GL_FRAMEBUFFER, c.Framebuffer);
            gl.Viewport(0, 0, c.Width, c.Height);
            // The window's rows run bottom up; a target keeps the picture's top row first, so it
            // samples the right way up and reads back without flipping.
            const float sx = 2.0f / static_cast<float>(c.Width), sy = 2.0f / static_cast<float>(c.Height);
            // In an 800x600 window y = 0 maps to 1, the top, and y = 600 to -1. In a target of
            // that size y = 0 maps to -1, which is the texture's first row.
            if (c.Framebuffer == 0)
                gl.Uniform4f(_transformLocation, sx, -sy, -1.0f, 1.0f);
            else
                gl.Uniform4f(_transformLocation, sx, sy, -1.0f, -1.0f);
        }
        if (scissor != c.Clipped) {
            scissor = c.Clipped;
            if (c.Clipped)
                gl.Enable(GL_SCISSOR_TEST);
            else
                gl.Disable(GL_SCISSOR_TEST);
        }
        if (c.Clipped) {
            // GL measures the window's scissor from the bottom. In a window 600 high, a clip at Y
            // 10 with height 100 starts at 600 - 10 - 100 = 490.
            const int y = c.Framebuffer == 0 ? c.Height - c.Clip.Y - c.Clip.H : c.Clip.Y;
            gl.Scissor(c.Clip.X, y, c.Clip.W, c.Clip.H);
        }
        // Handled after the scissor step because GL clears only inside an enabled scissor box;
        // clears are recorded unclipped, so the test is off by now.
        if (c.What == Command::Kind::Clear) {
            gl.ClearColor(c.Color.R / 255.0f, c.Color.G / 255.0f, c.Color.B / 255.0f, c.Color.A / 255.0f);
            gl.Clear(GL_COLOR_BUFFER_BIT);
            continue;
        }
        if (texture != c.Texture) {
            texture = c.Texture;
            gl.BindTexture(GL_TEXTURE_2D, c.Texture);
        }
        if (blend != c.Blend) {
            blend = c.Blend;
            ApplyBlend(gl, c.Blend);
        }
        // With an index buffer bound, the last argument is a byte offset into it: FirstIndex 6
        // becomes 24.
        gl.DrawElements(GL_TRIANGLES, static_cast<GLsizei>(c.IndexCount), GL_UNSIGNED_INT,
                        reinterpret_cast<const void*>(c.FirstIndex * sizeof(std::uint32_t)));
    }
    // Clearing keeps the vectors' capacity, so later frames of similar size need not allocate
    // again.
    _commands.clear();
    _vertices.clear();
    _indices.clear();
}

// Returns the current target, or the window, as RGBA rows from the top down. The flush first makes
// sure that everything recorded so far is in the picture.
PixelBuffer GlRenderer::ReadPixels() {
    Flush();
    GlFunctions& gl = *_gl;
    PixelBuffer result;
    GLuint framebuffer = 0;
    if (_target) {
        result.Width = _target->Width();
        result.Height = _target->Height();
        framebuffer = static_cast<GlTexture*>(_target)->Framebuffer();
    } else {
        SDL_GL_GetDrawableSize(_window, &result.Width, &result.Height);
    }
    // Bytes per row, four to a pixel: 3200 for a width of 800.
    const std::size_t row = static_cast<std::size_t>(result.Width) * 4;
    result.Pixels.resize(row * static_cast<std::size_t>(result.Height));
    gl.GetError();
    gl.BindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    gl.ReadPixels(0, 0, result.Width, result.Height, GL_RGBA, GL_UNSIGNED_BYTE, result.Pixels.data());
    if (const GLenum error = gl.GetError(); error != GL_NO_ERROR)
        throw base::Exception("Cannot read the rendered pixels (OpenGL error " + std::to_string(error) + ")");
    // Framebuffer 0 is the window; a target was drawn with its top row first and is already in
    // order.
    if (framebuffer == 0) {
        // The window's rows come bottom up.
        std::vector<std::uint8_t> swap(row);
        // Swaps rows from the outside in. With 5 rows, 0 swaps with 4 and 1 with 3, while the
        // middle row stays.
        for (int y = 0; y < result.Height / 2; ++y) {
            std::uint8_t* top = result.Pixels.data() + static_cast<std::size_t>(y) * row;
            std::uint8_t* bottom = result.Pixels.data() + static_cast<std::size_t>(result.Height - 1 - y) * row;
            std::memcpy(swap.data(), top, row);
            std::memcpy(top, bottom, row);
            std::memcpy(bottom, swap.data(), row);
        }
    }
    return result;
}

// Shows the frame. The back buffer's contents are undefined after the swap, so a caller has to
// draw the next frame in full.
void GlRenderer::Present() {
    Flush();
    SDL_GL_SwapWindow(_window);
}

}  // namespace platform
