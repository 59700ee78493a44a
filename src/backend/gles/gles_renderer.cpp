// Sections: shaders; set-up; GPU copies (meshes, textures); drawing a frame
// (background, meshes, sparkles, the 2D pass); reading back.
#include "backend/gles/gles_renderer.h"

#include <GLES3/gl3.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/render/mesh.h"

namespace shimmer {

// ---- shaders ----

namespace {

// The attribute locations 0, 1 and 2 must match the layout MeshFor sets up. The world position is
// passed on because the fragment shader needs it for the shine and the fog; the normal is made
// unit length again there, since blending across a triangle shortens it.
constexpr const char* kMeshVertex = R"(#version 300 es
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
uniform mat4 uModel;
uniform mat4 uViewProj;
uniform mat3 uNormalMatrix;
out vec3 vNormal;
out vec2 vUv;
out vec3 vWorld;
void main() {
    vec4 world = uModel * vec4(aPosition, 1.0);
    vWorld = world.xyz;
    vNormal = uNormalMatrix * aNormal;
    vUv = aUv;
    gl_Position = uViewProj * world;
}
)";

// Kinds: 0 lit, 1 unlit, 2 additive, 3 ghost.
constexpr const char* kMeshFragment = R"(#version 300 es
precision highp float;
in vec3 vNormal;
in vec2 vUv;
in vec3 vWorld;
uniform vec4 uColor;
uniform int uKind;
uniform sampler2D uTexture;
uniform sampler2D uPaint;
uniform float uUsePaint;
uniform vec3 uLightDirection;
uniform vec3 uLightColor;
uniform vec3 uAmbient;
uniform vec3 uCameraPosition;
uniform float uHighlight;
uniform vec4 uGhost;
uniform vec4 uFogColor;
uniform vec3 uFog;  // start, end, on
out vec4 fragColor;
void main() {
    vec4 base = uColor * texture(uTexture, vUv);
    vec4 paint = uUsePaint > 0.5 ? texture(uPaint, vUv) : vec4(0.0);
    if (uKind == 3) {
        // A part still to come: a pale, flat silhouette.
        fragColor = vec4(mix(base.rgb, uGhost.rgb, 0.7), uGhost.a);
        return;
    }
    vec3 albedo = mix(base.rgb, paint.rgb, paint.a);
    if (uKind != 0) {
        fragColor = uKind == 2 ? vec4(albedo * base.a, 1.0) : vec4(albedo, base.a);
        return;
    }
    vec3 n = normalize(vNormal);
    if (!gl_FrontFacing) n = -n;
    float diffuse = max(dot(n, uLightDirection), 0.0);
    vec3 toEye = normalize(uCameraPosition - vWorld);
    vec3 halfway = normalize(uLightDirection + toEye);
    // Wet glue shines more than the bare part.
    float shine = pow(max(dot(n, halfway), 0.0), 24.0) * (0.12 + 0.5 * paint.a);
    vec3 lit = albedo * (uAmbient + uLightColor * diffuse) + uLightColor * shine;
    lit += uHighlight * 0.16 * vec3(1.0, 0.96, 0.88);
    if (uFog.z > 0.5) {
        float seen = clamp((uFog.y - distance(vWorld, uCameraPosition)) / (uFog.y - uFog.x), 0.0, 1.0);
        lit = mix(uFogColor.rgb, lit, seen);
    }
    fragColor = vec4(lit, base.a);
}
)";

// A camera-facing quad per instance; size and brightness twinkle with age.
constexpr const char* kSparkleVertex = R"(#version 300 es
layout(location = 0) in vec2 aCorner;
layout(location = 1) in vec4 aPositionSize;
layout(location = 2) in vec4 aColor;
layout(location = 3) in vec2 aAgeLife;
uniform mat4 uViewProj;
uniform vec3 uRight;
uniform vec3 uUp;
uniform vec4 uTint;
out vec2 vCorner;
out vec4 vColor;
void main() {
    // Cheap shapes on purpose: this runs four times per sparkle, tens of thousands a frame.
    float life = max(aAgeLife.y, 0.001);
    // Each sparkle's phase comes from its age, so neighbours born apart twinkle apart:
    // a triangle wave between 0 and 1, about 2.4 times a second.
    float twinkle = abs(fract(aAgeLife.x * 2.4 + life * 5.9 + aPositionSize.x * 1.75) * 2.0 - 1.0);
    // In quickly after birth, out over the last third of its life.
    float fade = clamp(aAgeLife.x / min(0.1, 0.2 * life), 0.0, 1.0) * clamp((life - aAgeLife.x) / (0.33 * life), 0.0, 1.0);
    float size = aPositionSize.w * (0.7 + 0.6 * twinkle);
    vec3 p = aPositionSize.xyz + (uRight * aCorner.x + uUp * aCorner.y) * (0.5 * size);
    gl_Position = uViewProj * vec4(p, 1.0);
    vCorner = aCorner;
    vColor = vec4(aColor.rgb * uTint.rgb * (0.5 + 0.7 * twinkle), aColor.a * uTint.a * fade);
}
)";

// The shape is a texture's alpha: the built-in glow with a four-pointed star
// through it, or a particle material's own sprite. One fetch a fragment keeps
// thousands of overlapping sparkles cheap on a software rasteriser.
constexpr const char* kSparkleFragment = R"(#version 300 es
precision mediump float;
in vec2 vCorner;
in vec4 vColor;
uniform int uAdditive;
uniform sampler2D uTexture;
out vec4 fragColor;
void main() {
    float a = texture(uTexture, vCorner * 0.5 + 0.5).a * vColor.a;
    fragColor = uAdditive == 1 ? vec4(vColor.rgb * a, 1.0) : vec4(vColor.rgb, a);
}
)";

// Takes positions in the game's screen pixels with y counting up from the bottom: on a screen 800
// wide, x = 200 becomes 200 / 800 * 2 - 1 = -0.5. The viewport then places the result inside the
// letterbox, so quads need no knowledge of the output size.
constexpr const char* kQuadVertex = R"(#version 300 es
layout(location = 0) in vec2 aPosition;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
uniform vec2 uScreen;
out vec2 vUv;
out vec4 vColor;
void main() {
    gl_Position = vec4(aPosition / uScreen * 2.0 - 1.0, 0.0, 1.0);
    vUv = aUv;
    vColor = aColor;
}
)";

// One shader serves pictures, text and plain colour: the white texture leaves vColor as it is, and
// an Alpha8 atlas reads as white with the texel as alpha, so only the opacity changes.
constexpr const char* kQuadFragment = R"(#version 300 es
precision mediump float;
in vec2 vUv;
in vec4 vColor;
uniform sampler2D uTexture;
out vec4 fragColor;
void main() { fragColor = vColor * texture(uTexture, vUv); }
)";

// The background: a vertical gradient with a soft round glow, worked out at the
// corners of a coarse grid over the viewport and blended across its cells. Both
// are smooth, so the grid does not show, and each pixel costs no more than a
// plain fill (a per-pixel shader over the whole screen costs a software
// rasteriser as much as thousands of sparkles).
constexpr int kBackgroundColumns = 12, kBackgroundRows = 20;
// Needs no vertex buffer, as each position is worked out from gl_VertexID. Vertex 80 lies in cell
// 13, at column 1 and row 1, and is corner 2, (1, 1), so it lands at (2/12, 2/20) of the viewport.
// The 12 and 20 here repeat kBackgroundColumns and kBackgroundRows; change them together, or the
// grid no longer fills the viewport.
constexpr const char* kBackgroundVertex = R"(#version 300 es
uniform vec4 uBottom;
uniform vec4 uTop;
uniform vec4 uGlow;
uniform float uAspect;
out vec3 vColor;
const int kColumns = 12;
const float kRows = 20.0;
const ivec2 kCorners[6] = ivec2[6](ivec2(0, 0), ivec2(1, 0), ivec2(1, 1), ivec2(0, 0), ivec2(1, 1), ivec2(0, 1));
void main() {
    int cell = gl_VertexID / 6;
    vec2 pos = (vec2(float(cell % kColumns), float(cell / kColumns)) + vec2(kCorners[gl_VertexID % 6])) /
               vec2(float(kColumns), kRows);
    vec3 c = mix(uBottom.rgb, uTop.rgb, smoothstep(0.0, 1.0, pos.y));
    vec2 d = (pos - vec2(0.5, 0.55)) * vec2(uAspect, 1.0);
    c += uGlow.rgb * uGlow.a * exp(-dot(d, d) * 9.0);
    vColor = c;
    gl_Position = vec4(pos * 2.0 - 1.0, 0.0, 1.0);
}
)";

constexpr const char* kBackgroundFragment = R"(#version 300 es
precision mediump float;
in vec3 vColor;
out vec4 fragColor;
void main() { fragColor = vec4(vColor, 1.0); }
)";

// Returns 0 on failure, a name GL does not give to a shader, with the driver's log in `error`. On
// success the caller owns the shader and must delete it.
unsigned Compile(GLenum kind, const char* source, std::string& error) {
    const GLuint s = glCreateShader(kind);
    glShaderSource(s, 1, &source, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[1024] = {};
        glGetShaderInfoLog(s, sizeof log, nullptr, log);
        error = std::string("a shader does not compile: ") + log;
        glDeleteShader(s);
        return 0;
    }
    return s;
}

}  // namespace

// Owns one linked GL program and deletes it with itself, so the GL context must still be current
// when it goes.
struct GlesRenderer::Program {
    GLuint name = 0;
    ~Program() {
        if (name) glDeleteProgram(name);
    }
    // A name the linked program does not use gives -1, and glUniform calls ignore -1 without an
    // error. A misspelt uniform therefore shows up as a wrong picture, not as a failure.
    GLint Uniform(const char* n) const { return glGetUniformLocation(name, n); }

    static std::unique_ptr<Program> Make(const char* vs, const char* fs, std::string& error) {
        const GLuint v = Compile(GL_VERTEX_SHADER, vs, error);
        if (!v) return nullptr;
        const GLuint f = Compile(GL_FRAGMENT_SHADER, fs, error);
        if (!f) {
            glDeleteShader(v);
            return nullptr;
        }
        auto p = std::make_unique<Program>();
        p->name = glCreateProgram();
        glAttachShader(p->name, v);
        glAttachShader(p->name, f);
        glLinkProgram(p->name);
        // Shaders attached to a program are only marked for deletion and go when the program does,
        // so this is right after linking whether or not the link succeeded.
        glDeleteShader(v);
        glDeleteShader(f);
        GLint ok = 0;
        glGetProgramiv(p->name, GL_LINK_STATUS, &ok);
        if (!ok) {
            char log[1024] = {};
            glGetProgramInfoLog(p->name, sizeof log, nullptr, log);
            error = std::string("a shader program does not link: ") + log;
            // Returning null destroys `p`, whose destructor deletes the program that failed to
            // link.
            return nullptr;
        }
        return p;
    }
};

// ---- set-up ----

std::unique_ptr<GlesRenderer> GlesRenderer::Create(std::string& error) {
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    if (!version) {
        error = "no GL context is current";
        return nullptr;
    }
    int major = 0;
    // "OpenGL ES " is ten characters long, so index 10 holds the major version: "OpenGL ES 3.2"
    // gives 3. Desktop GL strings lack the prefix, leave 0 and are refused below.
    if (std::string_view(version).rfind("OpenGL ES ", 0) == 0) major = version[10] - '0';
    if (major < 3) {
        error = std::string("the GL context is \"") + version + "\", not OpenGL ES 3";
        return nullptr;
    }
    std::unique_ptr<GlesRenderer> r(new GlesRenderer());
    // If Build fails, the unique_ptr destroys the renderer together with whatever was made up to
    // that point.
    if (!r->Build(error)) return nullptr;
    return r;
}

bool GlesRenderer::Build(std::string& error) {
    meshProgram_ = Program::Make(kMeshVertex, kMeshFragment, error);
    if (!meshProgram_) return false;
    sparkleProgram_ = Program::Make(kSparkleVertex, kSparkleFragment, error);
    if (!sparkleProgram_) return false;
    quadProgram_ = Program::Make(kQuadVertex, kQuadFragment, error);
    if (!quadProgram_) return false;
    backgroundProgram_ = Program::Make(kBackgroundVertex, kBackgroundFragment, error);
    if (!backgroundProgram_) return false;

    // Bound wherever a draw has no texture of its own. It samples as 1 in every channel, so
    // multiplying by it changes nothing and the shaders need no untextured variant.
    glGenTextures(1, &white_);
    glBindTexture(GL_TEXTURE_2D, white_);
    const uint8_t whitePixel[4] = {255, 255, 255, 255};
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, whitePixel);
    // The default minifying filter expects mipmaps. With only level 0 present, such a texture is
    // incomplete and would sample as black.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);

    // The sparkle's shape: a round glow with a four-pointed star through it, as alpha.
    constexpr int kShape = 64;
    std::vector<uint8_t> shape(kShape * kShape);
    for (int y = 0; y < kShape; ++y)
        for (int x = 0; x < kShape; ++x) {
            const float cx = (static_cast<float>(x) + 0.5f) / kShape * 2 - 1, cy = (static_cast<float>(y) + 0.5f) / kShape * 2 - 1;
            const float ax = std::abs(cx), ay = std::abs(cy);
            const float glow = std::exp(-(cx * cx + cy * cy) * 9.0f);
            // Each ray is a thin strip along one axis, up to 1/9 of the half-width on either side
            // and fading towards its tip. Texel (47, 32) has cx = 0.484 and cy = 0.016: glow 0.121
            // plus 0.8 * 0.443 gives 0.475, stored as 121. The middle goes over 1 and is clamped
            // to 255, and the corners come to 0.
            const float rays = std::max(0.0f, 1 - ax * 9) * (1 - ay) + std::max(0.0f, 1 - ay * 9) * (1 - ax);
            const float a = std::clamp(glow + 0.8f * rays, 0.0f, 1.0f);
            shape[static_cast<size_t>(y * kShape + x)] = static_cast<uint8_t>(std::lround(a * 255));
        }
    glGenTextures(1, &sparkleShape_);
    glBindTexture(GL_TEXTURE_2D, sparkleShape_);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, kShape, kShape, 0, GL_RED, GL_UNSIGNED_BYTE, shape.data());
    // The single channel is read back as alpha with white colour. Without the swizzle a GL_R8
    // texture has an alpha of 1 everywhere, and each sparkle would be a full square.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_R, GL_ONE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_G, GL_ONE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_B, GL_ONE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_A, GL_RED);
    // Sparkles are a few pixels across: the nearest texel is enough, and cheaper to fetch.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);

    // Has no attributes enabled, which is what the background needs: its shader reads only
    // gl_VertexID, and no mesh's arrays take part in the draw.
    glGenVertexArrays(1, &emptyVao_);

    // Sparkles: four corners shared by every instance, instance data streamed per frame.
    glGenVertexArrays(1, &sparkleVao_);
    glBindVertexArray(sparkleVao_);
    glGenBuffers(1, &cornerVbo_);
    glBindBuffer(GL_ARRAY_BUFFER, cornerVbo_);
    // In triangle-strip order: left bottom, left top, right bottom, right top. The fragment shader
    // maps the same -1 to 1 range onto the sprite's texture coordinates.
    const float corners[8] = {-1, -1, -1, 1, 1, -1, 1, 1};
    glBufferData(GL_ARRAY_BUFFER, sizeof corners, corners, GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    glGenBuffers(1, &instanceVbo_);
    glBindBuffer(GL_ARRAY_BUFFER, instanceVbo_);
    glEnableVertexAttribArray(1);
    glEnableVertexAttribArray(2);
    glEnableVertexAttribArray(3);
    // A divisor of 1 moves these attributes on once per instance, while the corner in attribute 0
    // moves on per vertex. Their pointers are not set here; DrawSparkles sets them before each
    // draw.
    glVertexAttribDivisor(1, 1);
    glVertexAttribDivisor(2, 1);
    glVertexAttribDivisor(3, 1);

    // The 2D pass: streamed vertices, a shared index list of two triangles a quad.
    glGenVertexArrays(1, &quadVao_);
    glBindVertexArray(quadVao_);
    glGenBuffers(1, &quadVbo_);
    glBindBuffer(GL_ARRAY_BUFFER, quadVbo_);
    glGenBuffers(1, &quadIbo_);
    // The index buffer binding is stored in the bound VAO, so later draws need only quadVao_. The
    // GL_ARRAY_BUFFER binding is not stored that way; each glVertexAttribPointer below captures
    // the buffer bound at that moment.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, quadIbo_);
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    glEnableVertexAttribArray(2);
    const GLsizei stride = sizeof(QuadVertex);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(QuadVertex, position)));
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(QuadVertex, uv)));
    // Four bytes per colour, normalised so that 255 arrives in the shader as 1.0.
    glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, reinterpret_cast<void*>(offsetof(QuadVertex, color)));
    // Needs quadVao_ and quadIbo_ to exist already. It writes the first 1024 quads, which is 6144
    // indices.
    EnsureQuadIndices(1024);
    glBindVertexArray(0);

    meshes_.reserve(64);
    textures_.reserve(64);
    // The comma expression sets the message and yields false. An error raised earlier on this
    // context and not yet read also counts as a failure here.
    return glGetError() == GL_NO_ERROR || (error = "GL set-up failed", false);
}

// The GL context must be current. The programs are not deleted in this body; they delete
// themselves when their members are destroyed after it.
GlesRenderer::~GlesRenderer() {
    for (auto& [id, m] : meshes_) {
        glDeleteVertexArrays(1, &m.vao);
        glDeleteBuffers(1, &m.vbo);
        glDeleteBuffers(1, &m.ibo);
    }
    for (auto& [id, t] : textures_) glDeleteTextures(1, &t.name);
    glDeleteTextures(1, &white_);
    glDeleteTextures(1, &sparkleShape_);
    const GLuint buffers[] = {cornerVbo_, instanceVbo_, quadVbo_, quadIbo_};
    glDeleteBuffers(4, buffers);
    const GLuint arrays[] = {emptyVao_, sparkleVao_, quadVao_};
    glDeleteVertexArrays(3, arrays);
}

void GlesRenderer::SetOutput(int outputWidth, int outputHeight, const ScreenRect& viewport) {
    // At least 1 in each direction, so a minimised window that reports 0 still gives a usable
    // size. The new output takes effect at the next Draw, and ReadPixels goes on using the
    // viewport of the last one drawn.
    outputWidth_ = std::max(1, outputWidth);
    outputHeight_ = std::max(1, outputHeight);
    viewport_ = viewport;
}

// Grows the shared index list to cover at least this many quads. The pattern is the same for every
// batch, so it is written again only when it must grow, and by doubling: 3000 quads make the
// capacity 4096.
void GlesRenderer::EnsureQuadIndices(int quads) {
    if (quads <= quadIndexCapacity_) return;
    int capacity = std::max(quadIndexCapacity_, 1024);
    while (capacity < quads) capacity *= 2;
    std::vector<uint32_t> indices(static_cast<size_t>(capacity) * 6);
    for (uint32_t q = 0; q < static_cast<uint32_t>(capacity); ++q) {
        const uint32_t v = q * 4;
        // The four vertices go round the quad's edge and the triangles share the diagonal from the
        // first to the third. Quad 1 owns vertices 4 to 7 and gives 4, 5, 6 and 4, 6, 7.
        const uint32_t tri[6] = {v, v + 1, v + 2, v, v + 2, v + 3};
        std::memcpy(&indices[q * 6], tri, sizeof tri);
    }
    // The VAO must be bound before the index buffer, or the binding would be stored in whichever
    // VAO was bound before. quadVao_ is still bound on return.
    glBindVertexArray(quadVao_);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, quadIbo_);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(uint32_t)), indices.data(),
                 GL_STATIC_DRAW);
    quadIndexCapacity_ = capacity;
}

// ---- GPU copies ----

GlesRenderer::GpuMesh* GlesRenderer::MeshFor(const Mesh& mesh) {
    // A mesh is uploaded the first time its renderId is seen and found by that id afterwards. Its
    // contents are not compared again, so changed geometry shows only under a new id, or after
    // Sweep has dropped the copy.
    auto [it, fresh] = meshes_.try_emplace(mesh.renderId.value());
    GpuMesh& g = it->second;
    g.lastUsed = frame_;
    if (!fresh) return &g;

    // Interleaved position, normal and texture coordinate; normals made from the faces when missing.
    const size_t n = mesh.positions.size();
    std::vector<Vector3> normals = mesh.normals;
    // A count that does not match the positions is treated like no normals at all, since the
    // upload loop reads one normal for each vertex.
    if (normals.size() != n) {
        normals.assign(n, Vector3(0.0f));
        for (size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
            const uint32_t a = mesh.indices[t], b = mesh.indices[t + 1], c = mesh.indices[t + 2];
            if (a >= n || b >= n || c >= n) continue;
            // Left at its full length on purpose of weighting: the cross product grows with the
            // triangle's area, so large faces count for more at a shared vertex. Edges (1, 0, 0)
            // and (0, 1, 0) add (0, 0, 1), while edges twice as long add (0, 0, 4).
            const Vector3 f = glm::cross(mesh.positions[b] - mesh.positions[a], mesh.positions[c] - mesh.positions[a]);
            normals[a] += f;
            normals[b] += f;
            normals[c] += f;
        }
    }
    std::vector<float> vertices(n * 8);
    for (size_t i = 0; i < n; ++i) {
        float* v = &vertices[i * 8];
        const Vector3& p = mesh.positions[i];
        // Normalising a zero vector would give NaN and spoil the lighting. A vertex in no
        // triangle, or one whose faces cancel out, gets a fixed direction instead.
        const Vector3 nn = glm::length(normals[i]) > 0 ? glm::normalize(normals[i]) : Vector3(0, 0, -1);
        // A mesh may have fewer texture coordinates than vertices, or none; the rest read the
        // texture at (0, 0).
        const Vector2 uv = i < mesh.uvs.size() ? mesh.uvs[i] : Vector2(0.0f);
        const float values[8] = {p.x, p.y, p.z, nn.x, nn.y, nn.z, uv.x, uv.y};
        std::memcpy(v, values, sizeof values);
    }
    // Indices past the vertices would read outside the buffer: such a triangle is left out.
    std::vector<uint32_t> indices;
    // One or two indices left over at the end are ignored. With 4 vertices, the list 0, 1, 2, 2,
    // 3, 7 keeps only its first triangle, and indexCount becomes 3.
    indices.reserve(mesh.indices.size());
    for (size_t t = 0; t + 2 < mesh.indices.size(); t += 3)
        if (mesh.indices[t] < n && mesh.indices[t + 1] < n && mesh.indices[t + 2] < n)
            indices.insert(indices.end(), mesh.indices.begin() + static_cast<std::ptrdiff_t>(t),
                           mesh.indices.begin() + static_cast<std::ptrdiff_t>(t + 3));

    glGenVertexArrays(1, &g.vao);
    glBindVertexArray(g.vao);
    glGenBuffers(1, &g.vbo);
    glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(float)), vertices.data(),
                 GL_STATIC_DRAW);
    glGenBuffers(1, &g.ibo);
    // Stored in the mesh's VAO, so DrawMesh binds the VAO alone. This is also why the VAO is bound
    // first and unbound once everything is set.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ibo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(uint32_t)), indices.data(),
                 GL_STATIC_DRAW);
    // Eight floats make 32 bytes a vertex: the position at byte 0, the normal at 12 and the
    // texture coordinate at 24. Locations and order must match kMeshVertex and the values packed
    // above.
    const GLsizei stride = 8 * sizeof(float);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(3 * sizeof(float)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(6 * sizeof(float)));
    glBindVertexArray(0);
    // Stays 0 for a mesh without a usable triangle. The entry is kept all the same, so DrawMesh
    // skips it each frame without building it again.
    g.indexCount = static_cast<int>(indices.size());
    return &g;
}

// Binds the view's GPU copy to a texture unit, creating or refreshing it first when needed. The
// unit stays active on return, so code that binds a texture directly has to select its own unit.
void GlesRenderer::BindTexture(const TextureView& view, int unit) {
    glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + unit));
    if (!view) {
        glBindTexture(GL_TEXTURE_2D, white_);
        return;
    }
    auto [it, fresh] = textures_.try_emplace(view.id);
    GpuTexture& t = it->second;
    t.lastUsed = frame_;
    if (fresh) glGenTextures(1, &t.name);
    glBindTexture(GL_TEXTURE_2D, t.name);
    // An unchanged texture costs only the bind. Whoever edits pixels in place must change the
    // view's revision, since the pixels themselves are not compared.
    if (!fresh && t.revision == view.revision && t.width == view.width && t.height == view.height) return;

    const bool alpha = view.format == TextureFormat::Alpha8;
    const GLenum internal = alpha ? GL_R8 : GL_RGBA8, format = alpha ? GL_RED : GL_RGBA;
    // Rows are tightly packed. Under GL's default alignment of 4, an Alpha8 image 5 pixels wide
    // would be read as 8 bytes a row, and the picture would come out slanted.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // New storage is needed when the size or format differs; otherwise the pixels are written over
    // the storage already there.
    if (fresh || t.width != view.width || t.height != view.height || t.format != view.format) {
        glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(internal), view.width, view.height, 0, format,
                     GL_UNSIGNED_BYTE, view.pixels);
        if (alpha) {
            // A glyph atlas reads as white with the texel as alpha.
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_R, GL_ONE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_G, GL_ONE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_B, GL_ONE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_A, GL_RED);
        }
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    } else {
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, view.width, view.height, format, GL_UNSIGNED_BYTE, view.pixels);
    }
    // Neither filter uses mipmaps, as only level 0 is uploaded.
    if (fresh || t.linear != view.linear) {
        const GLint filter = view.linear ? GL_LINEAR : GL_NEAREST;
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    }
    t.revision = view.revision;
    t.width = view.width;
    t.height = view.height;
    t.format = view.format;
    t.linear = view.linear;
}

void GlesRenderer::Sweep() {
    // Copies not drawn for four seconds (at 60 fps) belong to things that are gone.
    constexpr uint64_t kIdleFrames = 240;
    // Looks through the copies once every 120 frames. The second test keeps the unsigned
    // subtraction below from wrapping round to a huge number in the first 239 frames.
    if (frame_ % 120 != 0 || frame_ < kIdleFrames) return;
    const uint64_t before = frame_ - kIdleFrames;
    for (auto it = meshes_.begin(); it != meshes_.end();) {
        // At frame 480 the limit is 240: a copy last used in frame 239 goes, and one used in frame
        // 240 stays until the next look. A copy therefore lasts 241 to 360 idle frames. If its
        // owner is drawn again later, MeshFor or BindTexture uploads it anew.
        if (it->second.lastUsed < before) {
            glDeleteVertexArrays(1, &it->second.vao);
            glDeleteBuffers(1, &it->second.vbo);
            glDeleteBuffers(1, &it->second.ibo);
            // erase returns the next entry; advancing the erased iterator instead would be
            // undefined.
            it = meshes_.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = textures_.begin(); it != textures_.end();) {
        if (it->second.lastUsed < before) {
            glDeleteTextures(1, &it->second.name);
            it = textures_.erase(it);
        } else {
            ++it;
        }
    }
}

// ---- drawing a frame ----

void GlesRenderer::SetViewportFor(const RenderFrame& frame, const ScreenRect& r) {
    // Screen pixels of the game map onto the letterboxed viewport of the output.
    const float sx = viewport_.width / static_cast<float>(std::max(1, frame.screenWidth));
    // The max keeps a frame with no height from dividing by zero.
    const float sy = viewport_.height / static_cast<float>(std::max(1, frame.screenHeight));
    // For an 800-wide screen shown in a 1600-wide viewport at x = 100, the scale is 2: a rectangle
    // at x = 10 and 50 wide becomes x = 120 and 100 wide. Sizes are rounded to the nearest pixel,
    // while positions lose their fraction.
    glViewport(static_cast<GLint>(viewport_.x + r.x * sx), static_cast<GLint>(viewport_.y + r.y * sy),
               static_cast<GLsizei>(r.width * sx + 0.5f), static_cast<GLsizei>(r.height * sy + 0.5f));
}

// Draws in layers: bars, background, opaque meshes, blended things, then the 2D pass. The frame
// counter moves on first, so every copy used below is stamped with this frame, and Sweep comes
// last, when the stamps are up to date.
void GlesRenderer::Draw(const RenderFrame& frame) {
    ++frame_;
    drawCalls_ = 0;
    // The bars outside the letterbox are black; nothing is drawn there.
    glDisable(GL_SCISSOR_TEST);
    glViewport(0, 0, outputWidth_, outputHeight_);
    glClearColor(0, 0, 0, 1);
    // glClear obeys the depth mask and the scissor, but not the viewport. With depth writes off,
    // the old depth would stay and hide new meshes; with the scissor on, the bars would not be
    // cleared.
    glDepthMask(GL_TRUE);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_SCISSOR_TEST);
    // Holds everything from here on inside the letterbox, whatever the individual draws set as
    // their viewport.
    glScissor(static_cast<GLint>(viewport_.x), static_cast<GLint>(viewport_.y), static_cast<GLsizei>(viewport_.width),
              static_cast<GLsizei>(viewport_.height));

    DrawBackground(frame);
    // Without a camera the frame is just the background and the 2D pass.
    if (frame.hasCamera) {
        SetViewportFor(frame, frame.cameraRect);
        // Matrices apply from right to left: a world point goes through the view first, then the
        // projection.
        const Matrix4 viewProj = frame.projection * frame.view;
        glEnable(GL_DEPTH_TEST);
        // Equal depth passes, so a surface drawn again in exactly the same place is not rejected.
        glDepthFunc(GL_LEQUAL);
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
        // Our triangles are clockwise on screen seen from outside (mesh.h).
        glFrontFace(GL_CW);
        glDisable(GL_BLEND);
        glDepthMask(GL_TRUE);
        for (const MeshDraw& d : frame.opaque) DrawMesh(frame, d, viewProj);

        glEnable(GL_BLEND);
        // Blended things are still hidden by nearer opaque meshes, but write no depth, so they do
        // not cut holes in one another. They appear in the order of frame.blended, which matters
        // wherever alpha blending overlaps.
        glDepthMask(GL_FALSE);
        for (const BlendedDraw& b : frame.blended) {
            // The index points into one of two lists, and this flag says which: sparkleBatches or
            // transparent. Keeping both in one sequence lets sparkles and see-through meshes take
            // turns.
            if (b.sparkles) {
                DrawSparkles(frame, frame.sparkleBatches[static_cast<size_t>(b.index)], viewProj);
            } else {
                const MeshDraw& d = frame.transparent[static_cast<size_t>(b.index)];
                // Adding light needs no alpha. The other branch gives alpha its own factors, so an
                // opaque target stays opaque: 0.5 over 1 gives 0.5 + 1 * 0.5 = 1, where the colour
                // factors would give 0.25 + 0.5 = 0.75.
                if (d.kind == MaterialKind::Additive) glBlendFunc(GL_ONE, GL_ONE);
                else glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
                DrawMesh(frame, d, viewProj);
            }
        }
        glDepthMask(GL_TRUE);
        // The 2D pass lies on top of the scene whatever the depth buffer holds, and its quads may
        // face either way.
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
    }
    DrawOverlay(frame);
    glDisable(GL_SCISSOR_TEST);
    glBindVertexArray(0);
    // Remembered for ReadPixels, because SetOutput may change viewport_ before the picture is
    // read.
    drawnViewport_ = viewport_;
    drawn_ = true;
    Sweep();
}

void GlesRenderer::DrawBackground(const RenderFrame& frame) {
    SetViewportFor(frame, {0, 0, static_cast<float>(frame.screenWidth), static_cast<float>(frame.screenHeight)});
    // With the depth test off no depth is written either, so the background cannot hide a mesh.
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glUseProgram(backgroundProgram_->name);
    const auto set = [&](const char* n, const Color& c) { glUniform4f(backgroundProgram_->Uniform(n), c.r, c.g, c.b, c.a); };
    set("uBottom", frame.backgroundBottom);
    set("uTop", frame.backgroundTop);
    set("uGlow", frame.backgroundGlow);
    glUniform1f(backgroundProgram_->Uniform("uAspect"),
                static_cast<float>(frame.screenWidth) / static_cast<float>(std::max(1, frame.screenHeight)));
    // The grid's triangles run counter-clockwise, which the mesh pass treats as the back, so
    // culling has to be off here.
    glDisable(GL_CULL_FACE);
    glBindVertexArray(emptyVao_);
    // 12 * 20 cells of two triangles each make 1440 vertices, with no buffer behind them.
    glDrawArrays(GL_TRIANGLES, 0, kBackgroundColumns * kBackgroundRows * 6);
    ++drawCalls_;
}

// Relies on Draw for the blend, depth and culling state and sets only the program, uniforms,
// textures and VAO. The mesh pointer is followed without a test, so a MeshDraw must have one.
void GlesRenderer::DrawMesh(const RenderFrame& frame, const MeshDraw& d, const Matrix4& viewProj) {
    GpuMesh* g = MeshFor(*d.mesh);
    if (!g || g->indexCount == 0) return;
    const Program& p = *meshProgram_;
    glUseProgram(p.name);
    glUniformMatrix4fv(p.Uniform("uModel"), 1, GL_FALSE, &d.model[0][0]);
    glUniformMatrix4fv(p.Uniform("uViewProj"), 1, GL_FALSE, &viewProj[0][0]);
    // The inverse transpose keeps normals at right angles to a surface that is scaled unevenly.
    // Doubling x turns the slope (1, -1, 0) into (2, -1, 0); its normal (1, 1, 0) becomes (0.5, 1,
    // 0), still perpendicular, where the model matrix itself would give (2, 1, 0).
    const glm::mat3 normalMatrix = glm::transpose(glm::inverse(glm::mat3(d.model)));
    glUniformMatrix3fv(p.Uniform("uNormalMatrix"), 1, GL_FALSE, &normalMatrix[0][0]);
    glUniform4f(p.Uniform("uColor"), d.color.r, d.color.g, d.color.b, d.color.a);
    // These numbers are the kinds kMeshFragment tests for. A ghost overrides the material, and any
    // material that is neither lit nor unlit is drawn as additive.
    const int kind = d.ghost ? 3 : d.kind == MaterialKind::Lit ? 0 : d.kind == MaterialKind::Unlit ? 1 : 2;
    glUniform1i(p.Uniform("uKind"), kind);
    glUniform3f(p.Uniform("uLightDirection"), frame.lightDirection.x, frame.lightDirection.y, frame.lightDirection.z);
    glUniform3f(p.Uniform("uLightColor"), frame.lightColor.r, frame.lightColor.g, frame.lightColor.b);
    glUniform3f(p.Uniform("uAmbient"), frame.ambient.r, frame.ambient.g, frame.ambient.b);
    glUniform3f(p.Uniform("uCameraPosition"), frame.cameraPosition.x, frame.cameraPosition.y, frame.cameraPosition.z);
    glUniform1f(p.Uniform("uHighlight"), d.highlight);
    glUniform4f(p.Uniform("uGhost"), frame.ghostColor.r, frame.ghostColor.g, frame.ghostColor.b, frame.ghostColor.a);
    glUniform4f(p.Uniform("uFogColor"), frame.fogColor.r, frame.fogColor.g, frame.fogColor.b, 1.0f);
    // The third value switches the fog on. With start 10 and end 30, a point 25 away keeps (30 -
    // 25) / 20 = 0.25 of its own colour. The shader applies this to lit meshes only, as the other
    // kinds return earlier.
    glUniform3f(p.Uniform("uFog"), frame.fogStart, frame.fogEnd, frame.fog ? 1.0f : 0.0f);
    // A sampler uniform holds a texture unit number, not a texture name; 0 and 1 match the units
    // given to BindTexture below.
    glUniform1i(p.Uniform("uTexture"), 0);
    glUniform1i(p.Uniform("uPaint"), 1);
    // Needed because an empty paint binds the white texture, whose alpha of 1 would otherwise
    // cover the whole part in white.
    glUniform1f(p.Uniform("uUsePaint"), d.paint ? 1.0f : 0.0f);
    BindTexture(d.texture, 0);
    BindTexture(d.paint, 1);
    glBindVertexArray(g->vao);
    glDrawElements(GL_TRIANGLES, g->indexCount, GL_UNSIGNED_INT, nullptr);
    ++drawCalls_;
}

// Draws a whole batch with one instanced call. It sets its own blend function, but relies on Draw
// for the depth state and for blending being on.
void GlesRenderer::DrawSparkles(const RenderFrame& frame, const SparkleBatch& b, const Matrix4& viewProj) {
    if (b.count <= 0) return;
    glBindVertexArray(sparkleVao_);
    glBindBuffer(GL_ARRAY_BUFFER, instanceVbo_);
    const size_t bytes = static_cast<size_t>(b.count) * sizeof(SparkleInstance);
    // Orphan the buffer each time, so the driver need not wait for the last frame's draw.
    if (bytes > instanceCapacity_) instanceCapacity_ = std::max(bytes, instanceCapacity_ * 2);
    // The capacity at least doubles when it grows: from 10000 bytes, a batch of 12000 makes it
    // 20000, and one of 50000 makes it 50000. A run of slightly larger batches thus does not
    // change the size every time.
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(instanceCapacity_), nullptr, GL_STREAM_DRAW);
    // Only this batch is copied, to the start of the buffer. The offset b.first is used up here,
    // so the attribute pointers below start at instance 0.
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), frame.sparkles.data() + b.first);
    const GLsizei stride = sizeof(SparkleInstance);
    glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(SparkleInstance, x)));
    glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                          reinterpret_cast<void*>(offsetof(SparkleInstance, color)));
    glVertexAttribPointer(3, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(SparkleInstance, age)));

    const Program& p = *sparkleProgram_;
    glUseProgram(p.name);
    glUniformMatrix4fv(p.Uniform("uViewProj"), 1, GL_FALSE, &viewProj[0][0]);
    // The shader spreads each quad along the camera's right and up directions, which turns it to
    // face the viewer without a matrix per sparkle.
    glUniform3f(p.Uniform("uRight"), frame.cameraRight.x, frame.cameraRight.y, frame.cameraRight.z);
    glUniform3f(p.Uniform("uUp"), frame.cameraUp.x, frame.cameraUp.y, frame.cameraUp.z);
    glUniform4f(p.Uniform("uTint"), b.tint.r, b.tint.g, b.tint.b, b.tint.a);
    const bool additive = b.kind == MaterialKind::Additive;
    glUniform1i(p.Uniform("uAdditive"), additive ? 1 : 0);
    glUniform1i(p.Uniform("uTexture"), 0);
    if (b.texture) {
        BindTexture(b.texture, 0);
    } else {
        // A mesh drawn before may have left unit 1 active, so unit 0 is chosen explicitly. The
        // built-in shape is not in textures_, so Sweep does not remove it.
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, sparkleShape_);
    }
    if (additive) glBlendFunc(GL_ONE, GL_ONE);
    else glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_CULL_FACE);
    // Four corners as a strip of two triangles, repeated for each instance.
    glDrawArraysInstanced(GL_TRIANGLE_STRIP, 0, 4, b.count);
    // The next entry in frame.blended may be a mesh, which counts on culling being on.
    glEnable(GL_CULL_FACE);
    ++drawCalls_;
}

// Draws the 2D layer from one vertex upload, with a draw call for each run. Runs go in list order
// without a depth test, so later ones cover earlier ones.
void GlesRenderer::DrawOverlay(const RenderFrame& frame) {
    const QuadBatch& batch = frame.overlay;
    if (batch.quadCount() == 0) return;
    SetViewportFor(frame, {0, 0, static_cast<float>(frame.screenWidth), static_cast<float>(frame.screenHeight)});
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glBindVertexArray(quadVao_);
    // Must come before the draws, as they read the shared index list up to the batch's last quad.
    EnsureQuadIndices(batch.quadCount());
    glBindBuffer(GL_ARRAY_BUFFER, quadVbo_);
    const size_t bytes = batch.vertices().size() * sizeof(QuadVertex);
    if (bytes > quadVboCapacity_) quadVboCapacity_ = std::max(bytes, quadVboCapacity_ * 2);
    // Fresh storage each frame, grown like the sparkle buffer. The buffer keeps its name, so the
    // attribute pointers set in Build still hold.
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(quadVboCapacity_), nullptr, GL_STREAM_DRAW);
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), batch.vertices().data());

    const Program& p = *quadProgram_;
    glUseProgram(p.name);
    glUniform2f(p.Uniform("uScreen"), static_cast<float>(frame.screenWidth), static_cast<float>(frame.screenHeight));
    glUniform1i(p.Uniform("uTexture"), 0);
    const float sx = viewport_.width / static_cast<float>(std::max(1, frame.screenWidth));
    const float sy = viewport_.height / static_cast<float>(std::max(1, frame.screenHeight));
    for (const QuadRun& run : batch.runs()) {
        if (run.quadCount <= 0) continue;
        if (run.clipped) {
            // A clip is in screen pixels of the game; the scissor is in output pixels, inside the viewport.
            const float x0 = std::max(viewport_.x, viewport_.x + run.clip.x * sx);
            // With the viewport at x = 100, 1600 wide and a scale of 2, a clip at x = -10 and 60
            // wide would span 80 to 200. The max and min cut it to 100 to 200, so a clip cannot
            // let quads out over the bars.
            const float y0 = std::max(viewport_.y, viewport_.y + run.clip.y * sy);
            const float x1 = std::min(viewport_.x + viewport_.width, viewport_.x + (run.clip.x + run.clip.width) * sx);
            const float y1 = std::min(viewport_.y + viewport_.height, viewport_.y + (run.clip.y + run.clip.height) * sy);
            // A clip wholly outside the viewport comes out with its ends crossed. Its run is
            // skipped, since glScissor rejects a negative size with an error and would leave the
            // previous scissor in force.
            if (x1 <= x0 || y1 <= y0) continue;
            glScissor(static_cast<GLint>(x0), static_cast<GLint>(y0), static_cast<GLsizei>(x1 - x0),
                      static_cast<GLsizei>(y1 - y0));
        } else {
            // Undoes the scissor of an earlier clipped run; without this, the clip would carry
            // over to unclipped ones.
            glScissor(static_cast<GLint>(viewport_.x), static_cast<GLint>(viewport_.y),
                      static_cast<GLsizei>(viewport_.width), static_cast<GLsizei>(viewport_.height));
        }
        BindTexture(run.texture, 0);
        // With an index buffer bound, the last argument is a byte offset: a run starting at quad
        // 10 begins at 10 * 6 * 4 = 240 bytes. Vertices need no offset, because the indices count
        // from the start of the batch.
        glDrawElements(GL_TRIANGLES, run.quadCount * 6, GL_UNSIGNED_INT,
                       reinterpret_cast<void*>(static_cast<uintptr_t>(run.firstQuad) * 6 * sizeof(uint32_t)));
        ++drawCalls_;
    }
}

// ---- reading back ----

bool GlesRenderer::ReadPixels(Image& out) {
    // Before the first Draw there is no picture to read. Afterwards the pixels come from the
    // framebuffer bound for reading, so call this while it still holds what Draw left there.
    if (!drawn_) return false;
    const int w = static_cast<int>(drawnViewport_.width), h = static_cast<int>(drawnViewport_.height);
    if (w <= 0 || h <= 0) return false;
    out.width = w;
    out.height = h;
    // Four bytes a pixel, for the letterboxed picture without its bars. `out` is resized before
    // the read, so it has changed even when the read then fails.
    out.pixels.resize(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // GL's rows run from the bottom, as ours do.
    glReadPixels(static_cast<GLint>(drawnViewport_.x), static_cast<GLint>(drawnViewport_.y), w, h, GL_RGBA,
                 GL_UNSIGNED_BYTE, out.pixels.data());
    // Any GL error still pending from earlier calls also makes this false, not just one from the
    // read itself.
    return glGetError() == GL_NO_ERROR;
}

}  // namespace shimmer
